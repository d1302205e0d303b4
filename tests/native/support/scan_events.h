// Collects a scan worker's events as they arrive on its thread, and reads them back.
#pragma once

#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

namespace volmera_test {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Expects `value` to hold a map: the result of As is dereferenced without a check.
inline const EncodableMap& AsMap(const EncodableValue& value) { return *value.As<EncodableMap>(); }

inline std::string Text(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = map.Find(key);
  return value && value->As<std::string>() ? *value->As<std::string>() : "<none>";
}

// Answers -1 when the key is absent or holds no int64_t.
inline int64_t Number(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = map.Find(key);
  return value && value->As<int64_t>() ? *value->As<int64_t>() : -1;
}

// False when the key is absent, holds no bool, or holds false.
inline bool Flag(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = map.Find(key);
  return value && value->As<bool>() && *value->As<bool>();
}

inline std::string Type(const EncodableValue& event) { return Text(AsMap(event), "type"); }

inline bool IsClosing(const std::string& type) {
  return type == "completed" || type == "cancelled" || type == "error";
}

class EventLog {
 public:
  // Called on the worker's thread; waiters on other threads read events_ only under the same
  // mutex.
  void Add(const EncodableValue& event) {
    std::lock_guard lock(mutex_);
    events_.push_back(event);
    // Wakes every waiter, since each waits for a different condition over the same list.
    changed_.notify_all();
  }

  // Waits until `count` runs have ended; false after a generous bound.
  bool WaitForRuns(size_t count) {
    std::unique_lock lock(mutex_);
    // The predicate runs under the lock, so it may read events_ directly.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] { return ClosingCount() >= count; });
  }
  bool WaitForType(const std::string& type) {
    std::unique_lock lock(mutex_);
    // Matches events that arrived before the call as well as after it.
    return changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      for (const EncodableValue& event : events_) {
        if (Type(event) == type) return true;
      }
      return false;
    });
  }

  // The next event of `type` after the first `seen` events, moving `seen` past it; nullopt
  // after a generous bound.
  std::optional<EncodableMap> WaitForNext(const std::string& type, size_t& seen) {
    std::unique_lock lock(mutex_);
    std::optional<EncodableMap> found;
    changed_.wait_for(lock, std::chrono::seconds(30), [&] {
      // Scans only the new events, and after a match the ++seen still runs, moving past it.
      // Example: events batch, progress, batch with seen 0 give index 0 and seen 1; the next call
      // gives index 2 and seen 3.
      for (; seen < events_.size() && !found; ++seen) {
        if (Type(events_[seen]) == type) found = AsMap(events_[seen]);
      }
      return found.has_value();
    });
    return found;
  }

  std::vector<EncodableValue> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }

  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    // Events() hands back a copy, so types are read without the lock held.
    for (const EncodableValue& event : Events()) types.push_back(Type(event));
    return types;
  }

  // Every entry of every batch, in stream order.
  std::vector<EncodableMap> Entries() const {
    std::vector<EncodableMap> entries;
    for (const EncodableValue& event : Events()) {
      if (Type(event) != "batch") continue;
      // Expects every batch to carry an "entries" list.
      for (const EncodableValue& entry : *AsMap(event).Find("entries")->As<EncodableList>()) {
        entries.push_back(AsMap(entry));
      }
    }
    return entries;
  }

  // Needs at least one event.
  EncodableMap Last() const { return AsMap(Events().back()); }

 private:
  size_t ClosingCount() const {
    size_t count = 0;
    // Each closing event adds one, as the bool converts to 0 or 1.
    for (const EncodableValue& event : events_) count += IsClosing(Type(event));
    return count;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<EncodableValue> events_;
};

}  // namespace volmera_test
