/*
 * Runs SystemMonitorNotifier against the ManualChannel and manual scheduler from LogicTest and
 * checks its poll loop. On start it makes one getSystemMetrics call, and it starts the period
 * timer only after an answer. Its histories have a fixed length and shift by one value per sample.
 * The tests also cover what pausing, interval changes, failures and disposal do. Each test follows
 * the same order: start() builds the notifier and runs queued tasks, answer() replies to the
 * newest call and runs tasks again, and scheduler.advance() moves the clock so ticks fire. The
 * last test goes through ProviderScope and the shared NativeBridgeService instance instead.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/core/state/provider_scope.h"
#include "app/features/monitor/system_monitor_provider.h"
#include "logic_test_support.h"

namespace volmera {
namespace {

using engine::EncodableMap;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The total is 100 bytes, so usedRam is also the expected RAM percentage. The memory usagePercent
// of 99 shows that the host's own figure is ignored.
EncodableMap sample(double cpu, int64_t usedRam, int64_t download = 0, int64_t upload = 0) {
  return {{"cpu", EncodableMap{{"usagePercent", cpu}}},
          {"memory", EncodableMap{{"totalPhysicalBytes", int64_t{100}}, {"usedPhysicalBytes", usedRam},
                                  {"usagePercent", 99.0}}},
          {"network", EncodableMap{{"downloadSpeedBps", download}, {"uploadSpeedBps", upload}}}};
}

class SystemMonitorTest : public testing::LogicTest {
 protected:
  // Running pending tasks after construction lets any queued start-up work make the first
  // getSystemMetrics call before the test checks for it.
  std::unique_ptr<SystemMonitorNotifier> start() {
    auto monitor = std::make_unique<SystemMonitorNotifier>(bridge);
    scheduler.runPending();
    return monitor;
  }
  // Calls are counted by method name, so other calls on the channel are not counted.
  int metricsCalls() const {
    int count = 0;
    for (const auto& call : calls()) count += call->method == "getSystemMetrics";
    return count;
  }
  // Answers the newest call with `map` and lets the controller take it.
  void answer(const EncodableMap& map) {
    // pending() throws when no call was made at all, and it flags a newest call that has another
    // method or was already answered.
    pending("getSystemMetrics").succeed(map);
    // Running pending tasks lets any work that the reply queued finish, so the state already
    // reflects the answer when the test reads it.
    scheduler.runPending();
  }
  // Builds the expected history: zeros on the left and the given values on the right. For example,
  // {40, 50} gives 28 zeros followed by 40 and 50. It also checks the history's length.
  static std::vector<double> tail(const MetricHistory& history, std::vector<double> last) {
    std::vector<double> expected(SystemMonitorState::kHistoryLength - last.size(), 0.0);
    expected.insert(expected.end(), last.begin(), last.end());
    EXPECT_EQ(history->size(), SystemMonitorState::kHistoryLength);
    return expected;
  }
};

TEST_F(SystemMonitorTest, StartsFromZerosThenAppendsEachSampleAndPollsOnEveryPeriod) {
  auto monitor = start();
  const SystemMonitorState& first = monitor->state();
  EXPECT_EQ(*first.cpuHistory, std::vector<double>(30, 0.0));
  EXPECT_EQ(first.current, SystemMetrics::empty());
  EXPECT_EQ(first.refreshInterval, seconds(1));
  // Only the start-up call has been made so far.
  EXPECT_EQ(metricsCalls(), 1);
  EXPECT_EQ(scheduler.activeTimers(), 0);  // the period starts once the first answer is in

  answer(sample(40, 25, 2000, 300));
  const SystemMonitorState& s = monitor->state();
  EXPECT_EQ(*s.cpuHistory, tail(s.cpuHistory, {40}));
  EXPECT_EQ(*s.ramHistory, tail(s.ramHistory, {25}));  // from the sizes, not the host's 99
  EXPECT_EQ(*s.downloadSpeedHistory, tail(s.downloadSpeedHistory, {2000}));
  EXPECT_EQ(*s.uploadSpeedHistory, tail(s.uploadSpeedHistory, {300}));
  EXPECT_EQ(s.current.cpu.usagePercent, 40);

  // The one-second period counts from the first answer, so 999 ms is not enough and the next 1 ms
  // fires the tick.
  scheduler.advance(milliseconds(999));
  EXPECT_EQ(metricsCalls(), 1);
  scheduler.advance(milliseconds(1));
  EXPECT_EQ(metricsCalls(), 2);
  answer(sample(50, 30));
  EXPECT_EQ(*monitor->state().cpuHistory, tail(monitor->state().cpuHistory, {40, 50}));

  // Thirty-one samples later the oldest values have gone, and the length never changes.
  for (int i = 0; i < 31; ++i) {
    scheduler.advance(seconds(1));
    answer(sample(i, i));
  }
  EXPECT_EQ(monitor->state().cpuHistory->front(), 1);
  EXPECT_EQ(monitor->state().cpuHistory->back(), 30);
  EXPECT_EQ(monitor->state().cpuHistory->size(), 30u);
}

// Each good sample installs new history lists, and a rejected sample keeps the same list objects,
// which MetricHistory equality compares here.
TEST_F(SystemMonitorTest, EachSampleMakesNewListsAndAFailedOneKeepsTheOldOnes) {
  auto monitor = start();
  answer(sample(10, 10));
  const MetricHistory before = monitor->state().cpuHistory;
  const SystemMetrics current = monitor->state().current;

  // The empty map and the mistyped map are both rejected without touching the state, even though
  // fromMap alone turns an empty map into defaults.
  const EncodableMap unusable[] = {{}, {{"cpu", EncodableMap{{"usagePercent", "busy"}}}}};
  for (const EncodableMap& map : unusable) {
    scheduler.advance(seconds(1));
    answer(map);
    EXPECT_EQ(monitor->state().cpuHistory, before);  // the same list object
    EXPECT_EQ(monitor->state().current, current);
  }
  scheduler.advance(seconds(1));
  // A channel error reply is the third kind of failure checked.
  pending("getSystemMetrics").fail();
  scheduler.runPending();
  EXPECT_EQ(monitor->state().cpuHistory, before);

  // Polling goes on after every kind of failure.
  scheduler.advance(seconds(1));
  answer(sample(20, 10));
  EXPECT_NE(monitor->state().cpuHistory, before);
  EXPECT_EQ(monitor->state().cpuHistory->back(), 20);
}

// While a call is waiting, ticks, fetchMetrics and a pause followed by a resume add no further
// call. After the answer, the period starts again from that answer.
TEST_F(SystemMonitorTest, ATickResumeOrRefreshWhileAPollWaitsAddsNoCall) {
  auto monitor = start();
  answer(sample(10, 10));
  scheduler.advance(seconds(1));
  ASSERT_EQ(metricsCalls(), 2);

  scheduler.advance(seconds(3));  // ticks fall while the poll waits: dropped, not queued
  monitor->fetchMetrics();
  monitor->togglePause();
  monitor->togglePause();
  scheduler.runPending();
  EXPECT_EQ(metricsCalls(), 2);

  answer(sample(20, 10));
  EXPECT_EQ(monitor->state().cpuHistory->back(), 20);
  scheduler.advance(seconds(1));
  EXPECT_EQ(metricsCalls(), 3);
}

// Pausing while the first poll waits still publishes that poll's answer, but no period timer
// starts afterwards.
TEST_F(SystemMonitorTest, PausingDuringTheFirstPollPublishesItsAnswerAndStartsNoTimer) {
  auto monitor = start();
  monitor->togglePause();
  EXPECT_TRUE(monitor->state().isPaused);
  answer(sample(33, 10));
  EXPECT_EQ(monitor->state().cpuHistory->back(), 33);
  scheduler.advance(seconds(10));
  EXPECT_EQ(scheduler.activeTimers(), 0);
  EXPECT_EQ(metricsCalls(), 1);
}

// 600 ms into the period, setting the same 1 s interval restarts the count. Another 600 ms is then
// too little, and 400 ms more completes the full second.
TEST_F(SystemMonitorTest, IntervalChangesRestartThePeriodAndWaitForTheResumeWhilePaused) {
  auto monitor = start();
  answer(sample(1, 1));

  scheduler.advance(milliseconds(600));
  monitor->setRefreshInterval(seconds(1));  // the same interval still restarts the period
  scheduler.advance(milliseconds(600));
  EXPECT_EQ(metricsCalls(), 1);
  scheduler.advance(milliseconds(400));
  EXPECT_EQ(metricsCalls(), 2);
  answer(sample(2, 1));
  // Once the answer is in, exactly one period timer runs.
  EXPECT_EQ(scheduler.activeTimers(), 1);

  monitor->togglePause();
  // Pausing cancels the running timer.
  EXPECT_EQ(scheduler.activeTimers(), 0);
  // While paused, the new interval is stored but no timer starts, even across 20 seconds.
  monitor->setRefreshInterval(seconds(5));
  EXPECT_EQ(monitor->state().refreshInterval, seconds(5));
  scheduler.advance(seconds(20));
  EXPECT_EQ(scheduler.activeTimers(), 0);
  EXPECT_EQ(metricsCalls(), 2);

  monitor->togglePause();  // resuming polls at once and ticks on the new period
  EXPECT_EQ(metricsCalls(), 3);
  answer(sample(3, 1));
  // The new period is 5 s, so 4999 ms is one millisecond short.
  scheduler.advance(milliseconds(4999));
  EXPECT_EQ(metricsCalls(), 3);
  scheduler.advance(milliseconds(1));
  EXPECT_EQ(metricsCalls(), 4);
}

// Both cases dispose of the notifier and then destroy it while a call is outstanding. The late
// answer, the ticks and the listener must then see nothing.
TEST_F(SystemMonitorTest, NothingRunsOrPublishesAfterDisposal) {
  struct Leaving {
    const char* when;
    bool firstAnswered;
  } cases[] = {{"before the first answer", false}, {"while a later poll waits", true}};
  for (const Leaving& c : cases) {
    SCOPED_TRACE(c.when);
    auto monitor = start();
    if (c.firstAnswered) {
      answer(sample(5, 5));
      scheduler.advance(seconds(1));
    }
    int published = 0;
    // The subscription is held across dispose() and reset(), so any publish would be counted.
    Subscription watch = monitor->listen([&](const SystemMonitorState&) { ++published; });
    const int callsBefore = metricsCalls();
    monitor->dispose();
    monitor.reset();  // the controller is gone when its late answer arrives

    // The answer arrives after the notifier is gone, so its reply callback must neither publish
    // nor start a timer.
    answer(sample(99, 99));
    scheduler.advance(seconds(30));
    EXPECT_EQ(published, 0);
    EXPECT_EQ(scheduler.activeTimers(), 0);
    EXPECT_EQ(metricsCalls(), callsBefore);
  }
}

// ProviderScope keeps the notifier alive only while a watch subscription exists. After the
// subscription ends, the provider and its timer are gone. Watching again builds a fresh notifier
// with zeroed histories and the 1 s interval, so the 5 s set earlier is not kept.
TEST_F(SystemMonitorTest, TheProviderLivesWhileWatchedAndStartsAfreshOnEachVisit) {
  // The provider uses NativeBridgeService::instance() rather than the fixture's bridge. Pointing
  // the instance at a channel that shares calls_ lets calls() and pending() see its calls; the
  // channel is cleared again at the end.
  NativeBridgeService::instance().setChannel(std::make_unique<testing::ManualChannel>(calls_));
  ProviderScope scope;
  testing::ManualChannel::Call* firstCall = nullptr;
  {
    Subscription screen = scope.watch(systemMonitorProvider, [](const SystemMonitorState&) {});
    firstCall = calls().back().get();
    answer(sample(70, 10));
    scope.read(systemMonitorProvider)->setRefreshInterval(seconds(5));
    EXPECT_EQ(scope.read(systemMonitorProvider)->state().cpuHistory->back(), 70);
  }
  // Pending tasks run first, so any queued teardown has happened before the checks.
  scheduler.runPending();
  EXPECT_FALSE(scope.exists(systemMonitorProvider));
  EXPECT_EQ(scheduler.activeTimers(), 0);

  Subscription again = scope.watch(systemMonitorProvider, [](const SystemMonitorState&) {});
  // A new call object shows that the second visit started its own poll.
  EXPECT_NE(calls().back().get(), firstCall);
  const SystemMonitorState& fresh = scope.read(systemMonitorProvider)->state();
  EXPECT_EQ(*fresh.cpuHistory, std::vector<double>(30, 0.0));
  EXPECT_EQ(fresh.refreshInterval, seconds(1));
  NativeBridgeService::instance().setChannel(nullptr);
}

}  // namespace
}  // namespace volmera
