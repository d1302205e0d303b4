/*
 * Runs the folder filter in bounded slices. Each step() resumes the tree's child walk where the
 * last one stopped, counts and sums the items that pass, and keeps the `limit` largest as (size,
 * handle) pairs in a min-heap. Handles become nodes only once the walk reports its last item, and
 * then the state resets so that the next step starts a fresh walk.
 */
#include "app/features/storage/sliced_folder_query.h"

#include <algorithm>

namespace volmera {
namespace {

// Ordering by greater-than makes the std heap functions keep the smallest size at the front, which
// is the one to evict.
bool largerOnTop(const std::pair<int64_t, ScanTree::ChildHandle>& a, const std::pair<int64_t, ScanTree::ChildHandle>& b) {
  return a.first > b.first;
}

}  // namespace

SlicedFolderQuery::SlicedFolderQuery(std::string folderKey, size_t limit, ChildFilter keep)
    : folder_(std::move(folderKey)), limit_(limit), keep_(std::move(keep)) {}

void SlicedFolderQuery::restart(const ScanTree& tree) {
  tree_ = tree.identity();
  resume_.reset();
  smallestFirst_.clear();
  count_ = 0;
  totalBytes_ = 0;
}

std::optional<FolderItems> SlicedFolderQuery::step(const ScanTree& tree, size_t budget) {
  if (tree.identity() != tree_) restart(tree);
  const bool done = tree.visitChildren(folder_, &resume_, budget, [&](const TreeChild& child, ScanTree::ChildHandle at) {
    if (keep_ && !keep_(child)) return;
    ++count_;
    totalBytes_ += child.sizeBytes;
    if (limit_ == 0) return;
    if (smallestFirst_.size() == limit_) {
      // A full heap admits only an item larger than its smallest, so on equal sizes the earlier
      // item stays.
      if (child.sizeBytes <= smallestFirst_.front().first) return;
      std::pop_heap(smallestFirst_.begin(), smallestFirst_.end(), largerOnTop);
      smallestFirst_.pop_back();
    }
    smallestFirst_.emplace_back(child.sizeBytes, at);
    std::push_heap(smallestFirst_.begin(), smallestFirst_.end(), largerOnTop);
  });
  if (!done) return std::nullopt;
  FolderItems items{.largest = {}, .count = count_, .totalBytes = totalBytes_};
  std::sort_heap(smallestFirst_.begin(), smallestFirst_.end(), largerOnTop);  // largest first
  for (const auto& [size, at] : smallestFirst_) items.largest.push_back(tree.childNode(at));
  restart(tree);
  return items;
}

}  // namespace volmera
