// The size and free space of the volumes that hold some folders.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace volmera_host::platform {

struct VolumeSpace {
  uint64_t totalBytes = 0;  // what is used and what is free: the superuser's reserve is in neither
  uint64_t freeBytes = 0;   // what an ordinary user may still write
};

// One query of one folder; nothing when it fails.
using VolumeSpaceQuery = std::function<std::optional<VolumeSpace>(const std::string& folder)>;

// statvfs of `folder`, counted as df counts it.
std::optional<VolumeSpace> QueryVolumeSpace(const std::string& folder);

// Runs `query` for every folder at once, each on a helper thread of its own, and waits until
// all have answered or `bound` has passed. A query that has not answered by then (a network
// mount whose server is gone can block for ever) gives nothing, and its thread is left to
// finish on its own: the caller must not wait for it. While it has not finished, that folder
// is not asked again, by any call: a later listing waits for it within its own bound, so a dead
// mount holds one thread however often drives are listed, and two listings at once both get a
// quick disk's figures. Each helper keeps a copy of `query`, so whatever the query
// uses must live as long as the query may run.
std::vector<std::optional<VolumeSpace>> QueryVolumeSpaces(const std::vector<std::string>& folders,
                                                          std::chrono::milliseconds bound,
                                                          const VolumeSpaceQuery& query = QueryVolumeSpace);

}  // namespace volmera_host::platform
