// The items of a big folder that pass a filter, gathered a slice at a time: a folder may hold
// hundreds of thousands of items, and a filter that reads each one's name takes tens of
// milliseconds over all of them, too long for one turn of the UI thread's event loop. The query
// keeps the tree's handles between slices, so it goes on only on the tree it began on (its
// identity); on another it starts again from the first item.
//
// UI thread only, like the tree's reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/features/storage/scan_tree.h"

namespace volmera {

class SlicedFolderQuery {
 public:
  // The `limit` largest items of the folder keyed `folderKey` that pass `keep`.
  SlicedFolderQuery(std::string folderKey, size_t limit, ChildFilter keep);

  // Visits up to `budget` more items of `tree`; the items that passed, once every item was seen.
  std::optional<FolderItems> step(const ScanTree& tree, size_t budget);

 private:
  void restart(const ScanTree& tree);

  std::string folder_;
  size_t limit_;
  ChildFilter keep_;
  uint64_t tree_ = 0;  // the identity of the tree walked
  std::optional<ScanTree::ChildHandle> resume_;
  std::vector<std::pair<int64_t, ScanTree::ChildHandle>> smallestFirst_;  // a min-heap on size
  int64_t count_ = 0;
  int64_t totalBytes_ = 0;
};

}  // namespace volmera
