#include "app/core/utils/channel_values.h"

#include <cmath>

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Indexes follow the alternative order of EncodableValue: 2 and 3 are both integer widths, and any
// index past 6 is reported as a map.
const char* kindName(const EncodableValue& value) {
  switch (value.index()) {
    case 0: return "null";
    case 1: return "a boolean";
    case 2:
    case 3: return "an integer";
    case 4: return "a double";
    case 5: return "text";
    case 6: return "a list";
    default: return "a map";
  }
}

// ' for "key"', or nothing for a value that is not a map field.
std::string forKey(std::string_view key) {
  // The key "size" gives ` for "size"`, so a message reads `Expected a number for "size", got
  // text`.
  return key.empty() ? std::string() : " for \"" + std::string(key) + "\"";
}

// Being noreturn lets every reader end on this call without a return statement.
[[noreturn]] void wrongKind(const EncodableValue& value, const char* expected, std::string_view key) {
  throw TypeError(std::string("Expected ") + expected + forKey(key) + ", got " + kindName(value));
}

// The value under `key`, or null when it is missing or null.
const EncodableValue* present(const EncodableMap& map, std::string_view key) {
  // A key that maps to null is treated like a missing key, so both give the fallback.
  const EncodableValue* value = map.Find(key);
  return value && !value->IsNull() ? value : nullptr;
}

// Tries int32, then int64, then double; a boolean or text falls through to wrongKind.
int64_t toInt(const EncodableValue& value, std::string_view key) {
  if (const auto* small = value.As<int32_t>()) return *small;
  if (const auto* large = value.As<int64_t>()) return *large;
  if (const auto* real = value.As<double>()) {
    // Truncation goes toward zero: 2.9 gives 2 and -2.9 gives -2.
    const double truncated = std::trunc(*real);
    // -2^63 is exact as a double; 2^63 is the first value past the top. NaN fails both.
    if (truncated >= -9223372036854775808.0 && truncated < 9223372036854775808.0) {
      return static_cast<int64_t>(truncated);
    }
    // NaN, the infinities and any double of magnitude 2^63 or more end here.
    throw TypeError("A number outside the integer range" + forKey(key));
  }
  wrongKind(value, "a number", key);
}

double toDouble(const EncodableValue& value, std::string_view key) {
  if (const auto* real = value.As<double>()) return *real;
  if (const auto* small = value.As<int32_t>()) return *small;
  // An int64 above 2^53 may be rounded to the nearest double.
  if (const auto* large = value.As<int64_t>()) return static_cast<double>(*large);
  wrongKind(value, "a number", key);
}

}  // namespace

// Returns a copy, so the result outlives `map`.
std::string readString(const EncodableMap& map, std::string_view key, const std::string& fallback) {
  const EncodableValue* value = present(map, key);
  if (!value) return fallback;
  if (const auto* text = value->As<std::string>()) return *text;
  wrongKind(*value, "text", key);
}

QString readText(const EncodableMap& map, std::string_view key, const QString& fallback) {
  const EncodableValue* value = present(map, key);
  if (!value) return fallback;
  // The stored std::string is read as UTF-8.
  if (const auto* text = value->As<std::string>()) return QString::fromStdString(*text);
  wrongKind(*value, "text", key);
}

int64_t readInt(const EncodableMap& map, std::string_view key, int64_t fallback) {
  const EncodableValue* value = present(map, key);
  return value ? toInt(*value, key) : fallback;
}

double readDouble(const EncodableMap& map, std::string_view key, double fallback) {
  const EncodableValue* value = present(map, key);
  return value ? toDouble(*value, key) : fallback;
}

bool readBool(const EncodableMap& map, std::string_view key, bool fallback) {
  const EncodableValue* value = present(map, key);
  if (!value) return fallback;
  if (const auto* flag = value->As<bool>()) return *flag;
  wrongKind(*value, "a boolean", key);
}

// Returns a copy; a missing key and an empty map give the same result.
EncodableMap readMap(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = present(map, key);
  if (!value) return {};
  if (const auto* inner = value->As<EncodableMap>()) return *inner;
  wrongKind(*value, "a map", key);
}

EncodableList readList(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = present(map, key);
  if (!value) return {};
  if (const auto* inner = value->As<EncodableList>()) return *inner;
  wrongKind(*value, "a list", key);
}

// The reference points into `value` and is valid only while `value` lives.
const EncodableMap& asMap(const EncodableValue& value) {
  if (const auto* map = value.As<EncodableMap>()) return *map;
  wrongKind(value, "a map", {});
}

const EncodableList& asList(const EncodableValue& value) {
  if (const auto* list = value.As<EncodableList>()) return *list;
  wrongKind(value, "a list", {});
}

// The empty key leaves the field name out of any error message.
int64_t asInt(const EncodableValue& value) { return toInt(value, {}); }

double asDouble(const EncodableValue& value) { return toDouble(value, {}); }

}  // namespace volmera
