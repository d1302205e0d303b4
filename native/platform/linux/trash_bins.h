// Finding, checking and creating trash folders: the home trash and the trashes at the top
// of a volume ($topdir/.Trash/$uid, $topdir/.Trash-$uid).
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

#include "native/platform/linux/file_descriptor.h"

namespace volmera_host::platform::trash {

struct TrashBin {
  FileDescriptor folder;  // the trash folder itself
  FileDescriptor files;   // its files/: the trashed items
  FileDescriptor info;    // its info/: one ".trashinfo" record per item
  std::string path;       // canonical path of the trash folder
  // The folder that restore paths of this trash are relative to; empty for the home trash,
  // whose restore paths are absolute.
  std::string topdir;
  dev_t device = 0;  // of files/: an item can be renamed in only from this file system
  ino_t filesInode = 0;
};

// The home trash; with `create`, made (0700, parents too) where it is missing.
std::optional<TrashBin> OpenHomeTrash(bool create);
// The trash that items below `topdir` go to, made where missing: $topdir/.Trash/$uid when
// $topdir/.Trash is a real folder with the sticky bit, else $topdir/.Trash-$uid. A trash
// folder that is a link, or that is not ours alone, is never used.
std::optional<TrashBin> OpenVolumeTrashForMove(const std::string& topdir);
// Every existing, usable trash at `topdir`.
std::vector<TrashBin> OpenVolumeTrashes(const std::string& topdir);

}  // namespace volmera_host::platform::trash
