// The desktop's Trash in the services' terms: move one item into it, measure it, empty it.
// Paths here are native; the services convert channel paths before they call in.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace volmera_host::platform {

// Whether the item at `nativePath` may go to the Trash. Decided on its real location (the
// canonical path of its folder plus its own name), so neither links nor spellings can steer
// it: "/" and every mount point, the system's own folders, swap files, the trash folders and
// the home folder itself are refused.
bool IsTrashableLocation(std::string_view nativePath);

struct TrashMove {
  bool moved = false;
  // The item's size read just before the move: a regular file's length, 0 for anything else.
  int64_t bytes = 0;
};

// Moves the item (a link as itself, never its target) into a trash on its own file system.
// When its location is refused or no usable trash is there, the item stays where it is: it
// is never copied elsewhere and never deleted.
TrashMove MoveToTrash(std::string_view nativePath);

struct TrashUsage {
  int64_t totalBytes = 0;
  int64_t itemCount = 0;
};

// The trashes of drive `letter` (those at its root, and the home trash when the drive holds
// it), or every trash when no letter is given. An unknown letter has none.
TrashUsage MeasureTrash(std::optional<char> letter);
// Removes everything in those trashes for good. True when nothing is left in them; false for
// an unknown letter.
bool EmptyTrash(std::optional<char> letter);

}  // namespace volmera_host::platform
