/*
 * Turns engine reply maps into the cleanup models: one junk category from the scan, one category's
 * share of a cleanup, and the outcome of a whole cleanup. CleanupSummaryResult::fromMap builds its
 * breakdown by handing each map element of the list to CategoryCleanupSummary::fromMap. All three
 * read through the shared channel helpers, so a field of the wrong kind stops the read with the
 * helpers' error.
 */
#include "app/models/cleanup_category_item.h"

#include "app/core/utils/channel_values.h"
#include "engine/channel_contract.h"

namespace volmera {

namespace {
namespace category_key = engine::channel::junk_category;
namespace summary_key = engine::channel::cleanup_summary;
}  // namespace

CleanupCategoryItem CleanupCategoryItem::fromMap(const engine::EncodableMap& map) {
  CleanupCategoryItem item;
  item.id = readText(map, category_key::kId);
  item.name = readText(map, category_key::kName);
  item.description = readText(map, category_key::kDescription);
  // The fallbacks given here, "System" and safe, are the same values as the header's initializers.
  // isSelected is never read and keeps its initial true.
  item.group = readText(map, category_key::kGroup, QStringLiteral("System"));
  item.isSafe = readBool(map, category_key::kIsSafe, true);
  item.totalBytes = readInt(map, category_key::kTotalBytes);
  item.itemCount = readInt(map, category_key::kItemCount);
  return item;
}

CategoryCleanupSummary CategoryCleanupSummary::fromMap(const engine::EncodableMap& map) {
  CategoryCleanupSummary summary;
  summary.id = readText(map, category_key::kId);
  summary.name = readText(map, category_key::kName);
  // Only the byte count comes from the cleanup-summary key set; id, name and item count reuse the
  // junk-category keys.
  summary.bytes = readInt(map, summary_key::kBytes);
  summary.itemCount = readInt(map, category_key::kItemCount);
  return summary;
}

CleanupSummaryResult CleanupSummaryResult::fromMap(const engine::EncodableMap& map) {
  CleanupSummaryResult result;
  result.bytesCleaned = readInt(map, summary_key::kBytesCleaned);
  result.itemsDeleted = readInt(map, summary_key::kItemsDeleted);
  result.errorsCount = readInt(map, summary_key::kErrorsCount);
  const engine::EncodableValue* breakdown = map.Find(summary_key::kBreakdown);
  // A missing "breakdown" key or a value that is not a list leaves the breakdown empty instead of
  // failing the whole result.
  if (const auto* list = breakdown ? breakdown->As<engine::EncodableList>() : nullptr) {
    for (const engine::EncodableValue& element : *list) {
      if (const auto* entry = element.As<engine::EncodableMap>()) {
        result.breakdown.push_back(CategoryCleanupSummary::fromMap(*entry));
      }
    }
  }
  return result;
}

}  // namespace volmera
