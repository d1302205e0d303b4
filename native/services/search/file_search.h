// kSearchFiles: walks the folders below one root level by level, nearest first, on a few
// threads, and answers the files whose names hold every query word, whose extension is in the
// filter and whose length is in the window. With only a minimum size it answers the largest
// files of the whole tree, those that hold the most on disk first, the window then applying to
// what they hold; otherwise the first matches found, stopping the walk at the limit: those
// nearest the root (see level_walk.h).
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "engine/encodable_value.h"
#include "native/platform/cancel_token.h"
#include "native/platform/drive_table.h"
#include "native/services/jobs/job_registry.h"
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

struct SearchOptions {
  // The walk's threads, the calling one among them; 0 or 1 lists every folder on it.
  int threads = DefaultPoolThreads();
  // Stops the walk, watched by each of its threads; what was found until then is the answer.
  // By default the token of the job the search runs in, which kCancelSearch cancels for every
  // running search; outside a job, a token of its own (the one outside jobs is shared by every
  // caller).
  platform::CancelToken cancel = CurrentJob().runId != 0 ? CurrentJob().cancel : platform::CancelToken();
  // Reported as the walk moves; by default the job's.
  platform::ProgressSignal progress = CurrentJob().progress;
  // Called before each folder is listed, with its channel path, one call at a time: the root
  // on the calling thread before the walk begins, every other folder on whichever of the
  // walk's threads lists it. Lets a test cancel or fail a walk at a known point.
  std::function<void(const std::string& channelFolder)> beforeListing{};
};

// The list of hit maps ("path", "name", "extension", "sizeBytes" (the length),
// "allocatedBytes" (what the file holds on disk, as du counts it), "modifiedTime",
// "isDirectory"). Blocks until the walk and its threads have ended. Links are never followed
// and other mounts never entered, so no folder is listed twice. What `beforeListing` throws
// stops the walk and is thrown here.
engine::EncodableValue SearchFiles(const SearchRequest& request, platform::DriveTable& drives,
                                   const SearchOptions& options = {});
engine::EncodableValue SearchFiles(const SearchRequest& request);

}  // namespace volmera_host
