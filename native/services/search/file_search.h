// "searchFiles": walks the folders below one root on a small pool of threads and answers the
// files whose names hold every query word, whose extension is in the filter and whose size is
// in the window. With only a minimum size it answers the largest files of the whole tree,
// biggest first; otherwise the first matches found, stopping the walk at the limit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/encodable_value.h"
#include "native/platform/drive_table.h"
#include "native/services/parallel_for.h"
#include "native/services/string_utils.h"

namespace volmera_host {

inline constexpr int32_t kSearchDefaultMaxResults = 500;

struct SearchRequest {
  WideString root{};
  WideString query{};
  WideString extension{};
  int64_t minSize = 0;  // bytes; 0 or less: no lower bound
  int64_t maxSize = 0;  // bytes; 0 or less: no upper bound
  int32_t maxResults = 0;
};

// The process-wide cancel flag stops every running search; they answer what they found. A
// search call clears it when it is accepted (ClearSearchCancel, on the thread that accepts
// calls), so a cancel that arrives after the call is never lost to a worker that starts late.
void CancelSearch();
void ClearSearchCancel();

struct SearchOptions {
  int threads = DefaultPoolThreads();
  // Called on a pool thread before each folder is listed, with its channel path: lets a test
  // cancel or fail a walk at a known point.
  std::function<void(const std::string& channelFolder)> beforeListing{};
};

// The list of hit maps ("path", "name", "extension", "sizeBytes", "modifiedTime",
// "isDirectory"). Blocks until its threads have ended. Folders are visited once by (device,
// inode); links and other mounts are never entered. An exception in any thread stops them all
// and is thrown here.
engine::EncodableValue SearchFiles(const SearchRequest& request, platform::DriveTable& drives,
                                   const SearchOptions& options = {});
engine::EncodableValue SearchFiles(const SearchRequest& request);

}  // namespace volmera_host
