// Holds whoever calls Pass until the test opens it: a stand-in for a drive that does not
// answer. Shared (by shared_ptr) with the threads that may still be held when a test ends;
// the test opens it before it goes.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace volmera_test {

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

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  int arrivals_ = 0;
  bool open_ = false;
};

}  // namespace volmera_test
