// One entry of the activity history: a completed drive scan or a cleanup that freed space or
// removed items. Records are stored as JSON objects in the preferences store.
#pragma once

#include <QDateTime>
#include <QString>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

namespace volmera {

enum class ActivityType { scan, cleanup };

// In the order the activity filters offer them.
enum class ActivityCategory {
  systemCleaner,
  largeFiles,
  duplicates,
  uninstaller,
  manualRecycle,
  driveScan,
  other,
};

inline constexpr std::array<ActivityCategory, 7> kActivityCategories = {
    ActivityCategory::systemCleaner, ActivityCategory::largeFiles,    ActivityCategory::duplicates,
    ActivityCategory::uninstaller,   ActivityCategory::manualRecycle, ActivityCategory::driveScan,
    ActivityCategory::other,
};

// The name stored in JSON ("systemCleaner").
QString name(ActivityCategory category);
// The text shown to the user and used by the statistics ("System Cleaner").
QString label(ActivityCategory category);
// The category's colour on the timeline, opaque RGB (0x10B981).
uint32_t colorRgb(ActivityCategory category);
// The first category whose name or label equals `text` ignoring case; other for none or no
// match.
ActivityCategory activityCategoryFromString(const std::optional<QString>& text);

struct ActivityBreakdownItem {
  QString categoryName{};
  int64_t bytes = 0;
  int64_t itemCount = 0;

  friend bool operator==(const ActivityBreakdownItem&, const ActivityBreakdownItem&) = default;
};

struct ActivityRecord {
  QString id{};
  ActivityType type = ActivityType::cleanup;
  ActivityCategory category = ActivityCategory::other;
  QString title{};
  QString description{};
  QDateTime timestamp{};  // local time
  int64_t bytesAffected = 0;
  int64_t itemCount = 0;
  std::optional<std::chrono::milliseconds> duration{};
  std::optional<QString> driveLetter{};
  std::vector<ActivityBreakdownItem> breakdown{};
  bool isSuccess = true;

  // The stored object form, every key always written, in field order.
  nlohmann::ordered_json toMap() const;
  // Reads a stored object; missing (or null) fields take their defaults, with `now` for the
  // id and the timestamp. A field of the wrong type throws TypeError.
  static ActivityRecord fromMap(const nlohmann::ordered_json& map, const QDateTime& now);

  friend bool operator==(const ActivityRecord&, const ActivityRecord&) = default;
};

}  // namespace volmera
