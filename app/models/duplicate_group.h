// One set of files with identical content, read from one reply map of kStartDuplicateScan.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "engine/encodable_value.h"

namespace volmera {

struct DuplicateItem {
  QString path;              // exactly as the native side sent it
  int64_t modifiedTime = 0;  // seconds since 1970
  bool isSelected = false;   // marked for removal

  DuplicateItem copyWith(bool selected) const {
    DuplicateItem copy = *this;
    copy.isSelected = selected;
    return copy;
  }

  friend bool operator==(const DuplicateItem&, const DuplicateItem&) = default;
};

struct DuplicateGroup {
  QString hash;
  int64_t fileSize = 0;
  int64_t wastedBytes = 0;
  std::vector<DuplicateItem> items;

  // Pairs "paths" with "dates" by position and keeps one item per file: a second spelling of a
  // path already seen is dropped. The first item kept starts unselected, every later one
  // selected. A value of the wrong kind throws TypeError.
  static DuplicateGroup fromMap(const engine::EncodableMap& map);

  DuplicateGroup copyWith(std::vector<DuplicateItem> newItems) const {
    DuplicateGroup copy = *this;
    copy.items = std::move(newItems);
    return copy;
  }

  friend bool operator==(const DuplicateGroup&, const DuplicateGroup&) = default;
};

}  // namespace volmera
