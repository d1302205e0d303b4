// What the walks over folder trees share: the system's directory entries as getdents64 gives
// them, and the identity of an open folder.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "native/platform/saturating_size.h"

namespace volmera_host::platform {

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

inline dev_t DeviceOf(const struct statx& status) { return makedev(status.stx_dev_major, status.stx_dev_minor); }

// What an item itself holds on disk, as du counts it: its allocated blocks of 512 bytes (a
// sparse file's holes hold nothing; a small file takes a whole block). A file system that
// reports no blocks gives the length instead.
inline int64_t AllocatedBytesOf(const struct statx& status) {
  if (!(status.stx_mask & STATX_BLOCKS)) return ClampSize(status.stx_size);
  return ClampSize(MultiplySizes(status.stx_blocks, 512));
}

// The names (hard links) of an item, as a walk keeps them: past 65,535 the count stops.
inline uint16_t LinksOf(const struct statx& status) {
  return static_cast<uint16_t>(std::min<uint32_t>(status.stx_nlink, UINT16_MAX));
}

inline long SystemReadEntries(int fd, char* buffer, size_t size) { return syscall(SYS_getdents64, fd, buffer, size); }

inline bool IsDotOrDotDot(const char* name) {
  return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// The identity of the open folder `fd`, and whether a mount begins there.
inline bool Identify(int fd, dev_t& device, ino_t& inode, bool* mountRoot = nullptr) {
  struct statx status {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &status) != 0) return false;
  device = DeviceOf(status);
  inode = status.stx_ino;
  if (mountRoot) {
    *mountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  }
  return true;
}

}  // namespace volmera_host::platform
