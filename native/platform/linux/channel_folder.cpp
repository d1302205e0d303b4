/*
 * Opens the folder named by a channel path ("X:\a\b") by converting it to a native path, opening
 * the drive's root and descending one name at a time with DirectoryListing::OpenFolder, which
 * refuses a name now holding a mount or another folder. The whole descent runs through RunBounded
 * within kDriveQueryBound, so a share that stops answering costs one stuck thread rather than the
 * caller. A listed file is opened for reading only while it is still the same regular file.
 */
#include "native/platform/channel_folder.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <memory>
#include <utility>
#include <vector>

#include "native/platform/bounded_calls.h"
#include "native/platform/channel_path.h"

namespace volmera_host::platform {
namespace {

std::optional<DirectoryListing> OpenChannelFolderNow(std::string_view channelPath, DriveTable& drives) {
  const std::optional<std::string> native = ToNativePath(channelPath, drives);
  if (!native) return std::nullopt;
  const std::optional<Drive> drive = drives.ForLetter(channelPath.front());
  // The drive is looked up again, so a root that no longer prefixes the converted path yields
  // nothing.
  if (!drive || !native->starts_with(drive->root)) return std::nullopt;
  std::optional<DirectoryListing> folder = DirectoryListing::OpenRoot(*drive);
  // The converted path is the drive's root followed by names separated by "/", none of them
  // empty, "." or "..".
  std::string_view rest = std::string_view(*native).substr(drive->root.size());
  // A failed step empties folder and ends the loop; for root "/" and "C:\a\b", rest "a/b" opens
  // "a", then "b".
  while (folder && !rest.empty()) {
    if (rest.front() == '/') {
      rest.remove_prefix(1);
      continue;
    }
    const size_t end = rest.find('/');
    const std::string name(rest.substr(0, end));
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end);
    std::optional<DirectoryListing> next = folder->OpenFolder(ListedItem{.name = name, .kind = ItemKind::kFolder});
    folder.reset();
    if (next) folder.emplace(std::move(*next));
  }
  return folder;
}

}  // namespace

std::optional<DirectoryListing> OpenChannelFolder(std::string_view channelPath, DriveTable& drives) {
  // The helper owns its copies: a table shares its state among copies.
  std::vector<BoundedCall<std::unique_ptr<DirectoryListing>>> calls;
  calls.push_back({.key = "channel folder " + std::string(channelPath),
                   .call = [path = std::string(channelPath), table = drives]() mutable {
                     std::optional<DirectoryListing> folder = OpenChannelFolderNow(path, table);
                     return folder ? std::make_unique<DirectoryListing>(std::move(*folder)) : nullptr;
                   }});
  // The front answer is empty when the call did not finish within the bound.
  std::optional<std::unique_ptr<DirectoryListing>> opened =
      std::move(RunBounded(std::move(calls), kDriveQueryBound).front());
  if (!opened || !*opened) return std::nullopt;
  return std::move(**opened);
}

std::optional<DirectoryListing> OpenChannelFolder(std::string_view channelPath) {
  return OpenChannelFolder(channelPath, DriveTable::Instance());
}

FileDescriptor OpenListedFileForReading(const std::string& nativePath, dev_t device, ino_t inode) {
  FileDescriptor fd(::open(nativePath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat info {};
  // Matching device and inode refuses a name that was replaced since it was listed.
  if (!fd.valid() || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_dev != device ||
      info.st_ino != inode) {
    return FileDescriptor();
  }
  posix_fadvise(fd.get(), 0, 0, POSIX_FADV_SEQUENTIAL);
  return fd;
}

}  // namespace volmera_host::platform
