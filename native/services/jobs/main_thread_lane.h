// The second lane of the native side: work that must run on the main thread (a folder
// picker, which is a window) is asked for by a job's worker, which then waits for the answer.
// The main thread is never held up: it starts the task from its event loop like any other,
// and the task answers later, from the event loop too (a dialog's finished signal).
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
  // Answers the worker that asked. Copies answer the same worker and the first answer counts;
  // when every copy is gone unanswered, the worker gets nothing.
  using Reply = std::function<void(engine::EncodableValue value)>;
  // Runs on the main thread and returns at once; it answers through `reply`, now or later.
  using Task = std::function<void(Reply reply)>;
  // Queues `task` to run on the main thread. A task the main thread will never run (it has
  // stopped taking work) is destroyed unrun, which the lane takes as "no answer".
  using Post = std::function<void(std::function<void()> task)>;

  // No lane: Run answers nothing.
  MainThreadLane() = default;
  // Made on the main thread.
  explicit MainThreadLane(Post post);

  // Starts `task` on the main thread and waits for its reply. Nothing when there is no lane,
  // when the main thread no longer takes work (the window is closing), when the task drops its
  // reply unanswered, or when `cancel` is set while waiting: the worker then goes on, and a
  // late reply is dropped. On the main thread itself the task runs at once, and only a reply
  // it gives before it returns counts, since the main thread never waits.
  std::optional<engine::EncodableValue> Run(Task task, const platform::CancelToken& cancel) const;

 private:
  Post post_;
  std::thread::id mainThread_;
};

}  // namespace volmera_host
