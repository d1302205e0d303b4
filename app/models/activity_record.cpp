/*
 * Converts activity records and categories to and from their JSON form. All category data lives in
 * one table indexed by the enum value, so name, label and colour stay together, and
 * activityCategoryFromString searches through the same accessors. fromMap reads each field through
 * small typed readers: a missing or null value counts as absent, and a present value of the wrong
 * kind throws TypeError. Defaults then fill any gaps. toMap writes every field back in a fixed key
 * order.
 */
#include "app/models/activity_record.h"

#include <cmath>
#include <limits>
#include <string>

#include "app/core/errors/type_error.h"
#include "app/core/utils/date_format.h"

namespace volmera {

namespace {

struct CategoryInfo {
  const char* name;
  const char* label;
  uint32_t color;
};

const CategoryInfo& info(ActivityCategory category) {
  // The rows follow the enum's declaration order because the enum value indexes the table; a new
  // category needs a row at its matching place.
  static constexpr CategoryInfo kInfo[] = {
      {"systemCleaner", "System Cleaner", 0x10B981}, {"largeFiles", "Large Files", 0x6366F1},
      {"duplicates", "Duplicates", 0xA855F7},        {"uninstaller", "Uninstaller", 0xEC4899},
      {"manualRecycle", "Manual Recycle", 0xF59E0B}, {"driveScan", "Drive Scan", 0x06B6D4},
      {"other", "Other", 0x94A3B8},
  };
  return kInfo[static_cast<size_t>(category)];
}

using Json = nlohmann::ordered_json;

// The value under `key`, or none when it is missing or null.
const Json* field(const Json& map, const char* key) {
  const auto found = map.find(key);
  // Null counts as missing, so "driveLetter": null reads as nullopt, and toMap writes nullopt back
  // as null.
  if (found == map.end() || found->is_null()) return nullptr;
  return &*found;
}

[[noreturn]] void wrongType(const char* key, const Json& value, const char* expected) {
  // For example: "bytes" holds a string, not a number.
  throw TypeError(std::string("\"") + key + "\" holds a " + value.type_name() + ", not a " +
                  expected);
}

std::optional<QString> textField(const Json& map, const char* key) {
  const Json* value = field(map, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_string()) wrongType(key, *value, "string");
  return QString::fromStdString(value->get<std::string>());
}

// Integers are taken as they are; floating values are truncated toward zero.
std::optional<int64_t> integerField(const Json& map, const char* key) {
  const Json* value = field(map, key);
  if (value == nullptr) return std::nullopt;
  // nlohmann stores non-negative parsed integers as unsigned, so this branch is where values of
  // 2^63 and above are rejected rather than wrapped.
  if (value->is_number_unsigned()) {
    const auto v = value->get<uint64_t>();
    if (v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) wrongType(key, *value, "64-bit integer");
    return static_cast<int64_t>(v);
  }
  if (value->is_number_integer()) return value->get<int64_t>();
  if (value->is_number_float()) {
    // Truncation rounds toward zero: 12.9 gives 12 and -3.7 gives -3.
    const double v = std::trunc(value->get<double>());
    // The cast of a value outside the range (or of NaN) would be undefined.
    if (!(v >= -9223372036854775808.0 && v < 9223372036854775808.0)) {
      wrongType(key, *value, "64-bit integer");
    }
    return static_cast<int64_t>(v);
  }
  // Strings, booleans, arrays and objects all end here.
  wrongType(key, *value, "number");
}

std::optional<bool> boolField(const Json& map, const char* key) {
  const Json* value = field(map, key);
  if (value == nullptr) return std::nullopt;
  if (!value->is_boolean()) wrongType(key, *value, "boolean");
  return value->get<bool>();
}

ActivityBreakdownItem breakdownItemFromMap(const Json& map) {
  if (!map.is_object()) wrongType("breakdown", map, "list of objects");
  // A missing name becomes "General", and missing counts become 0.
  return {
      .categoryName = textField(map, "categoryName").value_or(QStringLiteral("General")),
      .bytes = integerField(map, "bytes").value_or(0),
      .itemCount = integerField(map, "itemCount").value_or(0),
  };
}

Json optionalText(const std::optional<QString>& text) {
  return text ? Json(text->toStdString()) : Json(nullptr);
}

}  // namespace

QString name(ActivityCategory category) { return QString::fromLatin1(info(category).name); }

QString label(ActivityCategory category) { return QString::fromLatin1(info(category).label); }

uint32_t colorRgb(ActivityCategory category) { return info(category).color; }

ActivityCategory activityCategoryFromString(const std::optional<QString>& text) {
  if (!text) return ActivityCategory::other;
  // Categories are tried in table order, each by name and then by label, so "driveScan", "Drive
  // Scan" and "DRIVESCAN" all give driveScan.
  for (ActivityCategory category : kActivityCategories) {
    if (text->compare(name(category), Qt::CaseInsensitive) == 0 ||
        text->compare(label(category), Qt::CaseInsensitive) == 0) {
      return category;
    }
  }
  return ActivityCategory::other;
}

Json ActivityRecord::toMap() const {
  Json breakdownList = Json::array();
  for (const ActivityBreakdownItem& item : breakdown) {
    breakdownList.push_back({{"categoryName", item.categoryName.toStdString()},
                             {"bytes", item.bytes},
                             {"itemCount", item.itemCount}});
  }
  // ordered_json keeps insertion order, so keys are written exactly in this order.
  return {
      {"id", id.toStdString()},
      {"type", type == ActivityType::scan ? "scan" : "cleanup"},
      {"category", name(category).toStdString()},
      {"title", title.toStdString()},
      {"description", description.toStdString()},
      {"timestamp", toIsoLocal(timestamp).toStdString()},
      {"bytesAffected", bytesAffected},
      {"itemCount", itemCount},
      {"durationMs", duration ? Json(duration->count()) : Json(nullptr)},
      {"driveLetter", optionalText(driveLetter)},
      {"breakdown", std::move(breakdownList)},
      {"isSuccess", isSuccess},
  };
}

ActivityRecord ActivityRecord::fromMap(const Json& map, const QDateTime& now) {
  if (!map.is_object()) wrongType("record", map, "object");
  ActivityRecord record;
  // Without a stored id, the current time in milliseconds since the epoch is used.
  record.id = textField(map, "id").value_or(QString::number(now.toMSecsSinceEpoch()));
  // Only the exact text "scan" gives a scan; "Scan", other text or a missing type all give
  // cleanup.
  record.type = textField(map, "type") == QStringLiteral("scan") ? ActivityType::scan
                                                                 : ActivityType::cleanup;
  record.category = activityCategoryFromString(textField(map, "category"));
  // The default title depends on the type just read, so type must be set first.
  record.title = textField(map, "title").value_or(record.type == ActivityType::scan
                                                      ? QStringLiteral("Drive Scan")
                                                      : QStringLiteral("Disk Cleanup"));
  record.description = textField(map, "description").value_or(QString());
  // A missing timestamp, or one that parseIsoLocal gives no value for, becomes `now`.
  const auto timestamp = parseIsoLocal(textField(map, "timestamp").value_or(QString()));
  record.timestamp = timestamp.value_or(now);
  record.bytesAffected = integerField(map, "bytesAffected").value_or(0);
  record.itemCount = integerField(map, "itemCount").value_or(0);
  if (auto ms = integerField(map, "durationMs")) record.duration = std::chrono::milliseconds(*ms);
  record.driveLetter = textField(map, "driveLetter");
  if (const Json* list = field(map, "breakdown")) {
    // A non-array breakdown throws here; a non-object item throws in breakdownItemFromMap, also
    // naming "breakdown".
    if (!list->is_array()) wrongType("breakdown", *list, "list");
    for (const Json& item : *list) record.breakdown.push_back(breakdownItemFromMap(item));
  }
  // A record with no stored outcome counts as successful.
  record.isSuccess = boolField(map, "isSuccess").value_or(true);
  return record;
}

}  // namespace volmera
