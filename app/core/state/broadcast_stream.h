// A stream of values with any number of listeners. `add` hands the value to every listener
// subscribed at that moment, each delivery a task of its own through `scheduler()`; a listener
// that subscribes later gets only later values (no replay), and one that cancels before its
// delivery runs gets nothing more.
//
// Single-threaded: values are added and listened to on the UI thread only.
#pragma once

#include <functional>
#include <memory>
#include <utility>

#include "app/core/state/listener_list.h"
#include "app/core/state/scheduler.h"
#include "app/core/state/subscription.h"
#include "engine/sequence_checker.h"

namespace volmera {

template <typename T>
class BroadcastStream {
 public:
  using Listener = std::function<void(const T&)>;

  Subscription listen(Listener listener) const { return listeners_->add(std::move(listener)); }

 private:
  template <typename>
  friend class StreamController;
  using List = detail::ListenerList<const T&>;
  explicit BroadcastStream(std::shared_ptr<List> listeners) : listeners_(std::move(listeners)) {}
  std::shared_ptr<List> listeners_;
};

template <typename T>
class StreamController {
 public:
  StreamController() = default;
  StreamController(const StreamController&) = delete;
  StreamController& operator=(const StreamController&) = delete;

  // The listening side; copies share this controller's listeners.
  BroadcastStream<T> stream() const { return BroadcastStream<T>(listeners_); }

  void add(T value) {
    sequence_.checkCalledOnValidSequence();
    auto shared = std::make_shared<const T>(std::move(value));
    for (auto& entry : listeners_->snapshot()) {
      scheduler().post([entry, shared] {
        if (entry->active) entry->listener(*shared);
      });
    }
  }

  bool hasListener() const { return !listeners_->empty(); }

 private:
  std::shared_ptr<typename BroadcastStream<T>::List> listeners_ =
      std::make_shared<typename BroadcastStream<T>::List>();
  engine::SequenceChecker sequence_;
};

}  // namespace volmera
