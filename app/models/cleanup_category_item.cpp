#include "app/models/cleanup_category_item.h"

#include "app/core/utils/channel_values.h"

namespace volmera {

CleanupCategoryItem CleanupCategoryItem::fromMap(const engine::EncodableMap& map) {
  CleanupCategoryItem item;
  item.id = readText(map, "id");
  item.name = readText(map, "name");
  item.description = readText(map, "description");
  item.group = readText(map, "group", QStringLiteral("System"));
  item.isSafe = readBool(map, "isSafe", true);
  item.totalBytes = readInt(map, "totalBytes");
  item.itemCount = readInt(map, "itemCount");
  return item;
}

CategoryCleanupSummary CategoryCleanupSummary::fromMap(const engine::EncodableMap& map) {
  CategoryCleanupSummary summary;
  summary.id = readText(map, "id");
  summary.name = readText(map, "name");
  summary.bytes = readInt(map, "bytes");
  summary.itemCount = readInt(map, "itemCount");
  return summary;
}

CleanupSummaryResult CleanupSummaryResult::fromMap(const engine::EncodableMap& map) {
  CleanupSummaryResult result;
  result.bytesCleaned = readInt(map, "bytesCleaned");
  result.itemsDeleted = readInt(map, "itemsDeleted");
  result.errorsCount = readInt(map, "errorsCount");
  const engine::EncodableValue* breakdown = map.Find("breakdown");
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
