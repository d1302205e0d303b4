// The codec's part-at-a-time reader over any bytes: it never reads past them, and a value the
// whole decode accepts (of the kinds the reader takes) reads as the very same value.
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string_view>

#include "engine/standard_codec.h"

namespace {

using engine::EncodableValue;

// Whether `value` holds only the kinds the reader takes: maps, lists, strings, booleans, integers.
bool ReadableKinds(const EncodableValue& value) {
  if (const auto* list = value.As<engine::EncodableList>()) {
    for (const EncodableValue& item : *list) {
      if (!ReadableKinds(item)) return false;
    }
    return true;
  }
  if (const auto* map = value.As<engine::EncodableMap>()) {
    for (const auto& [key, item] : *map) {
      if (!ReadableKinds(item)) return false;
    }
    return true;
  }
  return value.Is<std::string>() || value.Is<bool>() || value.IsInteger();
}

// The next value, tried as each kind in turn; none when it is of none of them. Stops at the
// codec's own depth.
std::optional<EncodableValue> ReadAny(engine::EncodedReader& reader, int depth) {
  if (depth > engine::kMaxNestingDepth) return std::nullopt;
  size_t count = 0;
  if (reader.ReadMapHeader(count)) {
    engine::EncodableMap map;
    for (size_t i = 0; i < count; ++i) {
      std::string_view key;
      if (!reader.ReadString(key)) return std::nullopt;
      std::optional<EncodableValue> item = ReadAny(reader, depth + 1);
      if (!item) return std::nullopt;
      map.Append(std::string(key), std::move(*item));
    }
    return EncodableValue(std::move(map));
  }
  if (reader.ReadListHeader(count)) {
    engine::EncodableList list;
    for (size_t i = 0; i < count; ++i) {
      std::optional<EncodableValue> item = ReadAny(reader, depth + 1);
      if (!item) return std::nullopt;
      list.push_back(std::move(*item));
    }
    return EncodableValue(std::move(list));
  }
  std::string_view text;
  if (reader.ReadString(text)) return EncodableValue(std::string(text));
  bool flag = false;
  if (reader.ReadBool(flag)) return EncodableValue(flag);
  int64_t number = 0;
  if (reader.ReadInteger(number)) return EncodableValue(number);
  return std::nullopt;
}

// Integers of both widths as int64, as the reader gives them.
EncodableValue Widened(const EncodableValue& value) {
  if (value.IsInteger()) return EncodableValue(value.IntegerOr(0));
  if (const auto* list = value.As<engine::EncodableList>()) {
    engine::EncodableList widened;
    for (const EncodableValue& item : *list) widened.push_back(Widened(item));
    return EncodableValue(std::move(widened));
  }
  if (const auto* map = value.As<engine::EncodableMap>()) {
    engine::EncodableMap widened;
    for (const auto& [key, item] : *map) widened.Append(key, Widened(item));
    return EncodableValue(std::move(widened));
  }
  return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const engine::ByteView bytes(data, size);
  engine::EncodedReader reader(bytes);
  const std::optional<EncodableValue> read = ReadAny(reader, 0);
  const engine::Decoded<EncodableValue> decoded = engine::DecodeValue(bytes);
  if (decoded && ReadableKinds(*decoded.value)) {
    if (!read || !reader.AtEnd()) std::abort();
    if (engine::EncodeValue(*read) != engine::EncodeValue(Widened(*decoded.value))) std::abort();
  }
  return 0;
}
