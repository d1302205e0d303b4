/*
 * Exercises three schedulers. ManualScheduler runs posts and timers only when a test calls
 * runPending or advance on its virtual clock. QtScheduler runs them from the Qt event loop.
 * WorkerSequence runs posts on a thread made by the factory it is given. A TimerHandle ties a
 * timer's life to the handle, so cancelling, reassigning or discarding the handle stops its timer.
 * The Qt tests turn the event loop with spinUntil, bounded by kPatienceMs, instead of blocking.
 */
#include "app/core/state/scheduler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "app/core/logging/logger.h"
#include "app/core/state/worker_sequence.h"
#include "tests/support/patience.h"

namespace volmera {
namespace {

using std::chrono::milliseconds;

TEST(ManualScheduler, PostedTasksRunInOrderOnlyWhenAsked) {
  ManualScheduler manual;
  std::vector<int> ran;
  manual.post([&] {
    ran.push_back(1);
    manual.post([&] { ran.push_back(3); });  // posted while running: after everything before it
  });
  manual.post([&] { ran.push_back(2); });
  EXPECT_TRUE(ran.empty());
  // runPending goes on until the queue is empty, so the task posted from inside task 1 runs in the
  // same call and the count is 3.
  EXPECT_EQ(manual.runPending(), 3);
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
  EXPECT_FALSE(manual.hasPending());
}

TEST(ManualScheduler, TimersFireInDueOrderWithTiesInCreationOrder) {
  ManualScheduler manual;
  std::vector<std::string> ran;
  auto late = manual.oneShot(milliseconds(350), [&] { ran.push_back("350"); });
  auto first = manual.oneShot(milliseconds(250), [&] { ran.push_back("250a"); });
  auto tie = manual.oneShot(milliseconds(250), [&] { ran.push_back("250b"); });
  // Ticks at every 100 ms of virtual time and records the clock reading at each tick.
  auto periodic = manual.periodic(milliseconds(100), [&] {
    ran.push_back("tick@" + std::to_string(manual.now().count()));
  });

  // After 249 ms only the ticks due at 100 and 200 have fired, and the 250 ms timers still wait.
  manual.advance(milliseconds(249));
  EXPECT_EQ(ran, (std::vector<std::string>{"tick@100", "tick@200"}));
  // Advancing to 400 fires the two 250 ms one-shots in creation order, then the 300 tick, the 350
  // one-shot and the 400 tick.
  manual.advance(milliseconds(151));
  EXPECT_EQ(ran, (std::vector<std::string>{"tick@100", "tick@200", "250a", "250b", "tick@300", "350",
                                           "tick@400"}));
  EXPECT_EQ(manual.now(), milliseconds(400));
  EXPECT_FALSE(late.active());  // fired
  EXPECT_TRUE(periodic.active());
  // Only the periodic timer is left, because the three one-shots ended after firing.
  EXPECT_EQ(manual.activeTimers(), 1);
}

TEST(ManualScheduler, WorkPostedByATimerRunsBeforeTheNextTimer) {
  ManualScheduler manual;
  std::vector<std::string> ran;
  // Timer a posts work at 10 ms, and advance runs that posted work before it moves on to b at 20
  // ms.
  auto a = manual.oneShot(milliseconds(10), [&] { manual.post([&] { ran.push_back("posted by a"); }); });
  auto b = manual.oneShot(milliseconds(20), [&] { ran.push_back("b"); });
  manual.advance(milliseconds(20));
  EXPECT_EQ(ran, (std::vector<std::string>{"posted by a", "b"}));
}

TEST(ManualScheduler, CancelledOrDroppedTimersNeverFire) {
  ManualScheduler manual;
  int cancelled = 0, dropped = 0, selfCancelling = 0;
  TimerHandle keep = manual.oneShot(milliseconds(5), [&] { ++cancelled; });
  keep.cancel();
  // The returned TimerHandle is a temporary destroyed at the end of this statement, which ends the
  // timer.
  manual.oneShot(milliseconds(5), [&] { ++dropped; });  // handle discarded at once
  TimerHandle periodic;
  // Cancels itself inside its second tick at 20 ms, so no further tick comes during the 100 ms
  // advance.
  periodic = manual.periodic(milliseconds(10), [&] {
    if (++selfCancelling == 2) periodic.cancel();
  });
  manual.advance(milliseconds(100));
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(dropped, 0);
  EXPECT_EQ(selfCancelling, 2);
  EXPECT_EQ(manual.activeTimers(), 0);
}

TEST(ManualScheduler, ReassigningAHandleRestartsTheTimer) {
  // The debounce pattern: every keystroke replaces the pending timer.
  ManualScheduler manual;
  int fired = 0;
  TimerHandle debounce;
  for (int key = 0; key < 3; ++key) {
    // Each assignment drops the previous handle and with it that timer. The last timer is made at
    // 600 ms and is due at 950 ms, so at 900 nothing has fired, and the extra 50 ms fires it once.
    debounce = manual.oneShot(milliseconds(350), [&] { ++fired; });
    manual.advance(milliseconds(300));
  }
  EXPECT_EQ(fired, 0);
  manual.advance(milliseconds(50));
  EXPECT_EQ(fired, 1);
}

TEST(ManualScheduler, ExceptionsReachTheTestAndLaterTasksStillRun) {
  ManualScheduler manual;
  std::vector<int> ran;
  manual.post([] { throw std::runtime_error("boom"); });
  manual.post([&] { ran.push_back(2); });
  // The exception leaves runPending and the failing task is gone. The second task stays queued, so
  // the next call runs just that one.
  EXPECT_THROW(manual.runPending(), std::runtime_error);
  EXPECT_EQ(manual.runPending(), 1);
  EXPECT_EQ(ran, (std::vector<int>{2}));
}

TEST(ManualScheduler, UninstallsItselfWhenDestroyed) {
  Scheduler* before = nullptr;
  {
    ManualScheduler manual;
    before = setScheduler(&manual);
    EXPECT_EQ(&scheduler(), &manual);
  }
  // Once the installed ManualScheduler is destroyed, the process scheduler is a QtScheduler again.
  // The earlier scheduler is then put back by hand.
  EXPECT_NE(dynamic_cast<QtScheduler*>(&scheduler()), nullptr);
  setScheduler(before);
}

// Runs the Qt event loop until `done` or a generous limit; the limit only stops a broken test.
template <typename Done>
void spinUntil(Done done) {
  QElapsedTimer elapsed;
  elapsed.start();
  // Each processEvents turn is limited to 10 ms, so done is checked often.
  while (!done() && elapsed.elapsed() < volmera_test::kPatienceMs) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
}

TEST(QtScheduler, RunsPostsAndTimersFromTheEventLoop) {
  QtScheduler qt;
  std::vector<std::string> ran;
  qt.post([&] { ran.push_back("post 1"); });
  qt.post([&] { ran.push_back("post 2"); });
  EXPECT_TRUE(ran.empty());  // never inline
  TimerHandle cancelled = qt.oneShot(milliseconds(1), [&] { ran.push_back("cancelled"); });
  cancelled.cancel();
  int ticks = 0;
  TimerHandle periodic;
  periodic = qt.periodic(milliseconds(1), [&] {
    if (++ticks == 3) periodic.cancel();  // cancelling inside its own tick is safe
  });
  TimerHandle once = qt.oneShot(milliseconds(5), [&] { ran.push_back("timer"); });
  // Waits until the third tick and the one-shot have both happened. A handle reads inactive once
  // its one-shot has fired.
  spinUntil([&] { return ticks >= 3 && !once.active(); });
  // Let a broken cancel show itself.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(ran, (std::vector<std::string>{"post 1", "post 2", "timer"}));
  EXPECT_EQ(ticks, 3);
}

TEST(QtScheduler, AnEscapingExceptionIsLoggedNotThrownIntoTheLoop) {
  QtScheduler qt;
  std::vector<LogRecord> records;
  // Collects log records for as long as this Subscription lives.
  Subscription logged = Logger::onRecord([&](const LogRecord& record) { records.push_back(record); });
  bool after = false;
  qt.post([] { throw std::runtime_error("task failed"); });
  qt.post([&] { after = true; });
  // Waiting for the second post shows that the loop went on after the first post threw.
  spinUntil([&] { return after; });
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].level, LogLevel::severe);
  EXPECT_EQ(records[0].error, "task failed");
}

