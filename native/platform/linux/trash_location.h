// Where an item to be trashed really is, and whether that place may lose it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native/platform/drive_table.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/trash_fs.h"

namespace volmera_host::platform::trash {

// A folder that items are trashed from, opened once for all of a batch's items in it.
struct FolderLocation {
  FileDescriptor fd;  // the folder (O_PATH): every later step works relative to it
  std::string path;   // its canonical path
};

// The item's folder (as given, links on the way included) and its own name: `nativePath`
// without trailing separators, split at its last one. Nullopt when the path names no item
// ("/", an empty name).
std::optional<std::pair<std::string, std::string>> SplitItemPath(std::string_view nativePath);

// Opens `folder` (links on the way are followed, so a folder chosen through a link still
// works) and reads back its real path. Nullopt when it cannot be opened.
std::optional<FolderLocation> ResolveFolder(const std::string& folder);

struct ItemLocation {
  const FolderLocation* folder = nullptr;  // outlives the item
  std::string name;  // the item's own name; a link here is the item, never followed

  std::string Path() const { return folder->path == "/" ? "/" + name : folder->path + "/" + name; }
};

// The user's home folder: $HOME when absolute, else the password database's entry.
std::optional<std::string> HomeFolder();
// The home trash folder: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash when that is unset or
// not absolute.
std::optional<std::string> HomeTrashFolder();

// What the protection rules compare with, read once for a batch of items: the roots of the
// volumes and drives, the home folder, the home trash and the active swap files.
struct ProtectedPlaces {
  std::vector<std::string> volumeRoots;
  std::string home;       // empty when unknown
  std::string homeTrash;  // empty when unknown
  std::vector<std::string> swapFiles;

  static ProtectedPlaces Read(const MountSnapshot& snapshot);
};

// Whether the canonical `path` must never be trashed: "/", anything directly in "/", the
// system's folders and all below them, every mount point and drive root, swap files, the
// home folder itself and the trash folders. Components are compared as Windows would resolve
// them too, without trailing dots and spaces, so "/etc." counts as "/etc".
bool IsProtectedLocation(std::string_view path, const ProtectedPlaces& places);
// The same against the places as they are now.
bool IsProtectedLocation(std::string_view path);

// Whether a folder name is that of a trash at the top of a volume: ".Trash" (which holds one
// trash per user) or ".Trash-<uid>".
bool IsTrashFolderName(std::string_view component);

// Whether a trash folder may be made at the top of the canonical `topdir`: not inside the
// system's folders, a trash or the home trash.
bool MayHoldTrash(std::string_view topdir, const ProtectedPlaces& places);

}  // namespace volmera_host::platform::trash
