/*
 * Holds the process-wide set of keys whose bounded call is running: ClaimKey waits until its key
 * leaves the set or the deadline passes, then adds it; ReleaseKey removes it and wakes the
 * waiters.
 */
#include "native/platform/bounded_calls.h"

#include <set>

namespace volmera_host::platform::bounded_calls_detail {
namespace {

struct Record {
  std::mutex mutex;
  std::condition_variable released;
  std::set<std::string> underWay;
};

// Never destroyed: a helper left behind may release its key while the process exits.
Record& TheRecord() {
  static Record* const record = new Record;
  return *record;
}

}  // namespace

bool ClaimKey(const std::string& key, std::chrono::steady_clock::time_point deadline) {
  Record& record = TheRecord();
  std::unique_lock lock(record.mutex);
  if (!record.released.wait_until(lock, deadline, [&] { return !record.underWay.contains(key); })) {
    return false;
  }
  record.underWay.insert(key);
  return true;
}

void ReleaseKey(const std::string& key) {
  Record& record = TheRecord();
  {
    std::lock_guard lock(record.mutex);
    record.underWay.erase(key);
  }
  // Every waiter is woken because each waits for its own key, and one woken alone might be waiting
  // for another.
  record.released.notify_all();
}

}  // namespace volmera_host::platform::bounded_calls_detail
