/*
 * Checks ProviderScope with Named notifiers that write each creation and disposal into the shared
 * events list, so a test can compare the exact order of lifecycle steps. The fixture installs the
 * ManualScheduler and resets events and the created counter before each test, so plainProvider's
 * values start from 100 again. Providers are built on first read or watch. The tests cover
 * caching, invalidation with and without watchers, auto-dispose after the last watcher or after a
 * pending task, teardown order and a provider that reads itself.
 */
#include "app/core/state/provider_scope.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/state/state_notifier.h"
#include "manual_scheduler_fixture.h"

namespace volmera {
namespace {

// Records creations and disposals across the notifiers of one test.
std::vector<std::string> events;

// Logs "create <name>" when built and "dispose <name>" when disposed, then hands on to the base
// dispose so the notifier really ends.
class Named : public StateNotifier<int> {
 public:
  explicit Named(std::string name, int start = 0) : StateNotifier(start), name_(std::move(name)) {
    events.push_back("create " + name_);
  }
  void dispose() override {
    events.push_back("dispose " + name_);
    StateNotifier::dispose();
  }

 private:
  std::string name_;
};

// Counts plainProvider's factory runs. Each run starts at 100 times the new count, so the first
// build holds 100 and a rebuild holds 200, which tells a test which instance it sees.
int created = 0;

const Provider<Named> plainProvider{"plain", [](ProviderScope&) {
                                      return std::make_shared<Named>("plain", 100 * ++created);
                                    }};
const Provider<Named> monitorProvider{"monitor", [](ProviderScope&) { return std::make_shared<Named>("monitor"); },
                                      /*autoDispose=*/true};
// Starts at plain's state plus one. With plain first built at 100, dependent holds 101, and
// reading it creates plain first.
const Provider<Named> dependentProvider{"dependent", [](ProviderScope& scope) {
                                          return std::make_shared<Named>("dependent", scope.read(plainProvider)->state() + 1);
                                        }};
// Declared ahead so the factory below can name the provider it belongs to.
extern const Provider<Named> loopProvider;
// Its factory reads itself, and the scope must report this as an error instead of recursing.
const Provider<Named> loopProvider{"loop", [](ProviderScope& scope) {
                                     scope.read(loopProvider);
                                     return std::make_shared<Named>("loop");
                                   }};

class ProviderScopeTest : public ManualSchedulerTest {
 protected:
  // events and created are globals shared by every test, so each test starts from empty and from
  // zero.
  ProviderScopeTest() {
    events.clear();
    created = 0;
  }
};

TEST_F(ProviderScopeTest, CreatesLazilyOnceAndLetsFactoriesReadOthers) {
  ProviderScope scope;
  EXPECT_FALSE(scope.exists(plainProvider));
  EXPECT_TRUE(events.empty());
  auto dependent = scope.read(dependentProvider);
  EXPECT_EQ(dependent->state(), 101);
  // A second read returns the same shared pointer, so the factory ran only once.
  EXPECT_EQ(scope.read(plainProvider), scope.read(plainProvider));
  EXPECT_EQ(events, (std::vector<std::string>{"create plain", "create dependent"}));
}

TEST_F(ProviderScopeTest, InvalidateRecreatesForWatchersAndDisposesTheOld) {
  ProviderScope scope;
  std::vector<int> seen;
  // With a watcher present, invalidate rebuilds at once and hands the new state to the watcher.
  Subscription watch = scope.watch(plainProvider, [&](const int& s) { seen.push_back(s); });
  auto old = scope.read(plainProvider);
  old->setState(150);
  scope.invalidate(plainProvider);
  auto fresh = scope.read(plainProvider);
  EXPECT_NE(old, fresh);
  EXPECT_FALSE(old->mounted());  // still a valid object for whoever held it, but disposed
  old->setState(999);            // a late continuation of the old one reaches nobody
  fresh->setState(250);
  // 150 comes from the old instance, 200 from the rebuild (the second factory run), and 250 from
  // the fresh one. The 999 sent to the disposed old instance is absent.
  EXPECT_EQ(seen, (std::vector<int>{150, 200, 250}));
  EXPECT_EQ(events, (std::vector<std::string>{"create plain", "dispose plain", "create plain"}));
}

TEST_F(ProviderScopeTest, InvalidateWithoutWatchersWaitsForTheNextRead) {
  ProviderScope scope;
  scope.read(plainProvider);
  scope.invalidate(plainProvider);
  EXPECT_FALSE(scope.exists(plainProvider));
  // The rebuild waits for this read, and as the second factory run it yields 200.
  EXPECT_EQ(scope.read(plainProvider)->state(), 200);
  scope.invalidate(monitorProvider);  // never created: nothing happens
}

TEST_F(ProviderScopeTest, AutoDisposeEndsWithTheLastWatcher) {
  ProviderScope scope;
  // monitorProvider is autoDispose, so it lives only as long as some watcher does.
  Subscription first = scope.watch(monitorProvider, [](const int&) {});
  Subscription second = scope.watch(monitorProvider, [](const int&) {});
  first.cancel();
  EXPECT_TRUE(scope.exists(monitorProvider));
  second.cancel();
  EXPECT_FALSE(scope.exists(monitorProvider));
  Subscription again = scope.watch(monitorProvider, [](const int&) {});  // a new visit starts afresh
  EXPECT_EQ(events, (std::vector<std::string>{"create monitor", "dispose monitor", "create monitor"}));
}

TEST_F(ProviderScopeTest, AnUnwatchedAutoDisposeReadIsDroppedAfterTheTask) {
  ProviderScope scope;
  auto monitor = scope.read(monitorProvider);
  EXPECT_TRUE(scope.exists(monitorProvider));
  // Nothing watches it, so once the pending task runs the scope drops and disposes it. The
  // caller's pointer stays valid but is unmounted.
  manual.runPending();
  EXPECT_FALSE(scope.exists(monitorProvider));
  EXPECT_FALSE(monitor->mounted());
}

TEST_F(ProviderScopeTest, AWatcherEndedByAnotherDuringInvalidateIsNotCalled) {
  ProviderScope scope;
  int secondCalls = 0;
  Subscription second;
  // The first watcher cancels the second from inside its own callback, so invalidate must recheck
  // each watcher before calling it.
  Subscription first = scope.watch(plainProvider, [&](const int&) { second.cancel(); });
  second = scope.watch(plainProvider, [&](const int&) { ++secondCalls; });
  scope.invalidate(plainProvider);
  EXPECT_EQ(secondCalls, 0);
}

TEST_F(ProviderScopeTest, EndingTheScopeDisposesNewestFirstAndOutlivingWatchesAreHarmless) {
  Subscription outlives;
  {
    ProviderScope scope;
    scope.read(dependentProvider);
    outlives = scope.watch(monitorProvider, [](const int&) {});
  }
  // Disposal runs in reverse creation order, so dependent ends before the plain it read.
  EXPECT_EQ(events, (std::vector<std::string>{"create plain", "create dependent", "create monitor",
                                              "dispose monitor", "dispose dependent", "dispose plain"}));
  // Cancelling after the scope is gone must not touch the scope.
  outlives.cancel();
}

TEST_F(ProviderScopeTest, AProviderThatNeedsItselfFails) {
  ProviderScope scope;
  EXPECT_THROW(scope.read(loopProvider), std::logic_error);
  // A failed build leaves no entry behind.
  EXPECT_FALSE(scope.exists(loopProvider));
}

}  // namespace
}  // namespace volmera
