// Moving files to the Recycle Bin (the desktop's Trash), querying and emptying it.
#pragma once

#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "native/services/string_utils.h"

namespace volmera_host {

// Whether `path` (channel form) may be recycled: not a drive root, not a protected folder,
// judged on where the path really leads.
bool IsPathSafeToRecycle(const WideString& path);
// Moves one path to the Trash; false when it is protected, missing or cannot be trashed.
bool RecyclePath(const WideString& path);
// {"successCount", "failedCount", "freedBytes", "movedPaths"} for the given UTF-8 channel
// paths, taken in order; "movedPaths" lists those that went to the Trash, as given.
engine::EncodableMap RecyclePaths(const std::vector<std::string>& paths);
// {"totalBytes", "itemCount"} of the bin of `root` ("X:\"), or of every drive for "";
// zeros for anything else.
engine::EncodableMap QueryRecycleBin(const WideString& root);
// Empties the bin of `root`, or of every drive for ""; true when nothing is left in it.
bool EmptyRecycleBin(const WideString& root);

}  // namespace volmera_host
