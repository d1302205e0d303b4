/*
 * Canonical paths for open descriptors and for path strings, and a listing of a folder held by
 * descriptor. PathOfDescriptor asks the kernel through /proc about what is already open, while
 * RealPath resolves by name.
 */
#include "native/platform/linux/trash_fs.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <memory>

namespace volmera_host::platform::trash {

std::optional<std::string> PathOfDescriptor(int fd) {
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  char buffer[PATH_MAX];
  const ssize_t length = ::readlink(link.c_str(), buffer, sizeof buffer);
  // A result that fills the buffer may be cut short, and one not starting with '/' names no path.
  if (length <= 0 || static_cast<size_t>(length) >= sizeof buffer || buffer[0] != '/') return std::nullopt;
  return std::string(buffer, static_cast<size_t>(length));
}

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr), &::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

bool ForEachEntry(int fd, const std::function<bool(const char* name)>& visit) {
  // A fresh descriptor, owned and closed by the DIR, so `fd` keeps its read position; when openat
  // fails, fdopendir fails too.
  DIR* listing = ::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing == nullptr) return false;
  bool whole = true;
  while (const dirent* entry = ::readdir(listing)) {
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    if (!visit(entry->d_name)) {
      whole = false;
      break;
    }
  }
  ::closedir(listing);
  return whole;
}

}  // namespace volmera_host::platform::trash
