// Descriptor-level helpers shared by the trash code: every step after the first open works
// relative to a folder's descriptor, so a path swapped for a link meanwhile cannot redirect it.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <utility>

namespace volmera_host::platform::trash {

// Owns one file descriptor; closes it when it goes.
class FileDescriptor {
 public:
  FileDescriptor() = default;
  explicit FileDescriptor(int fd) : fd_(fd) {}
  FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  FileDescriptor& operator=(FileDescriptor&& other) noexcept {
    if (this != &other) Reset(std::exchange(other.fd_, -1));
    return *this;
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  ~FileDescriptor() { Reset(-1); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// Opens the folder `name` below `dirFd` for reading without following a final link.
FileDescriptor OpenFolderAt(int dirFd, const char* name);
// Whether the folder open as `fd` is the root of a mount (bind mounts of the same file system
// included, where the kernel tells).
bool IsMountRoot(int fd);
// The canonical path of what `fd` refers to, from the kernel.
std::optional<std::string> PathOfDescriptor(int fd);
// The canonical form of `path`, or nullopt when it does not resolve.
std::optional<std::string> RealPath(const std::string& path);
// Whether `path` is `folder` or lies below it, comparing whole components ("/usr2" is not in
// "/usr"). Both must be absolute and free of "//", "." and "..".
bool IsWithin(std::string_view path, std::string_view folder);

}  // namespace volmera_host::platform::trash
