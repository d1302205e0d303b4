// The result of an operation that finishes later: a `Promise<T>` completes it once, with a value
// or an exception, and every `Future<T>` copy sees that outcome. A function returning
// `Future<T>` may be a coroutine (`co_await` other futures, `co_return` the value); an exception
// thrown inside it fails its future and is rethrown at the `co_await` of whoever waits.
//
// Continuations, including the resumption of a coroutine, always run through `scheduler()`:
// never inside setValue/setError, and never inline at a `co_await` of a ready future. So the code
// after an await always runs later, as a task of its own, which keeps orders such as "publish,
// then save" independent of how fast the other side answers.
//
// Single-threaded: futures are made, completed and awaited on the UI thread only.
//
// Lifetime rules for callers:
// - A coroutine starts at once and runs until its first co_await; its frame lives until it ends.
// - A coroutine lambda must not rely on its captures after the first co_await (the lambda object
//   is usually gone by then): pass what it needs as parameters.
// - A member-function coroutine of a controller checks a LivenessToken after each co_await.
// - When the last Promise of a future is dropped uncompleted, the future fails with
//   BrokenPromise, so nobody waits for ever.
// - GCC 12 rejects a braced list inside a co_await expression ("array used as initializer"):
//   build the vector first, `std::vector<std::string> paths{p}; co_await recycle(paths);`.
#pragma once

#include <chrono>
#include <coroutine>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "app/core/state/scheduler.h"

namespace volmera {

template <typename T>
class Future;
template <typename T>
class Promise;

// What waiters of a future get when the operation ended without answering.
class BrokenPromise : public std::logic_error {
 public:
  BrokenPromise() : std::logic_error("The operation ended without a result") {}
};

namespace detail {

template <typename T>
using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;

template <typename T>
struct FutureState {
  std::optional<Stored<T>> value;
  std::exception_ptr error;
  std::vector<Task> continuations;

  bool done() const { return value.has_value() || error != nullptr; }

  void whenDone(Task task) {
    if (done()) {
      scheduler().post(std::move(task));
    } else {
      continuations.push_back(std::move(task));
    }
  }

  void runContinuations() {
    std::vector<Task> pending = std::exchange(continuations, {});
    for (Task& task : pending) scheduler().post(std::move(task));
  }
};

// Held by every copy of a Promise; the last one to go fails a future nobody completed.
template <typename T>
struct Producer {
  std::shared_ptr<FutureState<T>> state = std::make_shared<FutureState<T>>();
  ~Producer() {
    if (!state->done()) {
      state->error = std::make_exception_ptr(BrokenPromise());
      state->runContinuations();
    }
  }
};

// Owns a suspended coroutine until it is resumed. A resume task that is dropped unrun (its
// scheduler went away) destroys the frame, so no frame is leaked and its own future breaks.
class ResumeOwner {
 public:
  explicit ResumeOwner(std::coroutine_handle<> handle) : handle_(handle) {}
  ~ResumeOwner() {
    if (handle_) handle_.destroy();
  }
  ResumeOwner(const ResumeOwner&) = delete;
  ResumeOwner& operator=(const ResumeOwner&) = delete;
  void resume() { std::exchange(handle_, {}).resume(); }

 private:
  std::coroutine_handle<> handle_;
};

template <typename T>
struct IsFuture : std::false_type {};
template <typename T>
struct IsFuture<Future<T>> : std::true_type {};

template <typename R>
struct Flatten {
  using type = R;
};
template <typename U>
struct Flatten<Future<U>> {
  using type = U;
};

template <typename T, typename F>
struct ThenResult {
  using type = std::invoke_result_t<F&, const T&>;
};
template <typename F>
struct ThenResult<void, F> {
  using type = std::invoke_result_t<F&>;
};

template <typename T>
struct CoroutinePromise;

}  // namespace detail

template <typename T>
class Promise {
 public:
  using Stored = detail::Stored<T>;

  Promise() = default;

  Future<T> future() const { return Future<T>(producer_->state); }
  bool completed() const { return producer_->state->done(); }

  // Each returns true when it completed the future, false when it was already complete (the
  // later outcome is dropped: the first answer wins).
  bool setValue(Stored value)
    requires(!std::is_void_v<T>)
  {
    return complete([&](auto& state) { state.value.emplace(std::move(value)); });
  }
  bool setValue()
    requires std::is_void_v<T>
  {
    return complete([](auto& state) { state.value.emplace(); });
  }
  bool setError(std::exception_ptr error) {
    if (!error) error = std::make_exception_ptr(std::logic_error("Failed with no error"));
    return complete([&](auto& state) { state.error = std::move(error); });
  }

 private:
  template <typename Fill>
  bool complete(Fill fill) {
    detail::FutureState<T>& state = *producer_->state;
    if (state.done()) return false;
    fill(state);
    state.runContinuations();
    return true;
  }

  std::shared_ptr<detail::Producer<T>> producer_ = std::make_shared<detail::Producer<T>>();
};

template <typename T>
class Future {
 public:
  using Stored = detail::Stored<T>;
  using promise_type = detail::CoroutinePromise<T>;

  // An empty future belongs to no operation: valid() is false and it must not be awaited.
  Future() = default;

  static Future ready(Stored value)
    requires(!std::is_void_v<T>)
  {
    Promise<T> promise;
    promise.setValue(std::move(value));
    return promise.future();
  }
  static Future ready()
    requires std::is_void_v<T>
  {
    Promise<T> promise;
    promise.setValue();
    return promise.future();
  }
  static Future failed(std::exception_ptr error) {
    Promise<T> promise;
    promise.setError(std::move(error));
    return promise.future();
  }

