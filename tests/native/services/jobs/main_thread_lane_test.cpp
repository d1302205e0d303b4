#include "native/services/jobs/main_thread_lane.h"

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

namespace volmera_host {
namespace {

using namespace std::chrono_literals;
using engine::EncodableValue;
using Reply = MainThreadLane::Reply;

// A task that answers `value` before it returns.
MainThreadLane::Task Answering(EncodableValue value) {
  return [value](const Reply& reply) { reply(value); };
}

// The test thread plays the main thread: posted tasks wait in a queue until it runs them.
class FakeMainLoop {
 public:
  MainThreadLane Lane() {
    return MainThreadLane([this](std::function<void()> task) {
      std::lock_guard lock(mutex_);
      if (stopped_) return;  // dropped unrun, as by an event loop that has ended
      tasks_.push_back(std::move(task));
    });
  }
  // Runs the next task once one comes; false if none came.
  bool RunOne() {
    for (int i = 0; i < 20000; ++i) {
      std::function<void()> task;
      {
        std::lock_guard lock(mutex_);
        if (!tasks_.empty()) {
          task = std::move(tasks_.front());
          tasks_.pop_front();
        }
      }
      if (task) {
        task();
        return true;
      }
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  void Stop() {
    std::deque<std::function<void()>> dropped;
    {
      std::lock_guard lock(mutex_);
      stopped_ = true;
      dropped.swap(tasks_);
    }
  }

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> tasks_;
  bool stopped_ = false;
};

TEST(MainThreadLaneTest, AWorkerGetsTheValueComputedOnTheMainThread) {
  FakeMainLoop loop;
  const MainThreadLane lane = loop.Lane();
  const std::thread::id mainThread = std::this_thread::get_id();
  auto answer = std::async(std::launch::async, [&] {
    return lane.Run([&](const Reply& reply) { reply(EncodableValue(std::this_thread::get_id() == mainThread)); }, {});
  });
  ASSERT_TRUE(loop.RunOne());
  EXPECT_EQ(answer.get(), std::optional<EncodableValue>(EncodableValue(true)));
}

// The task returns at once and answers later, from the main thread's loop; the worker waits
// for the reply, and only its first answer counts. A reply dropped unanswered gives nothing.
TEST(MainThreadLaneTest, ATaskAnswersWhenItsReplyIsCalledNotWhenItReturns) {
  FakeMainLoop loop;
  const MainThreadLane lane = loop.Lane();
  Reply held;
  auto answer = std::async(std::launch::async, [&] { return lane.Run([&](Reply reply) { held = reply; }, {}); });
  ASSERT_TRUE(loop.RunOne());
  EXPECT_EQ(answer.wait_for(50ms), std::future_status::timeout);
  held(EncodableValue("later"));
  held(EncodableValue("again"));
  EXPECT_EQ(answer.get(), std::optional<EncodableValue>(EncodableValue("later")));

  auto dropped = std::async(std::launch::async, [&] { return lane.Run([&](Reply reply) { held = reply; }, {}); });
  ASSERT_TRUE(loop.RunOne());
  held = nullptr;
  EXPECT_EQ(dropped.get(), std::nullopt);
}

TEST(MainThreadLaneTest, NoAnswerWhenTheMainThreadStopsTakingWorkOrTheJobIsCancelled) {
  FakeMainLoop loop;
  const MainThreadLane lane = loop.Lane();
  auto dropped = std::async(std::launch::async, [&] { return lane.Run(Answering(EncodableValue(1)), {}); });
  // Whether the request is queued before or after the stop, it is never run.
  std::this_thread::sleep_for(10ms);
  loop.Stop();
  EXPECT_EQ(dropped.get(), std::nullopt);

  FakeMainLoop busy;  // never runs what it is given
  const MainThreadLane waiting = busy.Lane();
  platform::CancelToken cancel;
  auto cancelled = std::async(std::launch::async, [&] { return waiting.Run(Answering(EncodableValue(1)), cancel); });
  cancel.Cancel();
  EXPECT_EQ(cancelled.get(), std::nullopt);

  EXPECT_EQ(MainThreadLane().Run(Answering(EncodableValue(1)), {}), std::nullopt);
}

TEST(MainThreadLaneTest, OnTheMainThreadTheTaskRunsAtOnce) {
  FakeMainLoop loop;
  EXPECT_EQ(loop.Lane().Run(Answering(EncodableValue(7)), {}), std::optional<EncodableValue>(EncodableValue(7)));
  // It cannot wait for a later reply.
  Reply held;
  EXPECT_EQ(loop.Lane().Run([&](Reply reply) { held = reply; }, {}), std::nullopt);
}

}  // namespace
}  // namespace volmera_host
