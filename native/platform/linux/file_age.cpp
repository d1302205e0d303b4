/*
 * Gives an item's age in whole seconds as the newest of its modification, change and recorded
 * birth times; NewestTimeAt reads them by name within an open folder and answers only while that
 * name still holds the expected device and inode.
 */
#include "native/platform/linux/file_age.h"

#include <fcntl.h>

#include <algorithm>

#include "native/platform/linux/walk_primitives.h"

namespace volmera_host::platform {

int64_t NewestTime(const struct statx& status) {
  int64_t newest = std::max<int64_t>(status.stx_mtime.tv_sec, status.stx_ctime.tv_sec);
  // The kernel sets STATX_BTIME in the mask only when it filled in the birth time, so a file
  // system without one adds nothing here.
  if (status.stx_mask & STATX_BTIME) newest = std::max<int64_t>(newest, status.stx_btime.tv_sec);
  return newest;
}

std::optional<int64_t> NewestTimeAt(int dirFd, const char* name, dev_t device, ino_t inode) {
  struct statx status {};
  // A failed statx, or a different device or inode, means the name was removed or now holds
  // another item, so no age is given for it.
  if (::statx(dirFd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_INO | kAgeFields, &status) != 0 ||
      DeviceOf(status) != device || status.stx_ino != inode) {
    return std::nullopt;
  }
  return NewestTime(status);
}

}  // namespace volmera_host::platform
