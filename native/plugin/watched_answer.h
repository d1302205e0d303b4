// Answering a call whose work may get stuck in the kernel (a walk over a share that stopped
// answering, a folder whose listing never returns): the work answers when it is done, and a
// watcher answers in its place when the work has not reported progress for too long, or has
// not ended soon enough after a cancel. Whichever comes first answers; the other is dropped.
// Work answered as stuck is cancelled first, so that once it comes back it does no more (a
// cleanup deletes nothing after its failure was answered); it is left to end on its own (or
// never), holding only its own thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/method_result.h"
#include "native/platform/cancel_token.h"
#include "native/platform/progress_signal.h"

namespace volmera_host {

struct AnswerBounds {
  // Work that has not reported progress for this long is stuck. Every walk reports each item
  // it lists, examines or visits, and hashing each read, so this is long only for a kernel
  // that does not return.
  std::chrono::milliseconds stalled{20000};
  // How long work may take to end after a cancel.
  std::chrono::milliseconds afterCancel{2000};
  // What the bounds are measured on (tests: a clock of their own); the watcher still looks a
  // few times per bound of real time.
  std::function<std::chrono::steady_clock::time_point()> clock{};
};

// A method result that more than one thread may answer; only the first answer goes out.
class OnceResult {
 public:
  explicit OnceResult(std::shared_ptr<engine::MethodResult> result) : result_(std::move(result)) {}

  // Answers through `answer` unless the call was answered already; true when this one was.
  bool Answer(const std::function<void(engine::MethodResult&)>& answer);
  // Waits until the call is answered or `bound` has passed; true when it is answered.
  bool WaitAnswered(std::chrono::milliseconds bound);

 private:
  std::mutex mutex_;
  std::condition_variable answered_;
  bool done_ = false;
  std::shared_ptr<engine::MethodResult> result_;
};

// Starts the watcher of work that watches `token`, reports `progress` and answers through
// `once`: `onStall` when the work stalls (cancelling it), `onCancel` when it outlasts its
// cancel. False when no thread could be started for it (the work then answers alone).
bool WatchAnswer(std::shared_ptr<OnceResult> once, platform::CancelToken token, platform::ProgressSignal progress,
                 AnswerBounds bounds,
                 std::function<void(engine::MethodResult&)> onStall,
                 std::function<void(engine::MethodResult&)> onCancel);

}  // namespace volmera_host
