// Moving files to the Recycle Bin (the desktop's Trash), querying and emptying it.
#pragma once

#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "native/services/string_utils.h"

namespace volmera_host {

// Whether `path` (channel form) may be recycled: not a drive root, not a protected folder.
bool IsPathSafeToRecycle(const WideString& path);
// Moves one path to the Trash; false when it is protected, missing or cannot be trashed.
bool RecyclePath(const WideString& path);
// {"successCount", "failedCount", "freedBytes"} for the given UTF-8 channel paths.
engine::EncodableMap RecyclePaths(const std::vector<std::string>& paths);
// {"itemCount", "totalBytes"} ... of the bin of `root` ("X:\"), or of every drive for "".
engine::EncodableMap QueryRecycleBin(const WideString& root);
// Empties the bin of `root`, or of every drive for ""; true on success.
bool EmptyRecycleBin(const WideString& root);

}  // namespace volmera_host
