#include "native/services/jobs/main_thread_lane.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace volmera_host {
namespace {

// The poster's writes reach the main thread through the lane's event queue, whose lock lives in a
// library ThreadSanitizer does not see into (Qt's). These two give it that edge: what the worker
// did before HandOver is seen by the main thread after TakeOver of the same token. Nothing
// outside a ThreadSanitizer build.
void HandOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_release(const_cast<void*>(token));
#endif
}
void TakeOver([[maybe_unused]] const void* token) {
#if defined(__SANITIZE_THREAD__)
  __tsan_acquire(const_cast<void*>(token));
#endif
}

// How often a waiting worker looks at its cancel token.
constexpr std::chrono::milliseconds kCancelPoll{50};

// The worker's side of one request and the main thread's, shared so that either may go first.
struct Exchange {
  std::mutex mutex;
  std::condition_variable answered;
  bool done = false;
  std::optional<engine::EncodableValue> value;

  void Answer(std::optional<engine::EncodableValue> answer) {
    {
      std::lock_guard lock(mutex);
      if (done) return;
      value = std::move(answer);
      done = true;
    }
    answered.notify_all();
  }
};

// Shared by every copy of one reply; the last copy to go answers "nothing" if none answered.
class Replier {
 public:
  explicit Replier(std::shared_ptr<Exchange> exchange) : exchange_(std::move(exchange)) {}
  Replier(const Replier&) = delete;
  Replier& operator=(const Replier&) = delete;
  ~Replier() { exchange_->Answer(std::nullopt); }

  void Answer(engine::EncodableValue value) { exchange_->Answer(std::move(value)); }

 private:
  std::shared_ptr<Exchange> exchange_;
};

void Start(const MainThreadLane::Task& task, MainThreadLane::Reply reply) {
  try {
    task(std::move(reply));
  } catch (...) {
    // a task that fails answers nothing, unless it kept its reply
  }
}

}  // namespace

MainThreadLane::MainThreadLane(Post post) : post_(std::move(post)), mainThread_(std::this_thread::get_id()) {}

std::optional<engine::EncodableValue> MainThreadLane::Run(Task task, const platform::CancelToken& cancel) const {
  if (!post_) return std::nullopt;
  auto exchange = std::make_shared<Exchange>();
  {
    Reply reply = [replier = std::make_shared<Replier>(exchange)](engine::EncodableValue value) {
      replier->Answer(std::move(value));
    };
    if (std::this_thread::get_id() == mainThread_) {
      Start(task, std::move(reply));
      std::lock_guard lock(exchange->mutex);
      return exchange->done ? std::move(exchange->value) : std::nullopt;
    }
    // Only the posted copy keeps the reply alive from here on.
    HandOver(exchange.get());
    post_([task = std::move(task), reply = std::move(reply), token = exchange.get()] {
      TakeOver(token);
      Start(task, reply);
    });
  }

  std::unique_lock lock(exchange->mutex);
  while (!exchange->answered.wait_for(lock, kCancelPoll, [&] { return exchange->done; })) {
    if (cancel.cancelled()) return std::nullopt;
  }
  return std::move(exchange->value);
}

}  // namespace volmera_host
