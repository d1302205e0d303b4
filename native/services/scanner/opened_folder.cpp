/*
 * Wraps an optional directory listing and copies its first headItems items, with their names, into
 * storage of its own, so they stay usable while the folder lives. NextAfterHead then goes on
 * through the same listing. ended_ records that the listing ran out, so later calls return false
 * without reading it again.
 */
#include "native/services/scanner/opened_folder.h"

namespace volmera_host {

using platform::DirectoryListing;
using platform::ListedItem;

std::unique_ptr<OpenedFolder> OpenedFolder::OpenRoot(const platform::Drive* drive, size_t headItems) {
  std::optional<DirectoryListing> listing = drive ? DirectoryListing::OpenRoot(*drive) : std::nullopt;
  return std::unique_ptr<OpenedFolder>(new OpenedFolder(std::move(listing), headItems));
}

std::unique_ptr<OpenedFolder> OpenedFolder::Open(const OpenedFolder& parent, const ListedItem& item,
                                                 size_t headItems) {
  // Only a folder that was listed has items to open.
  return std::unique_ptr<OpenedFolder>(new OpenedFolder(parent.listing_->OpenFolder(item), headItems));
}

OpenedFolder::OpenedFolder(std::optional<DirectoryListing> listing, size_t headItems) : listing_(std::move(listing)) {
  // With no listing, or no head wanted, nothing is read now and NextAfterHead yields every item.
  if (!listing_ || headItems == 0) return;
  std::vector<size_t> nameOffsets;
  ListedItem item;
  while (head_.size() < headItems) {
    if (!listing_->Next(item)) {
      ended_ = true;
      break;
    }
    // These are offsets, not pointers, because headNames_ may reallocate as names are appended.
    nameOffsets.push_back(headNames_.size());
    headNames_.insert(headNames_.end(), item.name.begin(), item.name.end());
    headNames_.push_back('\0');
    head_.push_back(item);
  }
  // The names are pointed at only once they can no longer move.
  for (size_t i = 0; i < head_.size(); ++i) {
    head_[i].name = std::string_view(headNames_.data() + nameOffsets[i], head_[i].name.size());
  }
}

bool OpenedFolder::NextAfterHead(ListedItem& item) {
  if (!listing_ || ended_) return false;
  if (listing_->Next(item)) return true;
  ended_ = true;
  return false;
}

}  // namespace volmera_host
