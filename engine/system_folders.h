// The folders at the root of a Linux system that hold the installed system, its programs, its
// state and the kernel's views: nothing in them is the user's. One table for both sides, so
// that what the Recycle Bin refuses to take and what the large-files list rates as the
// system's name the same folders. (The junk cleaner still clears the temporary and cache
// folders of /var by its own rules.)
#pragma once

#include <array>
#include <string_view>

namespace engine {

inline constexpr std::array<std::string_view, 17> kLinuxSystemFolders = {
    "/bin", "/sbin", "/lib", "/lib32", "/lib64", "/libx32", "/usr", "/etc", "/boot",
    "/efi", "/dev",  "/proc", "/sys",  "/run",   "/var",    "/snap", "/opt",
};

// The swap files installers make at the root, in use or not; those the kernel uses are read
// from /proc/swaps besides.
inline constexpr std::array<std::string_view, 2> kLinuxSwapFiles = {"/swapfile", "/swap.img"};

}  // namespace engine
