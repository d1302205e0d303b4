// Readers for the fields of channel maps, with the rules every `fromMap` follows:
// - a missing key, or a null value, gives the fallback;
// - a value of another kind throws TypeError;
// - an integer field takes int32, int64 or a double (truncated toward zero; a double that is not
//   finite or does not fit 64 bits throws TypeError), a double field takes any number;
// - keys a reader does not ask for are ignored.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QString>

#include "app/core/errors/type_error.h"
#include "engine/encodable_value.h"

namespace volmera {

std::string readString(const engine::EncodableMap& map, std::string_view key,
                       const std::string& fallback = {});
// The same text as a QString (from UTF-8), for models that keep display text.
QString readText(const engine::EncodableMap& map, std::string_view key, const QString& fallback = {});
int64_t readInt(const engine::EncodableMap& map, std::string_view key, int64_t fallback = 0);
double readDouble(const engine::EncodableMap& map, std::string_view key, double fallback = 0.0);
bool readBool(const engine::EncodableMap& map, std::string_view key, bool fallback = false);
// The map or list under `key`; empty when missing or null.
engine::EncodableMap readMap(const engine::EncodableMap& map, std::string_view key);
engine::EncodableList readList(const engine::EncodableMap& map, std::string_view key);

// A value that must be a map or a list (a reply, a list element); anything else throws TypeError.
const engine::EncodableMap& asMap(const engine::EncodableValue& value);
const engine::EncodableList& asList(const engine::EncodableValue& value);
// Any number as an integer (double truncated) or as a double; anything else throws TypeError.
int64_t asInt(const engine::EncodableValue& value);
double asDouble(const engine::EncodableValue& value);

}  // namespace volmera
