// The value type carried by the channels: null, booleans, 32- and 64-bit integers, doubles,
// UTF-8 strings, lists and string-keyed maps. Values are plain data: copying one copies it
// whole, and nothing in a value refers to anything outside it. A list may also be kept already
// encoded (EncodedList), which is what it reads as on the other side.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "engine/paged_bytes.h"

namespace engine {

class EncodableValue;

using EncodableList = std::vector<EncodableValue>;

// A string-keyed map that keeps its keys in insertion order. Channel maps are small (a
// handful to a few dozen keys), so a flat vector beats a tree both to build and to read, and
// building a batch of a thousand scan entries costs one allocation per entry, not one per key.
class EncodableMap {
 public:
  using Entry = std::pair<std::string, EncodableValue>;
  using Storage = std::vector<Entry>;

  EncodableMap() = default;
  EncodableMap(std::initializer_list<Entry> entries);

  // Sets `key` to `value`, replacing an existing value of that key in place.
  void Set(std::string_view key, EncodableValue value);
  // Appends without looking for an existing key: only for keys known to be new.
  void Append(std::string key, EncodableValue value);

  // The value of `key`, or null when the map has no such key.
  const EncodableValue* Find(std::string_view key) const;
  EncodableValue* Find(std::string_view key);
  bool Contains(std::string_view key) const { return Find(key) != nullptr; }

  // Defined once EncodableValue is complete: the vector's members are constexpr, and a compiler
  // may instantiate them where they are defined.
  void Reserve(size_t count);
  size_t size() const;
  bool empty() const;
  Storage::const_iterator begin() const;
  Storage::const_iterator end() const;

  // Maps are equal when they hold the same keys with equal values, whatever their order.
  friend bool operator==(const EncodableMap& a, const EncodableMap& b);

 private:
  Storage entries_;
};

// A list kept in the standard codec's form (standard_codec.h) as its items are appended: an
// answer of a hundred thousand maps takes a fraction of the room it would take as values. Its
// bytes grow in pages of their own and, encoded for the channel as a moved value, are handed
// over part by part, so the answer is never resident twice. Compares, as a value, equal to the
// list it encodes.
class EncodedList {
 public:
  void Append(const EncodableValue& item);
  // Appends the items of `other` and empties it.
  void Append(EncodedList&& other);
  // Keeps the first `count` items.
  void Truncate(size_t count);
  size_t size() const { return count_; }
  std::span<const uint8_t> items() const { return items_.bytes(); }
  // The list it holds, as values again.
  EncodableList Decode() const;
  // Appends the items' encoding to `out` and empties the list.
  void MoveItemsInto(std::vector<uint8_t>& out) {
    items_.MoveInto(out);
    count_ = 0;
  }

  friend bool operator==(const EncodedList& a, const EncodedList& b) {
    return a.count_ == b.count_ && std::ranges::equal(a.items(), b.items());
  }

 private:
  size_t count_ = 0;
  PagedBytes items_;
};

using EncodableVariant = std::variant<std::monostate, bool, int32_t, int64_t, double, std::string,
                                      EncodableList, EncodableMap, EncodedList>;

// Whether two values encode alike (standard_codec.cpp): how an encoded list compares.
bool EncodeAlike(const EncodableValue& a, const EncodableValue& b);

class EncodableValue : public EncodableVariant {
 public:
  using EncodableVariant::EncodableVariant;
  EncodableValue() = default;
  // Text literals become strings, never booleans.
  EncodableValue(const char* text) : EncodableVariant(std::string(text)) {}
  EncodableValue(std::string_view text) : EncodableVariant(std::string(text)) {}

  bool IsNull() const { return std::holds_alternative<std::monostate>(*this); }
  template <typename T>
  bool Is() const { return std::holds_alternative<T>(*this); }
  template <typename T>
  const T* As() const { return std::get_if<T>(this); }
  template <typename T>
  T* As() { return std::get_if<T>(this); }

  bool IsInteger() const { return Is<int32_t>() || Is<int64_t>(); }
  // An integer of either width, widened to 64 bits; `fallback` for any other kind.
  int64_t IntegerOr(int64_t fallback) const {
    if (auto* v = As<int32_t>()) return *v;
    if (auto* v = As<int64_t>()) return *v;
    return fallback;
  }

  friend bool operator==(const EncodableValue& a, const EncodableValue& b) {
    if (a.Is<EncodedList>() != b.Is<EncodedList>()) return EncodeAlike(a, b);
    return static_cast<const EncodableVariant&>(a) == static_cast<const EncodableVariant&>(b);
  }
};

inline EncodableMap::EncodableMap(std::initializer_list<Entry> entries) : entries_(entries) {}

inline void EncodableMap::Reserve(size_t count) { entries_.reserve(count); }
inline size_t EncodableMap::size() const { return entries_.size(); }
inline bool EncodableMap::empty() const { return entries_.empty(); }
inline EncodableMap::Storage::const_iterator EncodableMap::begin() const { return entries_.begin(); }
inline EncodableMap::Storage::const_iterator EncodableMap::end() const { return entries_.end(); }

inline void EncodableMap::Set(std::string_view key, EncodableValue value) {
  if (EncodableValue* existing = Find(key)) {
    *existing = std::move(value);
    return;
  }
  entries_.emplace_back(std::string(key), std::move(value));
}

inline void EncodableMap::Append(std::string key, EncodableValue value) {
  entries_.emplace_back(std::move(key), std::move(value));
}

inline const EncodableValue* EncodableMap::Find(std::string_view key) const {
  for (const Entry& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

inline EncodableValue* EncodableMap::Find(std::string_view key) {
  for (Entry& entry : entries_) {
    if (entry.first == key) return &entry.second;
  }
  return nullptr;
}

inline bool operator==(const EncodableMap& a, const EncodableMap& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [key, value] : a) {
    const EncodableValue* other = b.Find(key);
    if (other == nullptr || !(*other == value)) return false;
  }
  return true;
}

}  // namespace engine
