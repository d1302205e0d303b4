/*
 * Opens the trash folders that items are moved into or read from: the home trash, and on a volume
 * either the shared .Trash/<uid> or the private .Trash-<uid>. Each opener checks the owner and
 * mode on the descriptor it actually opened. CompleteBin then opens files/ and info/ below that
 * folder and records its path, and the device and inode of files/. With `create` set, missing
 * folders are made with mode 0700 first. OpenVolumeTrashForMove takes the shared trash when it is
 * usable and the private one otherwise; OpenVolumeTrashes returns every one that already exists.
 */
#include "native/platform/linux/trash_bins.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "native/platform/linux/trash_fs.h"
#include "native/platform/linux/trash_location.h"

namespace volmera_host::platform::trash {
namespace {

constexpr mode_t kPrivateFolderMode = 0700;

// EEXIST counts as success: whatever already has that name is judged by the open and checks that
// follow.
bool MakeFolderAt(int dirFd, const char* name) {
  return ::mkdirat(dirFd, name, kPrivateFolderMode) == 0 || errno == EEXIST;
}

// mkdir -p, each missing folder private to the user.
void MakeFolders(const std::string& path) {
  // Starts at 1 to skip the leading slash, so "/a/b/c" makes "/a", then "/a/b", then "/a/b/c".
  // Failures are ignored; the open that follows decides.
  for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    ::mkdir(path.substr(0, slash).c_str(), kPrivateFolderMode);
  }
  ::mkdir(path.c_str(), kPrivateFolderMode);
}

// Owned by the effective user, so another user's folder is never taken as ours.
bool IsOwnFolder(int fd, struct stat* status) {
  return ::fstat(fd, status) == 0 && S_ISDIR(status->st_mode) && status->st_uid == ::geteuid();
}

// Fills in files/ and info/ below the already open `bin.folder`.
std::optional<TrashBin> CompleteBin(TrashBin bin, bool create) {
  if (create && !(MakeFolderAt(bin.folder.get(), "files") && MakeFolderAt(bin.folder.get(), "info"))) {
    return std::nullopt;
  }
  bin.files = OpenFolderAt(bin.folder.get(), "files");
  bin.info = OpenFolderAt(bin.folder.get(), "info");
  struct stat files {};
  // The device of files/ is what an item's device is compared against, because a rename cannot
  // cross file systems.
  if (!bin.files.valid() || !bin.info.valid() || ::fstat(bin.files.get(), &files) != 0) return std::nullopt;
  std::optional<std::string> path = PathOfDescriptor(bin.folder.get());
  if (!path) return std::nullopt;
  bin.path = std::move(*path);
  bin.device = files.st_dev;
  bin.filesInode = files.st_ino;
  return bin;
}

// O_PATH is enough here: the descriptor only anchors the *at calls below it.
FileDescriptor OpenTopdir(const std::string& topdir) {
  return FileDescriptor(::open(topdir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

std::optional<TrashBin> OpenSharedTrash(int topFd, const std::string& topdir, bool create) {
  FileDescriptor shared = OpenFolderAt(topFd, ".Trash");
  struct stat status {};
  // Anyone may write there, so only the sticky bit keeps others from replacing our folder.
  if (!shared.valid() || ::fstat(shared.get(), &status) != 0 || !S_ISDIR(status.st_mode) ||
      (status.st_mode & S_ISVTX) == 0) {
    return std::nullopt;
  }
  const std::string uid = std::to_string(::geteuid());
  if (create && !MakeFolderAt(shared.get(), uid.c_str())) return std::nullopt;
  TrashBin bin;
  bin.folder = OpenFolderAt(shared.get(), uid.c_str());
  // Checks the folder that was opened, not the name, so an entry swapped in between the mkdir and
  // the open is still caught.
  if (!bin.folder.valid() || !IsOwnFolder(bin.folder.get(), &status)) return std::nullopt;
  bin.topdir = topdir;
  return CompleteBin(std::move(bin), create);
}

std::optional<TrashBin> OpenPrivateTrash(int topFd, const std::string& topdir, bool create) {
  const std::string name = ".Trash-" + std::to_string(::geteuid());
  if (create && !MakeFolderAt(topFd, name.c_str())) return std::nullopt;
  TrashBin bin;
  bin.folder = OpenFolderAt(topFd, name.c_str());
  struct stat status {};
  // Refuses the folder when the group or others hold any permission bit on it.
  if (!bin.folder.valid() || !IsOwnFolder(bin.folder.get(), &status) || (status.st_mode & 077) != 0) {
    return std::nullopt;
  }
  bin.topdir = topdir;
  return CompleteBin(std::move(bin), create);
}

}  // namespace

std::optional<TrashBin> OpenHomeTrash(bool create) {
  std::optional<std::string> path = HomeTrashFolder();
  if (!path) return std::nullopt;
  if (create) MakeFolders(*path);
  TrashBin bin;
  // The user may keep the home trash elsewhere through a link; it must still be theirs.
  bin.folder.Reset(::open(path->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat status {};
  if (!bin.folder.valid() || !IsOwnFolder(bin.folder.get(), &status)) return std::nullopt;
  return CompleteBin(std::move(bin), create);
}

std::optional<TrashBin> OpenVolumeTrashForMove(const std::string& topdir) {
  FileDescriptor top = OpenTopdir(topdir);
  if (!top.valid()) return std::nullopt;
  if (std::optional<TrashBin> shared = OpenSharedTrash(top.get(), topdir, true)) return shared;
  return OpenPrivateTrash(top.get(), topdir, true);
}

std::vector<TrashBin> OpenVolumeTrashes(const std::string& topdir) {
  std::vector<TrashBin> bins;
  FileDescriptor top = OpenTopdir(topdir);
  if (!top.valid()) return bins;
  // Both can be returned, the shared trash first.
  if (std::optional<TrashBin> shared = OpenSharedTrash(top.get(), topdir, false)) bins.push_back(std::move(*shared));
  if (std::optional<TrashBin> own = OpenPrivateTrash(top.get(), topdir, false)) bins.push_back(std::move(*own));
  return bins;
}

}  // namespace volmera_host::platform::trash
