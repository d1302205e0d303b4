/*
 * Tests the coroutine Future and Promise types, driven by the ManualScheduler fixture. Completing
 * a promise and resuming an awaiting coroutine are both posted to the scheduler and never run
 * inline, so each test calls manual.runPending() or manual.advance() before it checks outcomes.
 * Values and exceptions travel through chains of co_await and then(). A promise settles only once,
 * and a promise dropped with no outcome fails its future with BrokenPromise. delay and withTimeout
 * rely on scheduler timers, so advancing the manual clock decides when they finish.
 */
#include "app/core/state/future.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "manual_scheduler_fixture.h"

namespace volmera {
namespace {

using std::chrono::milliseconds;
using FutureTest = ManualSchedulerTest;

Future<int> twice(Future<int> input) {
  const int value = co_await input;
  co_return value * 2;
}

// Awaiting a ready future first means the throw happens in a resumed frame during runPending, not
// during the call that creates the future.
Future<int> failing(std::string why) {
  co_await Future<void>::ready();
  throw std::runtime_error(why);
}

// An exception thrown anywhere inside the awaited twice(input) surfaces at this co_await and is
// caught below.
Future<std::string> describe(Future<int> input) {
  try {
    co_return "got " + std::to_string(co_await twice(input));
  } catch (const std::runtime_error& error) {
    co_return std::string("caught ") + error.what();
  }
}

TEST_F(FutureTest, SetValueNeverRunsContinuationsInline) {
  Promise<int> promise;
  std::vector<std::string> order;
  // The continuation is attached before the value exists; setValue only posts it.
  promise.future().onComplete([&](const Future<int>& done) { order.push_back("then " + std::to_string(done.value())); });
  promise.setValue(7);
  order.push_back("after setValue");
  manual.runPending();
  EXPECT_EQ(order, (std::vector<std::string>{"after setValue", "then 7"}));
}

TEST_F(FutureTest, AwaitingAReadyFutureStillResumesLater) {
  std::vector<std::string> order;
  auto body = [](std::vector<std::string>* order) -> Future<void> {
    order->push_back("before await");
    co_await Future<int>::ready(1);
    order->push_back("after await");
  };
  // The body runs synchronously up to its first co_await, which still suspends even though the
  // future is ready; "after await" comes only from runPending.
  Future<void> running = body(&order);
  order.push_back("caller goes on");
  EXPECT_FALSE(running.isReady());
  manual.runPending();
  EXPECT_EQ(order, (std::vector<std::string>{"before await", "caller goes on", "after await"}));
  EXPECT_TRUE(running.hasValue());
}

TEST_F(FutureTest, AChainOfAwaitsCarriesTheValueThrough) {
  Promise<int> source;
  // 5 is doubled by twice to 10 and doubled again inside describe to 20, giving "got 20".
  Future<std::string> result = describe(twice(source.future()));
  manual.runPending();
  // The first runPending cannot finish the chain, because the source promise has no value yet.
  EXPECT_FALSE(result.isReady());  // waits for the source
  source.setValue(5);
  manual.runPending();
  ASSERT_TRUE(result.hasValue());
  EXPECT_EQ(result.value(), "got 20");
}

// An awaited temporary may give up its value to the one awaiting it; every other holder of the
// outcome (a kept future, a promise, a continuation, a second waiter) still sees all of it.
TEST_F(FutureTest, AValueIsTakenOnlyFromAFutureNobodyElseHolds) {
  // Strings this long live on the heap, so a holder whose value had been moved away would no
  // longer compare equal to words.
  const std::vector<std::string> words(1000, "a word long enough to live on the heap");
  auto take = [](Future<std::vector<std::string>> input, std::vector<std::string>* into) -> Future<void> {
    *into = co_await std::move(input);
  };
  auto read = [](Future<std::vector<std::string>> input, std::vector<std::string>* into) -> Future<void> {
    *into = co_await input;
  };

  Promise<std::vector<std::string>> answer;
  const Future<std::vector<std::string>> kept = answer.future();
  std::vector<std::string> first, second;
  // take moves from its input, but answer's outcome is shared with kept, reading and counted, so
  // the value must be copied for it.
  Future<void> taking = take(answer.future(), &first);
  Future<void> reading = read(answer.future(), &second);
  Future<size_t> counted = answer.future().then([](const std::vector<std::string>& value) { return value.size(); });
  answer.setValue(words);
  manual.runPending();
  EXPECT_EQ(first, words);
  EXPECT_EQ(second, words);
  EXPECT_EQ(counted.value(), words.size());
  EXPECT_EQ(kept.value(), words);

  std::vector<std::string> alone;
  // This ready future is held only by take's argument, so its value may be handed over without a
  // copy.
  Future<void> takingAlone = take(Future<std::vector<std::string>>::ready(words), &alone);
  manual.runPending();
  EXPECT_EQ(alone, words);
}

TEST_F(FutureTest, ExceptionsPropagateThroughEveryAwait) {
  Future<std::string> caught = describe(failing("disk gone"));
  // The error from failing passes through two twice frames unchanged and ends up stored in
  // uncaught.
  Future<int> uncaught = twice(twice(failing("still gone")));
  manual.runPending();
  EXPECT_EQ(caught.value(), "caught disk gone");
  ASSERT_TRUE(uncaught.hasError());
  EXPECT_THROW(uncaught.value(), std::runtime_error);
}

TEST_F(FutureTest, ThenMapsFlattensAndSkipsOnError) {
  Promise<int> source;
  // A lambda that returns a Future is flattened: 1 becomes 2, then ready(20), then "20".
  Future<std::string> mapped = source.future()
                                   .then([](int v) { return v + 1; })
                                   .then([](int v) { return Future<int>::ready(v * 10); })
                                   .then([](int v) { return std::to_string(v); });
  bool ranAfterError = false;
  // then() on a failed future skips its lambda and passes the same error on.
  Future<void> failed = Future<int>::failed(std::make_exception_ptr(std::runtime_error("no")))
                            .then([&](int) { ranAfterError = true; });
  // An exception thrown inside a then() lambda becomes the error of the future it returns.
  Future<int> thrown = Future<void>::ready().then([]() -> int { throw std::invalid_argument("bad"); });
  source.setValue(1);
  manual.runPending();
  EXPECT_EQ(mapped.value(), "20");
  EXPECT_FALSE(ranAfterError);
  EXPECT_THROW(failed.value(), std::runtime_error);
  EXPECT_THROW(thrown.value(), std::invalid_argument);
}

TEST_F(FutureTest, OnlyTheFirstOutcomeCounts) {
  Promise<int> promise;
  // setValue and setError return whether they settled the promise; only the first outcome is kept.
  EXPECT_TRUE(promise.setValue(1));
  EXPECT_FALSE(promise.setValue(2));
  EXPECT_FALSE(promise.setError(std::make_exception_ptr(std::runtime_error("late"))));
  EXPECT_EQ(promise.future().value(), 1);
}

TEST_F(FutureTest, ADroppedPromiseBreaksItsFuture) {
  Future<int> orphan;
  {
    Promise<int> promise;
    // The copies share one state, so the future breaks only when the last copy is destroyed at the
    // end of the block.
    Promise<int> copy = promise;  // copies share one operation
    orphan = copy.future();
  }
  Future<int> waiting = twice(orphan);
  manual.runPending();
  ASSERT_TRUE(waiting.hasError());
  EXPECT_THROW(waiting.value(), BrokenPromise);
}

TEST_F(FutureTest, ValueOfAPendingFutureIsRefused) {
  Promise<int> promise;
  // value() on a pending future throws logic_error rather than blocking; a default-built future is
  // not valid.
  EXPECT_THROW(promise.future().value(), std::logic_error);
  EXPECT_FALSE(Future<int>().valid());
}

TEST_F(FutureTest, DelayCompletesAfterItsTime) {
  Future<void> waited = delay(milliseconds(250));
  manual.advance(milliseconds(249));
  EXPECT_FALSE(waited.isReady());
  manual.advance(milliseconds(1));
  EXPECT_TRUE(waited.hasValue());
  // The delay's timer is gone once it has fired.
  EXPECT_EQ(manual.activeTimers(), 0);
}

TEST_F(FutureTest, WithTimeoutGivesTheValueOrNoneAndIgnoresLateAnswers) {
  Promise<int> fast, slow, failing;
  auto inTime = withTimeout(fast.future(), milliseconds(15000));
  auto timedOut = withTimeout(slow.future(), milliseconds(15000));
  auto failed = withTimeout(failing.future(), milliseconds(15000));
  manual.advance(milliseconds(1000));
  fast.setValue(3);
  failing.setError(std::make_exception_ptr(std::runtime_error("native failure")));
  // The clock reaches 15000 ms in total, exactly the timeout of the slow call. The fast call
  // answered in time, and the failing call's error is passed on rather than turned into nullopt.
  manual.advance(milliseconds(14000));
  EXPECT_EQ(inTime.value(), std::optional<int>(3));
  EXPECT_EQ(timedOut.value(), std::nullopt);
  EXPECT_THROW(failed.value(), std::runtime_error);
  slow.setValue(4);  // the late reply changes nothing
  manual.runPending();
  EXPECT_EQ(timedOut.value(), std::nullopt);
}

// Has no fixture: the scheduler lives only inside the block, so the frame's posted resume task is
// dropped unrun when the scheduler is destroyed.
TEST(FutureLifetime, FramesWaitingOnADroppedSchedulerAreDestroyed) {
  // Under the sanitizers a leaked coroutine frame fails this test at exit.
  auto tracker = std::make_shared<int>(0);
  std::weak_ptr<int> watch = tracker;
  Future<int> waiting;
  {
    ManualScheduler manual;
    Scheduler* previous = setScheduler(&manual);
    auto body = [](std::shared_ptr<int> held, Future<void> gate) -> Future<int> {
      co_await gate;
      co_return *held;
    };
    waiting = body(std::move(tracker), Future<void>::ready());
    // Restores the previous scheduler before manual is destroyed at the end of the block.
    setScheduler(previous);
    // The shared_ptr was moved into the suspended frame, so watch expires only when that frame is
    // destroyed.
    EXPECT_FALSE(watch.expired());  // the frame holds it, waiting for its resume task
  }
  EXPECT_TRUE(watch.expired());
  ASSERT_TRUE(waiting.hasError());
  EXPECT_THROW(waiting.value(), BrokenPromise);
}

}  // namespace
}  // namespace volmera
