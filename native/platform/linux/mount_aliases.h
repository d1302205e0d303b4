// Every path at which a folder can be reached through the mounts of its file system. A bind
// mount shows a folder at a second place, and the path the kernel reads back for a descriptor
// is the place it was opened through: a check made on that path alone is sidestepped by
// binding a protected folder somewhere else.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/drive_table.h"

namespace volmera_host::platform {

// The id of the mount that the item open as `fd` lies on; 0 when the kernel cannot tell.
uint64_t MountIdOf(int fd);

// The paths at which the folder open as `folderFd`, read back as `folderPath`, appears in
// `mounts`: through its own mount (which gives `folderPath` itself) and through every mount of
// the same file system whose root lies above it. Empty when its mount is not in `mounts` (made
// after they were read) or does not hold `folderPath`: then nothing is known of it.
std::vector<std::string> PathsThroughMounts(int folderFd, std::string_view folderPath,
                                            const std::vector<MountInfoEntry>& mounts);

}  // namespace volmera_host::platform
