#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "native/platform/junk_sweep.h"
#include "native/platform/linux/file_descriptor.h"

namespace volmera_host::platform {
namespace {

void AddTarget(int dirFd, const char* name, FileIdentitySet& open) {
  struct statx status {};
  // Follows the magic link to what the process holds, taking what the kernel already knows of
  // it: asking the file system afresh would wait on a share that stopped answering.
  if (::statx(dirFd, name, AT_STATX_DONT_SYNC, STATX_INO, &status) == 0) {
    open.insert({makedev(status.stx_dev_major, status.stx_dev_minor), static_cast<ino_t>(status.stx_ino)});
  }
}

void AddDescriptors(int processFd, FileIdentitySet& open) {
  FileDescriptor fds(::openat(processFd, "fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fds.valid()) return;
  DIR* listing = ::fdopendir(fds.get());
  if (listing == nullptr) return;
  const int listingFd = fds.Release();  // the listing owns it now
  while (const dirent* entry = ::readdir(listing)) {
    if (entry->d_name[0] != '.') AddTarget(listingFd, entry->d_name, open);
  }
  ::closedir(listing);
}

// Each line: "start-end perms offset major:minor inode path"; inode 0 is anonymous memory.
void AddMappedFiles(int processFd, FileIdentitySet& open) {
  const int fd = ::openat(processFd, "maps", O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  FILE* maps = ::fdopen(fd, "r");
  if (maps == nullptr) {
    ::close(fd);
    return;
  }
  char* line = nullptr;
  size_t capacity = 0;
  while (::getline(&line, &capacity, maps) > 0) {
    unsigned major = 0;
    unsigned minor = 0;
    unsigned long long inode = 0;
    if (std::sscanf(line, "%*s %*s %*s %x:%x %llu", &major, &minor, &inode) == 3 && inode != 0) {
      open.insert({makedev(major, minor), static_cast<ino_t>(inode)});
    }
  }
  std::free(line);
  std::fclose(maps);
}

}  // namespace

FileIdentitySet GatherOpenFiles() {
  FileIdentitySet open;
  DIR* proc = ::opendir("/proc");
  if (proc == nullptr) return open;
  const int procFd = ::dirfd(proc);
  while (const dirent* entry = ::readdir(proc)) {
    if (entry->d_name[0] < '1' || entry->d_name[0] > '9') continue;
    FileDescriptor process(::openat(procFd, entry->d_name, O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!process.valid()) continue;  // it has ended meanwhile
    AddDescriptors(process.get(), open);
    AddMappedFiles(process.get(), open);
    AddTarget(process.get(), "cwd", open);
  }
  ::closedir(proc);
  return open;
}

}  // namespace volmera_host::platform
