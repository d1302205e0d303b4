// Lists one folder of a drive with what a walk needs of each item, taken from the listing and
// one status query per item; files are never opened. Folders are opened relative to their
// parent, never through a path from the top, and never through a link or across a mount.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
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
  bool typeUnknown = false;   // NextName only: the listing gave no type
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

  // A folder found by an earlier listing and opened again by its native path: nothing when it
  // cannot be opened, or the path no longer names that folder (device, inode) because a part
  // of it was swapped or a mount placed on it meanwhile.
  static std::optional<DirectoryListing> OpenListedFolder(const std::string& nativePath, dev_t device, ino_t inode);
  // The same for the folder `name` below the open folder `parentFd`, without a walk from the top.
  static std::optional<DirectoryListing> OpenListedFolderAt(int parentFd, const char* name, dev_t device, ino_t inode);

  // The next item, without "." and ".."; false at the end of the folder.
  bool Next(ListedItem& item);

  // The next item by its name and the listing's own type only, without a status query, for
  // walks that test names first: `hasStatus` is false, and a kFile or kFolder kind is only
  // the listing's word until Examine confirms it. Links, FIFOs, sockets and devices are
  // already kSkipped. An item whose type the file system does not list (`typeUnknown`) reads
  // as a file until examined.
  bool NextName(ListedItem& item);
  // Queries the status of an item NextName gave and completes it as Next would have; false
  // when the item is gone meanwhile.
  bool Examine(ListedItem& item) const;

  // The device every item of this listing lies on, and the listed folder's own inode (0 when
  // it cannot be told): what a walk that must visit each folder once keys it by.
  dev_t Device() const { return device_; }
  ino_t Inode() const;

  // The open folder, for a walk that lists it another way; the listing is done with.
  FileDescriptor TakeDescriptor() && { return std::move(fd_); }

 private:
  DirectoryListing(FileDescriptor fd, dev_t device);

  FileDescriptor fd_;
  dev_t device_ = 0;
  std::unique_ptr<char[]> buffer_;
  size_t offset_ = 0;
  size_t filled_ = 0;
};

}  // namespace volmera_host::platform
