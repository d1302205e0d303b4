/*
 * Reads the folder's mount id through statx and finds that mount in the parsed table. It turns the
 * folder's path into its place inside the file system, then rebuilds a path through each mount of
 * the same device whose root holds that place, keeping each distinct path once.
 */
#include "native/platform/linux/mount_aliases.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include "native/platform/linux/native_path.h"

namespace volmera_host::platform {

uint64_t MountIdOf(int fd) {
  struct statx status {};
  if (::statx(fd, "", AT_EMPTY_PATH | AT_SYMLINK_NOFOLLOW, STATX_MNT_ID, &status) != 0 ||
      !(status.stx_mask & STATX_MNT_ID)) {
    return 0;
  }
  return status.stx_mnt_id;
}

std::vector<std::string> PathsThroughMounts(int folderFd, std::string_view folderPath,
                                            const std::vector<MountInfoEntry>& mounts) {
  const uint64_t id = MountIdOf(folderFd);
  const auto own = std::find_if(mounts.begin(), mounts.end(), [id](const MountInfoEntry& m) { return m.mountId == id; });
  // Id 0 means the kernel gave no mount id, and a path outside its own mount point cannot be
  // mapped, so nothing is returned.
  if (id == 0 || own == mounts.end() || !IsWithin(folderPath, own->mountPoint)) return {};

  // Where the folder is within its file system, whichever mount shows it.
  const std::string inFileSystem = JoinBelow(own->root, PartBelow(folderPath, own->mountPoint));

  std::vector<std::string> paths;
  for (const MountInfoEntry& mount : mounts) {
    if (mount.device != own->device || !IsWithin(inFileSystem, mount.root)) continue;
    // With own root "/" at "/data", path "/data/x" becomes "/x"; a mount with root "/x" at "/srv"
    // then yields "/srv".
    std::string path = JoinBelow(mount.mountPoint, PartBelow(inFileSystem, mount.root));
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(std::move(path));
  }
  return paths;
}

}  // namespace volmera_host::platform
