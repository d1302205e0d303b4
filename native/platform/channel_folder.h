// Opening a folder the app named by its channel path, and the files found below it, for the
// walks that only read (duplicates, search).
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "native/platform/directory_listing.h"
#include "native/platform/drive_table.h"
#include "native/platform/linux/file_descriptor.h"

namespace volmera_host::platform {

// Opens `channelPath` ("D:\photos" or "D:/photos/") from its drive's root one name at a time,
// never through a link and never into another mount, so the folder listed is the one the
// path names on that drive. Nothing when the path does not convert, a step cannot be opened,
// or the opening does not end within kDriveQueryBound (a share that stopped answering).
std::optional<DirectoryListing> OpenChannelFolder(std::string_view channelPath, DriveTable& drives);
std::optional<DirectoryListing> OpenChannelFolder(std::string_view channelPath);

// Opens the regular file at `nativePath` for reading, without following a final link and
// without blocking on a FIFO, and only when it is still the file (device, inode) that a walk
// listed; an invalid descriptor otherwise. The kernel is told it will be read sequentially.
FileDescriptor OpenListedFileForReading(const std::string& nativePath, dev_t device, ino_t inode);

}  // namespace volmera_host::platform
