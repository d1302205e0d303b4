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

#ifndef NDEBUG
#include <atomic>
#include <thread>
#endif

namespace engine {

// Where a check was made, filled in by the compiler at the call (as std::source_location, which
// clang 14 cannot give with the standard library of GCC 12).
struct CallSite {
  static constexpr CallSite current(const char* file = __builtin_FILE(), int line = __builtin_LINE(),
                                    const char* function = __builtin_FUNCTION()) {
    return {file, line, function};
  }
  const char* file;
  int line;
  const char* function;
};

#ifndef NDEBUG

class SequenceChecker {
 public:
  SequenceChecker() = default;
  SequenceChecker(const SequenceChecker&) noexcept {}
  SequenceChecker& operator=(const SequenceChecker&) noexcept { return *this; }

  void checkCalledOnValidSequence(CallSite where = CallSite::current()) const {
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
  [[noreturn]] static void failOnWrongSequence(const CallSite& where);

  mutable std::atomic<std::thread::id> bound_{};
};

#else

class SequenceChecker {
 public:
  void checkCalledOnValidSequence(CallSite = CallSite::current()) const {}
  void detachFromSequence() {}
  bool calledOnValidSequence() const { return true; }
};

#endif

}  // namespace engine
