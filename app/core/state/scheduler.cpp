#include "app/core/state/scheduler.h"

#include <algorithm>
#include <exception>

#include <QCoreApplication>
#include <QPointer>
#include <QTimer>

#include "app/core/errors/app_exception.h"
#include "app/core/logging/logger.h"
#include "app/core/state/worker_sequence.h"

namespace volmera {
namespace {

Scheduler* installed = nullptr;

constexpr std::chrono::milliseconds kShortestPeriod{1};

// Runs a task of the event loop; an exception ends here, logged, instead of in the loop.
void runGuarded(const Task& task) {
  try {
    task();
  } catch (...) {
    Logger("Scheduler").severe("Unhandled error in a scheduled task", std::current_exception());
  }
}

// Runs a timer's task once. The task is copied first: it may cancel its own timer, which
// empties the stored one while it runs.
void fire(detail::TimerState& state, bool repeat, void (*run)(const Task&)) {
  if (!state.active) return;
  Task task = state.task;
  if (!repeat) {
    state.active = false;
    state.task = nullptr;
  }
  run(task);
}

void runDirectly(const Task& task) { task(); }

}  // namespace

void TimerHandle::cancel() {
  if (!state_) return;
  auto state = std::move(state_);
  if (!state->active) return;
  state->active = false;
  Task dropped = std::exchange(state->task, nullptr);
  if (auto release = std::exchange(state->release, nullptr)) release();
}

QtScheduler::QtScheduler() : context_(std::make_unique<QObject>()), background_(std::make_unique<WorkerSequence>()) {}

QtScheduler::~QtScheduler() = default;

void QtScheduler::post(Task task) {
  // Without an application no loop will run the task. More: while the application is torn down
  // it deletes the tasks still queued under the lock of its event queue, and a task dropped so
  // may break a promise whose waiter posts its resumption; posting then would wait for that lock
  // for ever. Such a task is dropped here instead (and with it whatever it held).
  if (QCoreApplication::instance() == nullptr) return;
  QMetaObject::invokeMethod(context_.get(), [task = std::move(task)] { runGuarded(task); },
                            Qt::QueuedConnection);
}

void QtScheduler::postBackground(Task task) { background_->post(std::move(task)); }

TimerHandle QtScheduler::oneShot(std::chrono::milliseconds delay, Task task) {
  return start(std::max(delay, std::chrono::milliseconds(0)), false, std::move(task));
}

TimerHandle QtScheduler::periodic(std::chrono::milliseconds period, Task task) {
  return start(std::max(period, kShortestPeriod), true, std::move(task));
}

TimerHandle QtScheduler::start(std::chrono::milliseconds interval, bool repeat, Task task) {
  auto state = std::make_shared<detail::TimerState>();
  state->task = std::move(task);
  auto* timer = new QTimer(context_.get());
  timer->setSingleShot(!repeat);
  timer->setTimerType(Qt::PreciseTimer);
  // When the timer object goes (its scheduler ended), the timer ends too; this clears the task,
  // which may hold the timer's own handle.
  struct Ending {
    explicit Ending(std::shared_ptr<detail::TimerState> timerState) : state(std::move(timerState)) {}
    Ending(const Ending&) = delete;
    Ending& operator=(const Ending&) = delete;
    std::shared_ptr<detail::TimerState> state;
    ~Ending() {
      state->active = false;
      Task dropped = std::exchange(state->task, nullptr);
    }
  };
  auto ending = std::make_shared<Ending>(state);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, repeat, ending] {
    fire(*ending->state, repeat, runGuarded);
    if (!repeat) timer->deleteLater();
  });
  // Deferred, since a timer may be cancelled from inside its own tick.
  state->release = [guard = QPointer<QTimer>(timer)] {
    if (guard) {
      guard->stop();
      guard->deleteLater();
    }
  };
  timer->start(interval);
  return TimerHandle(state);
}

