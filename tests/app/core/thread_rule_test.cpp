// The thread rules the headers state, checked in debug builds: a UI-thread-only call from another
// thread stops the program, naming the call.
#include <gtest/gtest.h>

#include <thread>

#include "app/core/state/state_notifier.h"
#include "engine/sequence_checker.h"

namespace volmera {
namespace {

#ifdef NDEBUG
// Release builds carry no thread checks, so each test skips itself instead of failing.
#define SKIP_WITHOUT_THREAD_RULES() GTEST_SKIP() << "thread rules are checked in debug builds only"
#else
#define SKIP_WITHOUT_THREAD_RULES() static_cast<void>(0)
#endif

// Asks the checker from a new thread and returns the answer after the join.
bool calledOnValidSequenceFromAnotherThread(const engine::SequenceChecker& checker) {
  bool valid = false;
  std::thread other([&] { valid = checker.calledOnValidSequence(); });
  other.join();
  return valid;
}

TEST(ThreadRuleDeathTest, SettingAStateFromAnotherThreadStopsTheProgram) {
  SKIP_WITHOUT_THREAD_RULES();
  // The threadsafe style runs the death statement in a freshly executed child instead of a plain
  // fork, which suits code that starts threads.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StateNotifier<int> notifier(0);
  notifier.setState(1);
  EXPECT_DEATH(
      {
        std::thread other([&] { notifier.setState(2); });
        other.join();
      },
      "setState.* was called on a thread other than the one its object is used on");
  // Only the child process died; here the state keeps the value set on the owning thread.
  EXPECT_EQ(notifier.state(), 1);
}

TEST(ThreadRuleDeathTest, ListeningFromAnotherThreadStopsTheProgram) {
  SKIP_WITHOUT_THREAD_RULES();
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  StateNotifier<int> notifier(0);
  notifier.setState(1);
  EXPECT_DEATH(
      {
        std::thread other([&] { auto subscription = notifier.listen([](const int&) {}); });
        other.join();
      },
      "listen.* was called on a thread other than");
}

TEST(SequenceCheckerTest, BindsToTheFirstThreadThatUsesIt) {
  SKIP_WITHOUT_THREAD_RULES();
  engine::SequenceChecker checker;
  // The first call binds the checker to this thread. Later calls from here pass, and a call from
  // another thread fails.
  EXPECT_TRUE(checker.calledOnValidSequence());
  EXPECT_TRUE(checker.calledOnValidSequence());
  EXPECT_FALSE(calledOnValidSequenceFromAnotherThread(checker));

  // Unused until then, it binds to the other thread instead.
  engine::SequenceChecker handedOver;
  EXPECT_TRUE(calledOnValidSequenceFromAnotherThread(handedOver));
  EXPECT_FALSE(handedOver.calledOnValidSequence());
}

TEST(SequenceCheckerTest, DetachedOrCopiedItBindsAnew) {
  SKIP_WITHOUT_THREAD_RULES();
  engine::SequenceChecker checker;
  EXPECT_TRUE(checker.calledOnValidSequence());

  // A copy starts unbound, so another thread may claim it.
  const engine::SequenceChecker copy = checker;
  EXPECT_TRUE(calledOnValidSequenceFromAnotherThread(copy));

  // detachFromSequence unbinds it: the other thread then claims it, and this thread is refused
  // afterwards.
  checker.detachFromSequence();
  EXPECT_TRUE(calledOnValidSequenceFromAnotherThread(checker));
  EXPECT_FALSE(checker.calledOnValidSequence());
}

}  // namespace
}  // namespace volmera
