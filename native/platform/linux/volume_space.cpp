#include "native/platform/volume_space.h"

#include <sys/statvfs.h>

#include "native/platform/bounded_calls.h"
#include "native/platform/saturating_size.h"

namespace volmera_host::platform {

std::optional<VolumeSpace> QueryVolumeSpace(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  const uint64_t fragment = info.f_frsize ? info.f_frsize : info.f_bsize;
  // A volume of 16 EiB and more has more bytes than the product can hold: it saturates.
  return VolumeSpace{.totalBytes = MultiplySizes(info.f_blocks, fragment),
                     .freeBytes = MultiplySizes(info.f_bfree, fragment)};
}

std::vector<std::optional<VolumeSpace>> QueryVolumeSpaces(const std::vector<std::string>& folders,
                                                          std::chrono::milliseconds bound,
                                                          const VolumeSpaceQuery& query) {
  std::vector<BoundedCall<std::optional<VolumeSpace>>> calls;
  calls.reserve(folders.size());
  for (const std::string& folder : folders) {
    calls.push_back({.key = "volume space " + folder, .call = [query, folder] { return query(folder); }});
  }
  std::vector<std::optional<VolumeSpace>> spaces;
  spaces.reserve(folders.size());
  // An answer that did not come and an answer of failure are alike: the drive is not ready.
  for (std::optional<std::optional<VolumeSpace>>& answer : RunBounded(std::move(calls), bound)) {
    spaces.push_back(answer.value_or(std::nullopt));
  }
  return spaces;
}

}  // namespace volmera_host::platform