ManualScheduler::ManualScheduler(Background background)
    : background_(background == Background::onThread ? std::make_unique<WorkerSequence>() : nullptr) {}

void ManualScheduler::postBackground(Task task) {
  if (background_) {
    background_->post(std::move(task));
  } else {
    post(std::move(task));
  }
}

ManualScheduler::~ManualScheduler() {
  // Dropping a task may post or start more (a coroutine frame destroyed with it breaks its
  // promise), so drain until nothing is left.
  while (hasPending() || !timers_.empty()) {
    auto queue = takeQueue();
    auto timers = std::exchange(timers_, {});
    for (auto& timer : timers) {
      timer.state->active = false;
      Task dropped = std::exchange(timer.state->task, nullptr);
    }
  }
  if (installed == this) installed = nullptr;
}

void ManualScheduler::post(Task task) {
  std::lock_guard lock(queueLock_);
  queue_.push_back(std::move(task));
}

std::vector<Task> ManualScheduler::takeQueue() {
  std::lock_guard lock(queueLock_);
  return std::exchange(queue_, {});
}

TimerHandle ManualScheduler::oneShot(std::chrono::milliseconds delay, Task task) {
  return start(std::max(delay, std::chrono::milliseconds(0)), std::chrono::milliseconds(0), std::move(task));
}

TimerHandle ManualScheduler::periodic(std::chrono::milliseconds period, Task task) {
  const auto every = std::max(period, kShortestPeriod);
  return start(every, every, std::move(task));
}

TimerHandle ManualScheduler::start(std::chrono::milliseconds delay, std::chrono::milliseconds period,
                                   Task task) {
  auto state = std::make_shared<detail::TimerState>();
  state->task = std::move(task);
  timers_.push_back(Timer{now_ + delay, nextOrder_++, period, state});
  return TimerHandle(state);
}

int ManualScheduler::runPending() {
  int ran = 0;
  while (hasPending()) {
    auto batch = takeQueue();
    for (size_t i = 0; i < batch.size(); ++i) {
      try {
        batch[i]();
      } catch (...) {
        // Keep what was not run yet ahead of what the failed task posted, then report.
        std::lock_guard lock(queueLock_);
        queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin() + i + 1),
                      std::make_move_iterator(batch.end()));
        throw;
      }
      ++ran;
    }
  }
  return ran;
}

bool ManualScheduler::runNext() {
  Task task;
  {
    std::lock_guard lock(queueLock_);
    if (queue_.empty()) return false;
    task = std::move(queue_.front());
    queue_.erase(queue_.begin());
  }
  task();
  return true;
}

void ManualScheduler::advance(std::chrono::milliseconds by) {
  const auto until = now_ + std::max(by, std::chrono::milliseconds(0));
  runPending();
  while (true) {
    std::erase_if(timers_, [](const Timer& timer) { return !timer.state->active; });
    auto next = std::min_element(timers_.begin(), timers_.end(), [](const Timer& a, const Timer& b) {
      return a.due != b.due ? a.due < b.due : a.order < b.order;
    });
    if (next == timers_.end() || next->due > until) break;
    now_ = next->due;
    auto state = next->state;
    const bool repeat = next->period.count() > 0;
    if (repeat) {
      // Due again one period later, behind the timers already due at that time.
      next->due += next->period;
      next->order = nextOrder_++;
    }
    fire(*state, repeat, runDirectly);
    runPending();
  }
  now_ = until;
}

int ManualScheduler::activeTimers() const {
  return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                        [](const Timer& timer) { return timer.state->active; }));
}

Scheduler& scheduler() {
  if (installed) return *installed;
  // Never destroyed: a background task still running while the program exits may post to it.
  static QtScheduler* const qtScheduler = new QtScheduler;
  return *qtScheduler;
}

Scheduler* setScheduler(Scheduler* replacement) { return std::exchange(installed, replacement); }

}  // namespace volmera
