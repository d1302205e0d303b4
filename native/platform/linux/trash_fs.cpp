#include "native/platform/linux/trash_fs.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/sysmacros.h>
#include <stdlib.h>

#include <memory>

namespace volmera_host::platform::trash {

FileDescriptor OpenFolderAt(int dirFd, const char* name) {
  return FileDescriptor(::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
}

bool IsMountRoot(int fd) {
  struct statx self {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &self) != 0) return false;
  if ((self.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) != 0) {
    return (self.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
  }
  // Older kernels do not tell; a change of device at ".." still shows a mount of another file system.
  struct stat parent {};
  if (::fstatat(fd, "..", &parent, 0) != 0) return false;
  return parent.st_dev != makedev(self.stx_dev_major, self.stx_dev_minor);
}

std::optional<std::string> PathOfDescriptor(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/') return std::nullopt;
  return std::string(buffer, static_cast<size_t>(length));
}

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool IsWithin(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (!path.starts_with(folder)) return false;
  return path.size() == folder.size() || path[folder.size()] == '/';
}

}  // namespace volmera_host::platform::trash
