// The thread rule a header states ("UI thread only", "on the main thread"), checked in debug
// builds. A class that may be used from one thread keeps a SequenceChecker and calls
// checkCalledOnValidSequence() at the top of each entry point the rule covers: the first call binds
// the checker to its thread, and a later call from any other thread stops the program with a
// message naming the function that broke the rule. A task sequence that runs on one thread of its
// own (the app's background sequence) counts as that thread. In a release build the checker is an
// empty member and every call compiles to nothing.
//
// detachFromSequence() lets the next call bind it anew, for an object made on one thread and
// handed whole to another before its first use. Copies and moves start unbound: a copy is a new
// object and binds where it is first used. The checker itself may be asked from any thread.
#pragma once

#include <source_location>

#ifndef NDEBUG
#include <atomic>
#include <thread>
#endif

namespace engine {

#ifndef NDEBUG

class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) noexcept {}
  SequenceChecker& operator=(const SequenceChecker&) noexcept { return *this; }

  void checkCalledOnValidSequence(
      std::source_location where = std::source_location::current()) const {
    if (!calledOnValidSequence()) failOnWrongSequence(where);
  }
  void detachFromSequence() { bound_.store(std::thread::id{}); }

  // True on the bound thread, and on the first call (which binds it).
  bool calledOnValidSequence() const {
    std::thread::id seen{};
    const std::thread::id current = std::this_thread::get_id();
    return bound_.compare_exchange_strong(seen, current) || seen == current;
  }

 private:
  [[noreturn]] static void failOnWrongSequence(const std::source_location& where);

  mutable std::atomic<std::thread::id> bound_{};
};

#else

class SequenceChecker {
 public:
  void checkCalledOnValidSequence(std::source_location = std::source_location::current()) const {}
  void detachFromSequence() {}
  bool calledOnValidSequence() const { return true; }
};

#endif

}  // namespace engine
