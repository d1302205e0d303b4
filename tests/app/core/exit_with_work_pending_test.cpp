// A process whose app still has work queued when it ends: a coroutine waiting on a timer, a
// periodic timer, and a waiter on an answer that only a queued task holds outlive the event
// loop, as they do when the program quits during a poll or a native call. The process must
// still end, at once and cleanly.
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "app/core/state/future.h"
#include "app/core/state/scheduler.h"
#include "tests/support/patience.h"

namespace volmera {
namespace {

using namespace std::chrono_literals;

constexpr const char* kChildVariable = "VOLMERA_EXIT_WITH_WORK_PENDING";

Future<void> waitAnHour() { co_await delay(1h); }

Future<void> waitFor(Future<void> answer) { co_await answer; }

TEST(ExitWithWorkPending, LeavesWorkQueued) {
  if (qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP() << "the process the next test starts";
  waitAnHour();
  static TimerHandle tick = scheduler().periodic(1s, [] {});
  // A call whose answer only a queued task still holds: when the application drops the task
  // unrun, the promise breaks and its waiter's resumption is posted while the application is
  // being torn down.
  Promise<void> answer;
  waitFor(answer.future());
  scheduler().post([answer] {});
}

TEST(ExitWithWorkPending, TheProcessStillEnds) {
  if (!qEnvironmentVariableIsEmpty(kChildVariable)) GTEST_SKIP();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    setenv(kChildVariable, "1", 1);
    execl("/proc/self/exe", "app_core_tests", "--gtest_filter=ExitWithWorkPending.LeavesWorkQueued", nullptr);
    _exit(127);
  }
  int status = 0;
  pid_t ended = 0;
  for (auto waited = 0ms; waited < volmera_test::kPatience && ended == 0; waited += 20ms) {
    ended = waitpid(child, &status, WNOHANG);
    if (ended == 0) std::this_thread::sleep_for(20ms);
  }
  if (ended == 0) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the process hung after its application object was gone";
  }
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace volmera
