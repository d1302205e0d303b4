/*
 * The work and a detached watcher thread race to answer one call result. OnceResult's mutex guards
 * done_ and the result; Answer runs the callback under it and wakes WaitAnswered. The watcher
 * waits in slices, noting the last progress and the first cancel it sees, and answers with
 * onCancel or onStall once a bound has passed.
 */
#include "native/plugin/watched_answer.h"

#include <algorithm>
#include <optional>
#include <system_error>
#include <thread>

namespace volmera_host {

bool OnceResult::Answer(const std::function<void(engine::MethodResult&)>& answer) {
  std::lock_guard lock(mutex_);
  if (done_) return false;
  done_ = true;
  // Runs under the lock, so `answer` must not call back into this object.
  answer(*result_);
  // Let go of the result at once: the work that lost may hold this for ever.
  result_.reset();
  answered_.notify_all();
  return true;
}

bool OnceResult::WaitAnswered(std::chrono::milliseconds bound) {
  std::unique_lock lock(mutex_);
  return answered_.wait_for(lock, bound, [&] { return done_; });
}

bool WatchAnswer(std::shared_ptr<OnceResult> once, platform::CancelToken token, platform::ProgressSignal progress,
                 AnswerBounds bounds,
                 std::function<void(engine::MethodResult&)> onStall,
                 std::function<void(engine::MethodResult&)> onCancel) {
  using Clock = std::chrono::steady_clock;
  // Looked at a few times per bound, so an answer comes at most a quarter bound late.
  const auto look = std::max(std::min(bounds.stalled, bounds.afterCancel) / 4, std::chrono::milliseconds(1));
  try {
    std::thread([=, once = std::move(once)] {
      // Without a clock of the test's own, the bounds are measured on steady_clock.
      const auto clock = bounds.clock ? bounds.clock : [] { return Clock::now(); };
      Clock::time_point lastMoved = clock();
      std::optional<Clock::time_point> cancelledAt;
      while (!once->WaitAnswered(look)) {
        const Clock::time_point now = clock();
        if (progress.TakeMoved()) lastMoved = now;
        if (token.cancelled() && !cancelledAt) cancelledAt = now;
        // With the defaults, look is 500 ms: a cancel made at t is seen within 500 ms and answered
        // 2000 ms after that.
        if (cancelledAt && now - *cancelledAt >= bounds.afterCancel) {
          once->Answer(onCancel);
          return;
        }
        if (now - lastMoved >= bounds.stalled) {
          token.Cancel();
          once->Answer(onStall);
          return;
        }
      }
    }).detach();
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

}  // namespace volmera_host
