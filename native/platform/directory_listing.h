// Lists one folder of a drive with what a walk needs of each item, taken from the listing and
// one status query per item; files are never opened. Folders are opened relative to their
// parent, never through a path from the top, and never through a link or across a mount.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "native/platform/drive_table.h"
#include "native/platform/linux/file_descriptor.h"

namespace volmera_host::platform {

enum class ItemKind : uint8_t {
  kFile,    // a regular file
  kFolder,  // a folder on the same file system as the listed one
  // A link, a mount point, a socket, a FIFO or a device: never sized, entered or acted on.
  kSkipped,
};

struct ListedItem {
  std::string_view name;      // NUL-terminated; valid until the next call of Next
  ItemKind kind = ItemKind::kFile;
  bool hasStatus = false;     // false when the item could be listed but not examined
  int64_t sizeBytes = 0;      // the apparent size (st_size), not the space allocated
  int64_t modifiedTime = 0;   // st_mtime, whole seconds since 1970
  ino_t inode = 0;
};

class DirectoryListing {
 public:
  DirectoryListing(DirectoryListing&& other) noexcept;
  DirectoryListing& operator=(DirectoryListing&&) = delete;
  ~DirectoryListing();

  // The root folder of a drive checked by DriveTable::ForLetter; nothing when it cannot be
  // opened or is no longer that drive's root.
  static std::optional<DirectoryListing> OpenRoot(const Drive& drive);
  // The folder `item` of this listing (the item Next gave last); nothing when it cannot be
  // opened, or is no longer the folder that was listed.
  std::optional<DirectoryListing> OpenFolder(const ListedItem& item) const;

  // The next item, without "." and ".."; false at the end of the folder.
  bool Next(ListedItem& item);

 private:
  DirectoryListing(FileDescriptor fd, dev_t device);

  FileDescriptor fd_;
  dev_t device_ = 0;
  std::unique_ptr<char[]> buffer_;
  size_t offset_ = 0;
  size_t filled_ = 0;
};

}  // namespace volmera_host::platform
