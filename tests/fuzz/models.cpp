// The app's models over any value the channel may carry: each decoder takes a map of any shape
// and gives its model or refuses it with an exception, never more.
#include <cstdint>
#include <exception>

#include "app/models/cleanup_category_item.h"
#include "app/models/disk_search_result.h"
#include "app/models/drive_info.h"
#include "app/models/duplicate_group.h"
#include "app/models/installed_app.h"
#include "app/models/system_metrics.h"
#include "engine/standard_codec.h"

namespace {

template <typename Model>
void Decode(const engine::EncodableMap& map) {
  try {
    Model::fromMap(map);
  } catch (const std::exception&) {
    // Refused: what a decoder may do with a map it cannot read.
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const engine::Decoded<engine::EncodableValue> decoded = engine::DecodeValue(engine::ByteView(data, size));
  const auto* map = decoded ? decoded.value->As<engine::EncodableMap>() : nullptr;
  if (map == nullptr) return 0;
  Decode<volmera::CleanupCategoryItem>(*map);
  Decode<volmera::CategoryCleanupSummary>(*map);
  Decode<volmera::CleanupSummaryResult>(*map);
  Decode<volmera::DiskSearchResult>(*map);
  Decode<volmera::DriveInfo>(*map);
  Decode<volmera::DuplicateGroup>(*map);
  Decode<volmera::InstalledApp>(*map);
  Decode<volmera::CpuMetrics>(*map);
  Decode<volmera::RamMetrics>(*map);
  Decode<volmera::BatteryMetrics>(*map);
  Decode<volmera::NetworkAdapterInfo>(*map);
  Decode<volmera::NetworkMetrics>(*map);
  Decode<volmera::OsMetrics>(*map);
  Decode<volmera::SystemMetrics>(*map);
  return 0;
}
