// Where the app module's deferred work runs: tasks posted to run soon, one-shot timers and
// periodic timers on the UI thread, and tasks posted to the background sequence, which run in
// order on a thread of the app's own. The Qt event loop is the only way onto the UI thread from
// other threads (the engine queues replies and events onto it). Code reaches the scheduler
// through `scheduler()`, so tests can swap in a `ManualScheduler` and run the 250 ms, 350 ms and
// multi-second waits of the app instantly and in a known order.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include <QObject>

namespace volmera {

using Task = std::function<void()>;
class WorkerSequence;

namespace detail {
// Shared between a timer's handle and its scheduler. `task` is emptied on cancel so that
// whatever it captured is released at once.
struct TimerState {
  bool active = true;
  Task task;
  Task release;  // frees the scheduler's resources for this timer (may be empty)
};
}  // namespace detail

// A running timer. Dropping the handle, or cancel(), stops it; a one-shot timer is no longer
// active once it has fired.
class TimerHandle {
 public:
  TimerHandle() = default;
  explicit TimerHandle(std::shared_ptr<detail::TimerState> state) : state_(std::move(state)) {}
  ~TimerHandle() { cancel(); }
  TimerHandle(TimerHandle&& other) noexcept = default;
  TimerHandle& operator=(TimerHandle&& other) noexcept {
    if (this != &other) {
      cancel();
      state_ = std::move(other.state_);
    }
    return *this;
  }
  TimerHandle(const TimerHandle&) = delete;
  TimerHandle& operator=(const TimerHandle&) = delete;

  bool active() const { return state_ && state_->active; }
  void cancel();

 private:
  std::shared_ptr<detail::TimerState> state_;
};

class Scheduler {
 public:
  virtual ~Scheduler() = default;
  // Runs `task` soon, after the current task and after everything posted before it. The one
  // call that may come from any thread: a worker hands its outcome back to the UI thread so.
  // Once the event loop's application is gone (the program is ending), the task is dropped.
  virtual void post(Task task) = 0;
  // Runs `task` once, `delay` from now.
  virtual TimerHandle oneShot(std::chrono::milliseconds delay, Task task) = 0;
  // Runs `task` every `period` (at least 1 ms), the first time one period from now.
  virtual TimerHandle periodic(std::chrono::milliseconds period, Task task) = 0;
  // Runs `task` off the UI thread, after every background task posted before it. Any thread.
  virtual void postBackground(Task task) = 0;
};

// The Qt event loop. An exception that leaves a task is logged at level severe and goes no
// further: one escaping into the event loop would end the process.
class QtScheduler final : public Scheduler {
 public:
  QtScheduler();
  ~QtScheduler() override;
  void post(Task task) override;
  TimerHandle oneShot(std::chrono::milliseconds delay, Task task) override;
  TimerHandle periodic(std::chrono::milliseconds period, Task task) override;
  void postBackground(Task task) override;

 private:
  TimerHandle start(std::chrono::milliseconds interval, bool repeat, Task task);
  std::unique_ptr<QObject> context_;  // parent of the timers; receiver of posted tasks
  std::unique_ptr<WorkerSequence> background_;
};

// A scheduler for tests: nothing runs until the test says so. Time starts at 0 and moves only
// through advance(). Exceptions from tasks reach the test. Background tasks join the posted
// ones, on the test's thread, unless the scheduler was made with a background thread.
class ManualScheduler final : public Scheduler {
 public:
  enum class Background { withPosted, onThread };
  explicit ManualScheduler(Background background = Background::withPosted);
  // Drops everything still queued; uninstalls itself when it is the process-wide scheduler.
  ~ManualScheduler() override;

  void post(Task task) override;
  TimerHandle oneShot(std::chrono::milliseconds delay, Task task) override;
  TimerHandle periodic(std::chrono::milliseconds period, Task task) override;
  void postBackground(Task task) override;

  // Runs posted tasks, including those they post, until none is left; returns how many ran.
  int runPending();
  // Runs the first posted task alone; false when none was posted.
  bool runNext();
  // Moves time forward by `by`: runs the pending tasks, then every timer that falls due, in
  // order of due time (ties in order of creation), each followed by the tasks it posted.
  void advance(std::chrono::milliseconds by);

  std::chrono::milliseconds now() const { return now_; }
  bool hasPending() const {
    std::lock_guard lock(queueLock_);
    return !queue_.empty();
  }
  // Timers still active (not fired, not cancelled).
  int activeTimers() const;

 private:
  struct Timer {
    std::chrono::milliseconds due;
    uint64_t order;
    std::chrono::milliseconds period;  // zero for a one-shot timer
    std::shared_ptr<detail::TimerState> state;
  };
  TimerHandle start(std::chrono::milliseconds delay, std::chrono::milliseconds period, Task task);
  std::vector<Task> takeQueue();

  std::unique_ptr<WorkerSequence> background_;  // Background::onThread
  mutable std::mutex queueLock_;  // post may come from a worker thread
  std::vector<Task> queue_;
  std::vector<Timer> timers_;
  std::chrono::milliseconds now_{0};
  uint64_t nextOrder_ = 0;
};

// The process-wide scheduler: the one installed with setScheduler, else a QtScheduler made on
// first use and kept for the life of the process.
Scheduler& scheduler();
// Installs `replacement` (not owned; nullptr goes back to the Qt one); returns the one before.
Scheduler* setScheduler(Scheduler* replacement);

}  // namespace volmera
