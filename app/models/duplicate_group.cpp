/*
 * Reads one duplicate set from a reply map: hash, file size and wasted bytes directly, then the
 * path list paired with the date list by index. Only the first spelling of each path under its
 * comparison key is kept.
 */
#include "app/models/duplicate_group.h"

#include <string>
#include <unordered_set>

#include "app/core/utils/channel_values.h"
#include "app/core/utils/path_key.h"
#include "engine/channel_contract.h"

namespace volmera {

DuplicateGroup DuplicateGroup::fromMap(const engine::EncodableMap& map) {
  namespace set_key = engine::channel::duplicate_set;
  DuplicateGroup group;
  group.hash = readText(map, set_key::kHash);
  group.fileSize = readInt(map, set_key::kFileSize);
  group.wastedBytes = readInt(map, set_key::kWastedBytes);

  const engine::EncodableList paths = readList(map, set_key::kPaths);
  const engine::EncodableList dates = readList(map, set_key::kDates);
  std::unordered_set<std::string> seen;
  for (size_t i = 0; i < paths.size(); ++i) {
    const auto* path = paths[i].As<std::string>();
    // One non-text entry fails the whole group, not just that path.
    if (!path) throw TypeError("Expected text for a duplicate path");
    std::string key = pathComparisonKey(*path);
    // An empty key is skipped as well as a repeated one, so whatever pathComparisonKey maps
    // together counts as one file.
    if (key.empty() || !seen.insert(std::move(key)).second) continue;
    // The index is the path's position in the reply, so skipped paths do not shift the pairing.
    const int64_t modified = i < dates.size() ? asInt(dates[i]) : 0;
    // The third value is isSelected. With paths [A, a, B] where "a" shares A's key, the items are
    // A unselected and B selected with the date at index 2.
    group.items.push_back({QString::fromStdString(*path), modified, !group.items.empty()});
  }
  return group;
}

}  // namespace volmera
