// kScanCleanableCategories and kPerformCleanup: measuring a drive's junk categories and
// deleting the chosen ones for good, folder by folder with one rule for both (see
// platform/junk_sweep.h), so a cleanup frees exactly what the measurement showed.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "native/platform/junk_sweep.h"
#include "native/services/junk/junk_folders.h"
#include "native/services/string_utils.h"

namespace volmera_host {

// The Recycle Bin as the junk categories reach it: {"totalBytes", "itemCount"} of a root, and
// emptying it (true when it worked); with a moment (seconds since 1970), of only the items put
// in it at or before then.
struct RecycleBinAccess {
  std::function<engine::EncodableMap(const WideString& root, std::optional<int64_t> trashedBy)> query;
  std::function<bool(const WideString& root, std::optional<int64_t> trashedBy)> empty;
};

// Everything one call depends on besides the request itself.
struct JunkSurroundings {
  JunkFolders folders;
  JunkDrive drive;
  RecycleBinAccess recycleBin;
  platform::SweepContext sweep;
};

// Reads them for the drive `driveLetter` names ("" for the system drive).
JunkSurroundings JunkSurroundingsOf(const std::string& driveLetter);

// One map per category of the drive's set, in catalogue order: {"id", "name",
// "description", "group", "isSafe", "totalBytes", "itemCount"}.
engine::EncodableList ScanCleanableCategories(const std::string& driveLetter);
engine::EncodableList ScanCleanableCategories(const JunkSurroundings& surroundings);

// Cleans the categories in the order asked (an id given twice is cleaned twice) and answers
// {"bytesCleaned", "itemsDeleted", "errorsCount", "breakdown"}, one breakdown map {"id",
// "name", "bytes", "itemCount"} per id; an unknown id costs nothing and reports an empty name.
// With `recycleBinMinAge` (seconds), the Recycle Bin gives up only the items that have lain in
// it that long, and its figures count only those.
engine::EncodableMap PerformCleanup(const std::vector<std::string>& ids, const std::string& driveLetter,
                                    std::optional<int64_t> recycleBinMinAge = std::nullopt);
engine::EncodableMap PerformCleanup(const std::vector<std::string>& ids, const JunkSurroundings& surroundings,
                                    std::optional<int64_t> recycleBinMinAge = std::nullopt);

}  // namespace volmera_host