TEST(QtScheduler, DestroyingTheSchedulerEndsItsTimers) {
  int fired = 0;
  TimerHandle outlives;
  {
    QtScheduler qt;
    outlives = qt.oneShot(milliseconds(1), [&] { ++fired; });
  }
  // Destroying the scheduler ends the timer, so the handle reads inactive and the event loop fires
  // nothing.
  EXPECT_FALSE(outlives.active());
  QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  EXPECT_EQ(fired, 0);
  outlives.cancel();  // harmless after its scheduler is gone
}

// A thread that could not be made leaves no sequence that never runs: the post that needed it
// fails, and the next one makes it.
TEST(WorkerSequence, AThreadThatCannotBeMadeIsMadeAtTheNextPost) {
  int threadsAsked = 0;
  // The thread factory throws on its first call only, as std::thread may when the system cannot
  // make a thread.
  WorkerSequence sequence([&](std::function<void()> body) {
    if (++threadsAsked == 1) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread(std::move(body)).detach();
  });
  std::atomic<bool> firstRan{false};
  std::atomic<bool> secondRan{false};
  EXPECT_THROW(sequence.post([&] { firstRan = true; }), std::system_error);
  sequence.post([&] { secondRan = true; });
  // Polls every millisecond until the second task has run on the detached thread or the patience
  // limit passes.
  QElapsedTimer waited;
  waited.start();
  while (!secondRan && waited.elapsed() < volmera_test::kPatienceMs) std::this_thread::sleep_for(milliseconds(1));
  EXPECT_TRUE(secondRan);
  EXPECT_FALSE(firstRan) << "a task that could not be posted is dropped";
  // There are two factory calls: the one that failed and the one made for the second post.
  EXPECT_EQ(threadsAsked, 2);
}

}  // namespace
}  // namespace volmera
