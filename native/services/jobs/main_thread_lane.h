// The second lane of the native side: work that must run on the main thread (a folder
// picker, which is a window) is asked for by a job's worker, which then waits for the answer.
// The main thread is never held up: it runs the task from its event loop like any other.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "engine/encodable_value.h"
#include "native/platform/cancel_token.h"

namespace volmera_host {

class MainThreadLane {
 public:
  using Task = std::function<engine::EncodableValue()>;
  // Queues `task` to run on the main thread. A task the main thread will never run (it has
  // stopped taking work) is destroyed unrun, which the lane takes as "no answer".
  using Post = std::function<void(std::function<void()> task)>;

  // No lane: Run answers nothing.
  MainThreadLane() = default;
  // Made on the main thread.
  explicit MainThreadLane(Post post);

  // Runs `task` on the main thread and waits for its value; on the main thread itself it
  // simply runs it. Nothing when there is no lane, when the main thread no longer takes work
  // (the window is closing), or when `cancel` is set while waiting: the worker then goes on,
  // and the task's late value is dropped.
  std::optional<engine::EncodableValue> Run(Task task, const platform::CancelToken& cancel) const;

 private:
  Post post_;
  std::thread::id mainThread_;
};

}  // namespace volmera_host
