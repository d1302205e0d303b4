// kStartDuplicateScan: groups the files below one folder that have the same content. Files of
// at least kDuplicateMinSize bytes are narrowed in three passes, each over the survivors of the
// one before: equal size, equal digest of the first kPrefixHashBytes, equal digest of the whole.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "native/platform/drive_table.h"
#include "native/services/duplicates/file_digest.h"
#include "native/services/parallel_for.h"
#include "native/services/string_utils.h"

namespace volmera_host {

inline constexpr int64_t kDuplicateMinSize = 512;
inline constexpr int kDuplicateMaxDepth = 32;  // levels of folders below the root that are listed

// One file found by the walk. Names of one (device, inode) are one file: only the first name
// found is a candidate, so hard links never count as copies of each other.
struct DuplicateCandidate {
  std::string relativePath;  // below the root, names joined by "/"
  int64_t size = 0;
  int64_t modified = 0;      // seconds since 1970
  dev_t device = 0;
  ino_t inode = 0;
};

struct DuplicateScanOptions {
  int hashThreads = DefaultPoolThreads();  // also the threads that read folders ahead of the walk
};

// The candidates below the channel folder `root`, depth first in listing order (a subfolder's
// files come before the entries after it); empty when the root cannot be opened. Folders are
// read ahead on `readAheadThreads` threads.
std::vector<DuplicateCandidate> CollectDuplicateCandidates(const WideString& root, platform::DriveTable& drives,
                                                           int readAheadThreads);

// The list of group maps ("hash", "fileSize", "wastedBytes", "count", "paths", "dates"),
// smallest files first, then by the digests. Hashing runs on `options.hashThreads` threads;
// the answer is the same for any number.
engine::EncodableValue FindDuplicates(const WideString& root, platform::DriveTable& drives,
                                      const DuplicateScanOptions& options = {});
engine::EncodableValue FindDuplicates(const WideString& root);

}  // namespace volmera_host
