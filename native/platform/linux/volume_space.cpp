#include "native/platform/volume_space.h"

#include <sys/statvfs.h>

#include <limits>

#include "native/platform/bounded_calls.h"
#include "native/platform/saturating_size.h"

namespace volmera_host::platform {

std::optional<VolumeSpace> QueryVolumeSpace(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  const uint64_t fragment = info.f_frsize ? info.f_frsize : info.f_bsize;
  // As df counts: free is what an ordinary user may still write (the blocks reserved for root
  // and what a quota withholds are not), used what files and the file system hold. The total
  // is their sum, so the reserve is in neither. A volume of 16 EiB and more has more bytes than
  // a product can hold: it saturates.
  const uint64_t usedBlocks = info.f_blocks > info.f_bfree ? info.f_blocks - info.f_bfree : 0;
  const uint64_t usedBytes = MultiplySizes(usedBlocks, fragment);
  const uint64_t freeBytes = MultiplySizes(info.f_bavail, fragment);
  uint64_t totalBytes = 0;
  if (__builtin_add_overflow(usedBytes, freeBytes, &totalBytes)) totalBytes = std::numeric_limits<uint64_t>::max();
  return VolumeSpace{.totalBytes = totalBytes, .freeBytes = freeBytes};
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
