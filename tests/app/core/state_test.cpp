// The reactive container: notifiers, async values, streams and liveness.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state/async_value.h"
#include "app/core/state/broadcast_stream.h"
#include "app/core/state/liveness.h"
#include "app/core/state/state_notifier.h"
#include "manual_scheduler_fixture.h"

namespace volmera {
namespace {

// A value state with a patch-based copy: copyWith takes each field from the Patch when it is set
// and keeps the current one otherwise.
struct CounterState {
  int count = 0;
  bool busy = false;

  struct Patch {
    std::optional<int> count{};
    std::optional<bool> busy{};
  };
  CounterState copyWith(Patch patch) const {
    // value_or keeps the current field for each unset optional, so {.busy = true} applied to
    // {count 1, busy false} gives {1, true}.
    return {patch.count.value_or(count), patch.busy.value_or(busy)};
  }
};

class Counter : public StateNotifier<CounterState> {
 public:
  Counter() : StateNotifier(CounterState{}) {}
  // Publishes a new state derived from the current one, changing only count.
  void increment() { setState(state().copyWith({.count = state().count + 1})); }
};

TEST(StateNotifier, ListenersSeeEveryNewStateInSubscriptionOrder) {
  Counter counter;
  std::vector<std::string> seen;
  Subscription first = counter.listen([&](const CounterState& s) { seen.push_back("a" + std::to_string(s.count)); });
  Subscription second = counter.listen([&](const CounterState& s) { seen.push_back("b" + std::to_string(s.count)); });
  counter.increment();
  counter.setState(counter.state().copyWith({.busy = true}));
  // Every setState notifies in subscription order, even when only busy changed, so count 1 appears
  // twice for each listener.
  EXPECT_EQ(seen, (std::vector<std::string>{"a1", "b1", "a1", "b1"}));
  EXPECT_EQ(counter.state().count, 1);  // the patch kept the field it did not name
  EXPECT_TRUE(counter.state().busy);
}

TEST(StateNotifier, AListenerThatCancelsAnotherMidNotificationStopsIt) {
  Counter counter;
  int secondCalls = 0;
  Subscription second;
  // first runs before second and cancels it, so the notification has to skip a listener cancelled
  // partway through the loop.
  Subscription first = counter.listen([&](const CounterState&) { second.cancel(); });
  second = counter.listen([&](const CounterState&) { ++secondCalls; });
  counter.increment();
  EXPECT_EQ(secondCalls, 0);
}

TEST(StateNotifier, DisposeStopsPublishingAndEndsTheToken) {
  Counter counter;
  int calls = 0;
  Subscription listening = counter.listen([&](const CounterState&) { ++calls; });
  LivenessToken token = counter.aliveToken();
  // After dispose, setState neither stores nor publishes, and the token reads dead.
  counter.dispose();
  counter.increment();
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(counter.state().count, 0);
  EXPECT_FALSE(counter.mounted());
  EXPECT_FALSE(token.alive());
}

TEST(StateNotifier, ASubscriptionMayOutliveItsNotifier) {
  Subscription survivor;
  {
    Counter counter;
    survivor = counter.listen([](const CounterState&) {});
  }
  survivor.cancel();  // must not touch the destroyed notifier
  EXPECT_FALSE(survivor.active());
}

TEST(Liveness, TokensDieWithTheirOwner) {
  LivenessToken token;
  EXPECT_FALSE(token.alive());  // a default token belongs to nothing
  {
    Liveness owner;
    token = owner.token();
    EXPECT_TRUE(token.alive());
  }
  EXPECT_FALSE(token.alive());
}

TEST(Liveness, BoundCallbacksAreDroppedOnceTheOwnerIsGone) {
  std::vector<int> calls;
  std::function<void(int)> bound;
  auto owner = std::make_unique<Liveness>();
  // bind wraps the callback so it runs only while owner lives. end() kills it even though the
  // Liveness object still exists.
  bound = owner->bind([&calls](int value) { calls.push_back(value); });
  bound(1);
  owner->end();  // disposed while still held
  bound(2);
  owner = std::make_unique<Liveness>();
  // bindToLife does the same for a bare token and passes every argument through: 3 plus the two
  // characters of "ab" gives 5.
  auto twoArguments = bindToLife(owner->token(), [&calls](int a, const std::string& b) {
    calls.push_back(a + static_cast<int>(b.size()));
  });
  twoArguments(3, "ab");
  owner.reset();
  twoArguments(4, "ab");
  // Only 1 and 5 arrived: 2 came after end(), and 4 came after the owner was destroyed.
  EXPECT_EQ(calls, (std::vector<int>{1, 5}));
}

TEST(AsyncValue, ReportsItsKindValueAndErrorText) {
  const auto loading = AsyncValue<int>::loading();
  const auto data = AsyncValue<int>::data(4);
  // An error can hold an exception or only a message. errorMessage returns the exception's text or
  // the message, and an empty string for data.
  const auto failed = AsyncValue<int>::error(std::make_exception_ptr(std::runtime_error("no drives")));
  const auto byMessage = AsyncValue<int>::error("plain text");
  EXPECT_TRUE(loading.isLoading());
  EXPECT_FALSE(loading.hasValue());
  EXPECT_THROW(loading.value(), std::logic_error);
  EXPECT_EQ(data.value(), 4);
  EXPECT_FALSE(data.isLoading());
  EXPECT_EQ(failed.errorMessage(), "no drives");
  EXPECT_EQ(byMessage.errorMessage(), "plain text");
  EXPECT_EQ(data.errorMessage(), "");
  auto label = [](const AsyncValue<int>& v) {
    // when calls the data, error or loading branch to match the kind, and returns that branch's
    // result.
    return v.when([](int n) { return "data " + std::to_string(n); },
                  [](const std::exception_ptr&) { return std::string("error"); },
                  [] { return std::string("loading"); });
  };
  EXPECT_EQ(label(loading), "loading");
  EXPECT_EQ(label(data), "data 4");
  EXPECT_EQ(label(failed), "error");
}

using BroadcastStreamTest = ManualSchedulerTest;

// Delivery is posted to the scheduler and goes only to the listeners present when add was called.
TEST_F(BroadcastStreamTest, DeliversLaterToTheListenersOfThatMoment) {
  StreamController<std::vector<int>> controller;
  BroadcastStream<std::vector<int>> stream = controller.stream();
  std::vector<std::string> seen;
  Subscription early = stream.listen([&](const std::vector<int>& v) { seen.push_back("early " + std::to_string(v.size())); });
  controller.add({1, 2});
  EXPECT_TRUE(seen.empty());  // not inside add
  Subscription late = stream.listen([&](const std::vector<int>& v) { seen.push_back("late " + std::to_string(v.size())); });
  manual.runPending();
  EXPECT_EQ(seen, (std::vector<std::string>{"early 2"}));  // no replay for the late one
  controller.add({1, 2, 3});
  manual.runPending();
  // The second add finds both listeners, so both receive the three-element vector.
  EXPECT_EQ(seen, (std::vector<std::string>{"early 2", "early 3", "late 3"}));
}

TEST_F(BroadcastStreamTest, ACancelBeforeDeliveryGetsNothing) {
  StreamController<int> controller;
  int calls = 0;
  Subscription listening = controller.stream().listen([&](const int&) { ++calls; });
  controller.add(1);
  // Cancelled after add but before the posted delivery, so the delivery must skip it.
  listening.cancel();
  manual.runPending();
  EXPECT_EQ(calls, 0);
  // Cancelling also removes the listener from the controller.
  EXPECT_FALSE(controller.hasListener());
}

}  // namespace
}  // namespace volmera
