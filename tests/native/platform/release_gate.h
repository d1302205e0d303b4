// Holds whoever calls Pass until the test opens it: a stand-in for a drive that does not
// answer. Shared (by shared_ptr) with the threads that may still be held when a test ends;
// the test opens it before it goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "tests/support/patience.h"

namespace volmera_test {

// The bound to give calls that run beside one held at a gate: long enough that every call that
// does not hang answers within it on a loaded machine, so only the held one comes back empty.
// Each such run costs the whole bound.
inline constexpr std::chrono::milliseconds kBoundBesideAHeldCall{2000};

class ReleaseGate {
 public:
  void Pass() {
    std::unique_lock lock(mutex_);
    ++arrivals_;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // How many callers have come to the gate so far.
  int arrivals() const {
    std::lock_guard lock(mutex_);
    return arrivals_;
  }
  // Waits until `count` callers have come; false when they still have not after kPatience.
  bool WaitForArrivals(int count) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kPatience, [&] { return arrivals_ >= count; });
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  int arrivals_ = 0;
  bool open_ = false;
};

}  // namespace volmera_test
