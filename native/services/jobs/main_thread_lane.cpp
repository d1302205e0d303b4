#include "native/services/jobs/main_thread_lane.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace volmera_host {
namespace {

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

// Runs on the main thread; destroyed unrun, it still answers, with nothing.
class Request {
 public:
  Request(std::shared_ptr<Exchange> exchange, MainThreadLane::Task task)
      : exchange_(std::move(exchange)), task_(std::move(task)) {}
  Request(Request&&) = default;
  ~Request() {
    if (exchange_) exchange_->Answer(std::nullopt);
  }

  void operator()() {
    std::optional<engine::EncodableValue> value;
    try {
      value = task_();
    } catch (...) {
      // a task that fails gives nothing
    }
    exchange_->Answer(std::move(value));
  }

 private:
  std::shared_ptr<Exchange> exchange_;
  MainThreadLane::Task task_;
};

}  // namespace

MainThreadLane::MainThreadLane(Post post) : post_(std::move(post)), mainThread_(std::this_thread::get_id()) {}

std::optional<engine::EncodableValue> MainThreadLane::Run(Task task, const platform::CancelToken& cancel) const {
  if (!post_) return std::nullopt;
  if (std::this_thread::get_id() == mainThread_) {
    try {
      return task();
    } catch (...) {
      return std::nullopt;
    }
  }
  auto exchange = std::make_shared<Exchange>();
  // std::function needs a copyable callable; the request is moved in only once.
  auto request = std::make_shared<Request>(exchange, std::move(task));
  post_([request] { (*request)(); });
  request.reset();

  std::unique_lock lock(exchange->mutex);
  while (!exchange->answered.wait_for(lock, kCancelPoll, [&] { return exchange->done; })) {
    if (cancel.cancelled()) return std::nullopt;
  }
  return std::move(exchange->value);
}

}  // namespace volmera_host
