// The junk categories of a drive and the outcome of cleaning some of them, read from the reply
// maps of scanCleanableCategories and performCleanup.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "engine/encodable_value.h"

namespace volmera {

struct CleanupCategoryItem {
  QString id;
  QString name;
  QString description;
  QString group = QStringLiteral("System");  // "System", "Browsers", "Apps" or "RecycleBin"
  bool isSafe = true;
  int64_t totalBytes = 0;
  int64_t itemCount = 0;
  bool isSelected = true;  // not in the reply: every category starts selected

  // A value of the wrong kind throws TypeError.
  static CleanupCategoryItem fromMap(const engine::EncodableMap& map);

  CleanupCategoryItem copyWith(bool selected) const {
    CleanupCategoryItem copy = *this;
    copy.isSelected = selected;
    return copy;
  }

  friend bool operator==(const CleanupCategoryItem&, const CleanupCategoryItem&) = default;
};

struct CategoryCleanupSummary {
  QString id;
  QString name;
  int64_t bytes = 0;
  int64_t itemCount = 0;

  static CategoryCleanupSummary fromMap(const engine::EncodableMap& map);

  friend bool operator==(const CategoryCleanupSummary&, const CategoryCleanupSummary&) = default;
};

struct CleanupSummaryResult {
  int64_t bytesCleaned = 0;
  int64_t itemsDeleted = 0;
  int64_t errorsCount = 0;
  std::vector<CategoryCleanupSummary> breakdown;

  // The breakdown takes the map elements of "breakdown" when it is a list and skips anything
  // else; a field of the wrong kind throws TypeError.
  static CleanupSummaryResult fromMap(const engine::EncodableMap& map);

  friend bool operator==(const CleanupSummaryResult&, const CleanupSummaryResult&) = default;
};

}  // namespace volmera
