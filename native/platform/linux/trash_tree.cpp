#include "native/platform/linux/trash_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <string.h>

#include <cerrno>

#include <vector>

#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_root.h"

namespace volmera_host::platform::trash {
namespace {

struct Subfolder {
  std::string name;
  struct stat status;
};

struct Level {
  std::string name;  // in the level above; empty for the root
  dev_t device;
  ino_t inode;
  std::vector<Subfolder> pending;
};

// Lists the folder `fd`: hands every non-folder to the visitor and returns the subfolders.
bool ListFolder(int fd, TreeVisitor& visitor, std::vector<Subfolder>& subfolders) {
  DIR* listing = ::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing == nullptr) return false;
  bool complete = true;
  while (const dirent* entry = ::readdir(listing)) {
    if (::strcmp(entry->d_name, ".") == 0 || ::strcmp(entry->d_name, "..") == 0) continue;
    struct stat status {};
    if (::fstatat(fd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) complete = false;
      continue;
    }
    if (S_ISDIR(status.st_mode)) {
      subfolders.push_back({entry->d_name, status});
    } else {
      visitor.Item(fd, entry->d_name, status);
    }
  }
  ::closedir(listing);
  return complete;
}

bool IsSameFolder(int fd, dev_t device, ino_t inode) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && status.st_dev == device && status.st_ino == inode;
}

}  // namespace

bool WalkTree(int rootFd, TreeVisitor& visitor) {
  FileDescriptor current(::openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  struct stat rootStatus {};
  if (!current.valid() || ::fstat(current.get(), &rootStatus) != 0) return false;
  // The starting folder may itself be where another file system is mounted.
  if (IsMountRoot(current.get())) return false;
  std::vector<Level> levels{{"", rootStatus.st_dev, rootStatus.st_ino, {}}};
  bool complete = ListFolder(current.get(), visitor, levels.back().pending);

  while (true) {
    Level& level = levels.back();
    if (!level.pending.empty()) {
      const Subfolder next = std::move(level.pending.back());
      level.pending.pop_back();
      if (next.status.st_dev != level.device) {
        complete = false;  // another file system mounted here
        continue;
      }
      visitor.EnterFolder(current.get(), next.name, next.status);
      FileDescriptor child = OpenFolderAt(current.get(), next.name.c_str());
      if (!child.valid() || !IsSameFolder(child.get(), next.status.st_dev, next.status.st_ino) ||
          IsMountRoot(child.get())) {
        complete = false;
        continue;
      }
      Level below{next.name, next.status.st_dev, next.status.st_ino, {}};
      complete = ListFolder(child.get(), visitor, below.pending) && complete;
      levels.push_back(std::move(below));
      current = std::move(child);
      continue;
    }
    if (levels.size() == 1) return complete;
    const std::string finished = std::move(level.name);
    levels.pop_back();
    FileDescriptor parent(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid() || !IsSameFolder(parent.get(), levels.back().device, levels.back().inode)) {
      return false;  // the tree was moved while we were in it
    }
    current = std::move(parent);
    visitor.LeaveFolder(current.get(), finished);
  }
}

}  // namespace volmera_host::platform::trash
