// One folder of a scan, open, with the first items of its listing already read: a folder
// read ahead on another thread is handed to the walk in this form. The rest of a large
// folder is read on demand through the same listing, so one costs at most kHeadItems items
// of memory however many it holds.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "native/platform/directory_listing.h"
#include "native/platform/drive_table.h"

namespace volmera_host {

class OpenedFolder {
 public:
  static constexpr size_t kHeadItems = 1024;

  // The root of `drive`, or a folder that cannot be opened when there is no drive.
  static std::unique_ptr<OpenedFolder> OpenRoot(const platform::Drive* drive, size_t headItems);
  // The folder `item` of `parent`'s listing. Only reads `parent`, so several threads may open
  // folders of one parent at once.
  static std::unique_ptr<OpenedFolder> Open(const OpenedFolder& parent, const platform::ListedItem& item,
                                            size_t headItems);

  bool accessible() const { return listing_.has_value(); }
  // The items read on opening, in listing order; they stay put while the folder lives.
  const std::vector<platform::ListedItem>& head() const { return head_; }
  // The next item after the head; its name is valid until the next call.
  bool NextAfterHead(platform::ListedItem& item);

 private:
  explicit OpenedFolder(std::optional<platform::DirectoryListing> listing, size_t headItems);

  std::optional<platform::DirectoryListing> listing_;
  std::vector<platform::ListedItem> head_;
  std::vector<char> headNames_;  // the head's names, each NUL-terminated
  bool ended_ = false;           // the head reached the end of the listing
};

}  // namespace volmera_host
