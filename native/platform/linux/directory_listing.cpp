#include "native/platform/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "native/platform/linux/mount_root.h"
#include "native/platform/linux/walk_primitives.h"

namespace volmera_host::platform {
namespace {

// Large enough that most folders come in one read.
constexpr size_t kBufferSize = 32 * 1024;

constexpr unsigned kStatusFields = STATX_TYPE | STATX_INO | STATX_SIZE | STATX_MTIME;

}  // namespace

DirectoryListing::DirectoryListing(FileDescriptor fd, dev_t device)
    : fd_(std::move(fd)), device_(device), buffer_(std::make_unique_for_overwrite<char[]>(kBufferSize)) {}

DirectoryListing::DirectoryListing(DirectoryListing&&) noexcept = default;
DirectoryListing::~DirectoryListing() = default;

std::optional<DirectoryListing> DirectoryListing::OpenRoot(const Drive& drive) {
  FileDescriptor fd = OpenFolderAt(AT_FDCWD, drive.root.c_str());
  struct stat info {};
  // The check of the letter and this open are two steps: make sure they saw the same folder.
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || info.st_dev != drive.device) return std::nullopt;
  return DirectoryListing(std::move(fd), info.st_dev);
}

std::optional<DirectoryListing> DirectoryListing::OpenFolder(const ListedItem& item) const {
  FileDescriptor fd = OpenFolderAt(fd_.get(), item.name.data());
  struct statx status {};
  // Between the listing and the open the name may have come to name something else: another
  // folder, or a mount placed on it.
  if (!fd.valid() || statx(fd.get(), "", AT_EMPTY_PATH, kStatusFields, &status) != 0 ||
      IsMountRoot(status, device_) || (item.hasStatus && status.stx_ino != item.inode)) {
    return std::nullopt;
  }
  return DirectoryListing(std::move(fd), device_);
}

ino_t DirectoryListing::Inode() const {
  struct stat info {};
  return fstat(fd_.get(), &info) == 0 ? info.st_ino : 0;
}

std::optional<DirectoryListing> DirectoryListing::OpenListedFolder(const std::string& nativePath, dev_t device,
                                                                  ino_t inode) {
  return OpenListedFolderAt(AT_FDCWD, nativePath.c_str(), device, inode);
}

std::optional<DirectoryListing> DirectoryListing::OpenListedFolderAt(int parentFd, const char* name, dev_t device,
                                                                    ino_t inode) {
  FileDescriptor fd = OpenFolderAt(parentFd, name);
  struct stat info {};
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || info.st_dev != device || info.st_ino != inode) return std::nullopt;
  return DirectoryListing(std::move(fd), device);
}

bool DirectoryListing::NextName(ListedItem& item) {
  for (;;) {
    if (offset_ >= filled_) {
      const long read = syscall(SYS_getdents64, fd_.get(), buffer_.get(), kBufferSize);
      if (read <= 0) return false;  // the end, or a folder that went bad while read
      offset_ = 0;
      filled_ = static_cast<size_t>(read);
    }
    const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer_.get() + offset_);
    offset_ += entry->d_reclen;
    const char* name = entry->d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) continue;
    item = ListedItem{.name = std::string_view(name, std::strlen(name))};
    switch (entry->d_type) {
      case DT_REG:
        item.kind = ItemKind::kFile;
        break;
      case DT_DIR:
        item.kind = ItemKind::kFolder;
        break;
      case DT_UNKNOWN:  // some file systems leave the type to the status query
        item.kind = ItemKind::kFile;
        item.typeUnknown = true;
        break;
      default:  // links, FIFOs, sockets and devices need no status to be skipped
        item.kind = ItemKind::kSkipped;
    }
    return true;
  }
}

bool DirectoryListing::Examine(ListedItem& item) const {
  const bool listedAsFolder = item.kind == ItemKind::kFolder;
  struct statx status {};
  // Cached attributes are good enough for sizes, and spare a network file system a round trip.
  if (statx(fd_.get(), item.name.data(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, kStatusFields,
            &status) != 0) {
    if (errno == ENOENT) return false;  // gone since it was listed
    // Listed but not examinable (a folder with read but no search permission): the
    // listing's own type still tells a folder from a file.
    item.kind = listedAsFolder ? ItemKind::kFolder : ItemKind::kFile;
    return true;
  }
  item.hasStatus = true;
  item.inode = status.stx_ino;
  item.modifiedTime = status.stx_mtime.tv_sec;
  if (IsMountRoot(status, device_)) {
    item.kind = ItemKind::kSkipped;  // a folder or a file with another mounted on it
  } else if (S_ISREG(status.stx_mode)) {
    item.kind = ItemKind::kFile;
    item.sizeBytes = static_cast<int64_t>(status.stx_size);
  } else if (S_ISDIR(status.stx_mode)) {
    item.kind = ItemKind::kFolder;
  } else {
    item.kind = ItemKind::kSkipped;
  }
  return true;
}

bool DirectoryListing::Next(ListedItem& item) {
  while (NextName(item)) {
    if (item.kind == ItemKind::kSkipped || Examine(item)) return true;
  }
  return false;
}

}  // namespace volmera_host::platform
