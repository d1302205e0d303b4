// A thread of the app's own that runs tasks one after another, in the order they were posted:
// work that must not hold the UI thread (merging a drive scan into its size tree).
//
// The thread starts with the first task. Destroying the sequence never waits for it: the tasks
// not yet begun are dropped, and the thread ends by itself once the task it runs returns. A
// task's captures are released on that thread, so a task keeps what it needs alive itself.
// An exception that leaves a task is logged at level severe and goes no further.
#pragma once

#include <functional>
#include <memory>

#include "app/core/state/scheduler.h"

namespace volmera {

class WorkerSequence {
 public:
  // Runs `body` on a new thread and lets the thread go; throws (std::system_error) when no
  // thread can be made.
  using ThreadStarter = std::function<void(std::function<void()> body)>;

  // `start` stands in for the system's threads (tests: a system out of threads).
  explicit WorkerSequence(ThreadStarter start = {});
  ~WorkerSequence();
  WorkerSequence(const WorkerSequence&) = delete;
  WorkerSequence& operator=(const WorkerSequence&) = delete;

  // Any thread. Throws when the thread cannot be started or the task not queued: the task is
  // then dropped, and the next post tries again.
  void post(Task task);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace volmera
