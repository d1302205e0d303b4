/*
 * Tells whether an item starts another mount: its device differs from its parent's, or statx
 * reports the mount-root attribute.
 */
#include "native/platform/linux/mount_root.h"

#include <fcntl.h>
#include <sys/sysmacros.h>

namespace volmera_host::platform {
namespace {

dev_t DeviceOf(const struct statx& status) { return makedev(status.stx_dev_major, status.stx_dev_minor); }

}  // namespace

bool IsMountRoot(const struct statx& status, dev_t parentDevice) {
  if (DeviceOf(status) != parentDevice) return true;
  return (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
}

bool IsMountRoot(int fd) {
  struct statx self {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_TYPE, &self) != 0) return false;
  struct stat parent {};
  // When ".." cannot be read, the item's own device stands in, so only the attribute can decide.
  const dev_t parentDevice = ::fstatat(fd, "..", &parent, 0) == 0 ? parent.st_dev : DeviceOf(self);
  return IsMountRoot(self, parentDevice);
}

}  // namespace volmera_host::platform