  bool valid() const { return state_ != nullptr; }
  bool isReady() const { return state_ && state_->done(); }
  bool hasValue() const { return state_ && state_->value.has_value(); }
  bool hasError() const { return state_ && state_->error != nullptr; }
  std::exception_ptr error() const { return state_ ? state_->error : nullptr; }

  // The value of a ready future; rethrows its error when it failed. Not for pending futures.
  const Stored& value() const
    requires(!std::is_void_v<T>)
  {
    rethrowIfFailed();
    return *state_->value;
  }
  void value() const
    requires std::is_void_v<T>
  {
    rethrowIfFailed();
  }

  // A future of `f(value)` (or `f()` for a void future), run through the scheduler once this
  // one has a value. When `f` returns a future, the result follows that future. An error of
  // this future, or one thrown by `f`, fails the result without calling anything further.
  // `f` must be copyable.
  template <typename F>
  auto then(F f) const {
    using Raw = typename detail::ThenResult<T, F>::type;
    using Out = typename detail::Flatten<Raw>::type;
    Promise<Out> next;
    state_->whenDone([state = state_, next, f = std::move(f)]() mutable {
      if (state->error) {
        next.setError(state->error);
        return;
      }
      try {
        if constexpr (detail::IsFuture<Raw>::value) {
          Raw inner = callWith(f, *state);
          inner.onComplete([next](const Raw& done) mutable { forwardOutcome(done, next); });
        } else if constexpr (std::is_void_v<Raw>) {
          callWith(f, *state);
          next.setValue();
        } else {
          next.setValue(callWith(f, *state));
        }
      } catch (...) {
        next.setError(std::current_exception());
      }
    });
    return next.future();
  }

  // Runs `f(*this)` through the scheduler once this future is complete, with a value or an
  // error.
  void onComplete(std::function<void(const Future&)> f) const {
    state_->whenDone([self = *this, f = std::move(f)] { f(self); });
  }

  auto operator co_await() const& { return Awaiter{state_, false}; }
  // Awaiting a temporary (the usual `co_await call()`): when no other future, promise or
  // continuation holds the outcome any more, the value is taken rather than copied, so a reply
  // of thousands of entries is not copied again at every await it passes through.
  auto operator co_await() && { return Awaiter{std::move(state_), true}; }

 private:
  struct Awaiter {
    std::shared_ptr<detail::FutureState<T>> state;
    bool mayTake;
    // Never resumes inline, even when the value is already there.
    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle) {
      auto owner = std::make_shared<detail::ResumeOwner>(handle);
      state->whenDone([owner] { owner->resume(); });
    }
    T await_resume() {
      if (state->error) std::rethrow_exception(state->error);
      if constexpr (!std::is_void_v<T>) {
        if (mayTake && state.use_count() == 1) return std::move(*state->value);
        return *state->value;
      }
    }
  };

  template <typename>
  friend class Promise;
  template <typename>
  friend class Future;

  explicit Future(std::shared_ptr<detail::FutureState<T>> state) : state_(std::move(state)) {}

  void rethrowIfFailed() const {
    if (!state_ || !state_->done()) throw std::logic_error("Future is not complete");
    if (state_->error) std::rethrow_exception(state_->error);
  }

  template <typename F>
  static decltype(auto) callWith(F& f, const detail::FutureState<T>& state) {
    if constexpr (std::is_void_v<T>) {
      return f();
    } else {
      return f(*state.value);
    }
  }

  template <typename U>
  static void forwardOutcome(const Future<U>& done, Promise<U>& next) {
    if (done.hasError()) {
      next.setError(done.error());
    } else if constexpr (std::is_void_v<U>) {
      next.setValue();
    } else {
      next.setValue(done.value());
    }
  }

  std::shared_ptr<detail::FutureState<T>> state_;
};

namespace detail {

// The coroutine side of Future<T>: the body starts at once and its frame frees itself at the end.
template <typename T>
struct CoroutinePromiseBase {
  Promise<T> promise;
  Future<T> get_return_object() { return promise.future(); }
  std::suspend_never initial_suspend() noexcept { return {}; }
  std::suspend_never final_suspend() noexcept { return {}; }
  void unhandled_exception() { promise.setError(std::current_exception()); }
};

template <typename T>
struct CoroutinePromise : CoroutinePromiseBase<T> {
  void return_value(Stored<T> value) { this->promise.setValue(std::move(value)); }
};

template <>
struct CoroutinePromise<void> : CoroutinePromiseBase<void> {
  void return_void() { this->promise.setValue(); }
};

}  // namespace detail

// A future that completes `duration` from now.
inline Future<void> delay(std::chrono::milliseconds duration) {
  Promise<void> promise;
  // The timer's task holds its own handle, so the timer runs although no caller keeps it; the
  // scheduler drops the task (and with it the handle) once it has fired.
  auto timer = std::make_shared<TimerHandle>();
  *timer = scheduler().oneShot(duration, [promise, timer]() mutable { promise.setValue(); });
  return promise.future();
}

// `source`'s value, or none when it has not completed within `limit`. The operation itself goes
// on; its late value or late error is ignored. An error before the limit fails the result.
template <typename T>
  requires(!std::is_void_v<T>)
Future<std::optional<T>> withTimeout(Future<T> source, std::chrono::milliseconds limit) {
  Promise<std::optional<T>> result;
  auto timer = std::make_shared<TimerHandle>(
      scheduler().oneShot(limit, [result]() mutable { result.setValue(std::nullopt); }));
  source.onComplete([result, timer](const Future<T>& done) mutable {
    timer->cancel();
    if (done.hasError()) {
      result.setError(done.error());
    } else {
      result.setValue(done.value());
    }
  });
  return result.future();
}

}  // namespace volmera
