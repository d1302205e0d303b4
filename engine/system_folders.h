// The folders at the root of a Linux system that hold the installed system, its programs and
// the kernel's views: nothing in them is the user's. One table for both sides, so that what
// the Recycle Bin refuses to take and what the large-files list rates as the system's name
// the same folders.
#pragma once

#include <array>
#include <string_view>

namespace engine {

inline constexpr std::array<std::string_view, 17> kLinuxSystemFolders = {
    "/bin",  "/sbin", "/lib",  "/lib32", "/lib64", "/libx32", "/usr", "/etc",     "/boot",
    "/efi",  "/dev",  "/proc", "/sys",   "/run",   "/var/lib", "/snap", "/opt",
};

}  // namespace engine
