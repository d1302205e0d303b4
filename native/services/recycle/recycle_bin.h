// Moving files to the Recycle Bin (the desktop's Trash), querying and emptying it.
#pragma once

#include <cstdint>
#include <optional>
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
// zeros for anything else. With `trashedBy` (seconds since 1970), of only the items that were
// put in it at or before then.
engine::EncodableMap QueryRecycleBin(const WideString& root, std::optional<int64_t> trashedBy = std::nullopt);
// Empties the bin of `root`, or of every drive for "", of every item or, with `trashedBy`, of
// those QueryRecycleBin counts for it; true when none of them is left.
bool EmptyRecycleBin(const WideString& root, std::optional<int64_t> trashedBy = std::nullopt);

}  // namespace volmera_host
