#include "native/platform/trusted_folder.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <vector>

#include "native/platform/drive_table.h"
#include "native/platform/linux/mount_aliases.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/split_text.h"

namespace volmera_host::platform {
namespace {

// As many links as the kernel follows in one lookup.
constexpr int kMaxLinks = 40;

std::vector<std::string> NamesOf(std::string_view path) {
  std::vector<std::string> names;
  for (std::string_view name : SplitNonEmpty(path, '/')) names.emplace_back(name);
  return names;
}

bool IsOwnedByUserOrRoot(const struct stat& status, uid_t user) {
  return status.st_uid == user || status.st_uid == 0;
}

// One folder below `parentFd`, never through a link; with `sameMount` never into another
// mount either. openat2 says so to the kernel for the one name; where the kernel has no
// openat2, a link is refused by O_NOFOLLOW and a mount by comparing with the parent.
FileDescriptor OpenFolderStep(int parentFd, const std::string& name, bool sameMount) {
  open_how how{};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | (sameMount ? RESOLVE_NO_XDEV : 0);
  const long fd = ::syscall(SYS_openat2, parentFd, name.c_str(), &how, sizeof how);
  if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
  if (errno != ENOSYS) return FileDescriptor();
  FileDescriptor folder = OpenFolderAt(parentFd, name.c_str());
  if (folder.valid() && sameMount && IsMountRoot(folder.get())) return FileDescriptor();
  return folder;
}

bool IsTrustedOpenFolder(int fd, uid_t user) {
  struct stat status {};
  return ::fstat(fd, &status) == 0 && S_ISDIR(status.st_mode) && IsTrustedFolder(status, user);
}

// Whether the folder open as `fd` begins a mount that shows a folder from elsewhere (a bind
// mount of a sub-folder): someone's chosen tree put in its place. A whole file system mounted
// there (a temporary folder on its own tmpfs, a stick) is the folder itself. A mount that is
// not in the table (made after it was read) is taken for one from elsewhere.
bool IsBoundFromElsewhere(int fd) {
  if (!IsMountRoot(fd)) return false;
  const uint64_t id = MountIdOf(fd);
  for (const MountInfoEntry& mount : ParseMountInfo(ReadProcMountInfo())) {
    if (id != 0 && mount.mountId == id) return ShowsSubfolder(mount);
  }
  return true;
}

std::string JoinNames(const std::vector<std::string>& names) {
  std::string path;
  for (const std::string& name : names) path.append("/").append(name);
  return path.empty() ? std::string("/") : path;
}

}  // namespace

bool IsTrustedFolder(const struct stat& status, uid_t user) {
  if (!IsOwnedByUserOrRoot(status, user)) return false;
  return (status.st_mode & S_ISVTX) != 0 || (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::optional<std::string> ResolveTrustedFolder(const std::string& path, uid_t user) {
  if (path.empty() || path.front() != '/') return std::nullopt;
  // `resolved` names the folders opened so far; `folders` holds them open, "/" first, so that
  // ".." returns to the folder actually passed rather than to whatever its name means now.
  std::vector<std::string> resolved;
  std::vector<FileDescriptor> folders;
  folders.emplace_back(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folders.back().valid() || !IsTrustedOpenFolder(folders.back().get(), user)) return std::nullopt;

  std::vector<std::string> pending = NamesOf(path);  // still to resolve, in reverse order
  std::reverse(pending.begin(), pending.end());
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    if (name == ".") continue;
    if (name == "..") {
      if (folders.size() > 1) {
        folders.pop_back();
        resolved.pop_back();
      }
      continue;
    }
    const int parentFd = folders.back().get();
    struct stat status {};
    if (::fstatat(parentFd, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
      if (errno != ENOENT) return std::nullopt;
      // Not there (yet): the rest is kept as written, to be opened without links once it is.
      resolved.push_back(name);
      for (auto rest = pending.rbegin(); rest != pending.rend(); ++rest) {
        if (*rest == "..") return std::nullopt;
        if (*rest != ".") resolved.push_back(*rest);
      }
      return JoinNames(resolved);
    }
    if (S_ISLNK(status.st_mode)) {
      // The folder holding it is trusted, so only its owner could have made or changed it.
      if (!IsOwnedByUserOrRoot(status, user) || ++links > kMaxLinks) return std::nullopt;
      char target[PATH_MAX];
      const ssize_t length = ::readlinkat(parentFd, name.c_str(), target, sizeof target);
      if (length <= 0 || static_cast<size_t>(length) >= sizeof target) return std::nullopt;
      const std::string_view text(target, static_cast<size_t>(length));
      if (text.front() == '/') {
        folders.resize(1);
        resolved.clear();
      }
      std::vector<std::string> names = NamesOf(text);
      pending.insert(pending.end(), names.rbegin(), names.rend());
      continue;
    }
    FileDescriptor folder = OpenFolderStep(parentFd, name, /*sameMount=*/false);
    if (!folder.valid() || !IsTrustedOpenFolder(folder.get(), user)) return std::nullopt;
    folders.push_back(std::move(folder));
    resolved.push_back(name);
  }
  return JoinNames(resolved);
}

FileDescriptor OpenTrustedFolder(const std::string& anchorPath, std::string_view relative, uid_t user) {
  if (anchorPath.empty() || anchorPath.front() != '/') return FileDescriptor();
  FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!folder.valid() || !IsTrustedOpenFolder(folder.get(), user)) return FileDescriptor();
  const auto step = [&](const std::vector<std::string>& names, bool sameMount) {
    for (const std::string& name : names) {
      if (name == "." || name == "..") return false;
      FileDescriptor next = OpenFolderStep(folder.get(), name, sameMount);
      if (!next.valid() || !IsTrustedOpenFolder(next.get(), user)) return false;
      folder = std::move(next);
    }
    return true;
  };
  if (!step(NamesOf(anchorPath), /*sameMount=*/false) || IsBoundFromElsewhere(folder.get()) ||
      !step(NamesOf(relative), /*sameMount=*/true)) {
    return FileDescriptor();
  }
  return folder;
}

}  // namespace volmera_host::platform
