// A controller's published state. States are immutable structs, replaced whole by setState;
// every listener is told, synchronously and in subscription order, about every new state.
// A state struct offers `copyWith(Patch)`, where the patch holds optional fields and is written
// with designated initialisers: `setState(state().copyWith({.isScanning = true}))`. Give every
// patch member a default initialiser (`std::optional<bool> isScanning{};`): without one, GCC's
// -Wextra warns about each field a patch leaves out.
//
// Single-threaded: states are set and listened to on the UI thread only.
#pragma once

#include <functional>
#include <utility>

#include "app/core/state/listener_list.h"
#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "engine/sequence_checker.h"

namespace volmera {

template <typename S>
class StateNotifier {
 public:
  using State = S;
  using Listener = std::function<void(const S&)>;

  explicit StateNotifier(S initial) : state_(std::move(initial)) {}
  virtual ~StateNotifier() = default;
  StateNotifier(const StateNotifier&) = delete;
  StateNotifier& operator=(const StateNotifier&) = delete;

  const S& state() const { return state_; }

  // Replaces the state and tells every listener. After dispose() it does nothing: a late
  // continuation of a disposed controller publishes nothing.
  void setState(S next) {
    sequence_.checkCalledOnValidSequence();
    if (!mounted()) return;
    state_ = std::move(next);
    for (const auto& entry : listeners_.snapshot()) {
      // A listener may replace the state again; the later ones still see the newest state.
      if (entry->active) entry->listener(state_);
    }
  }

  // `listener` runs on every later setState until the subscription ends.
  Subscription listen(Listener listener) {
    sequence_.checkCalledOnValidSequence();
    return listeners_.add(std::move(listener));
  }

  // False once disposed. Continuations check this (or aliveToken()) before touching the
  // controller.
  bool mounted() const { return liveness_.alive(); }
  LivenessToken aliveToken() const { return liveness_.token(); }

  // Ends the controller: it stops publishing and drops its listeners. Subclasses that own
  // timers or subscriptions override this, release them, and call the base.
  virtual void dispose() {
    sequence_.checkCalledOnValidSequence();
    liveness_.end();
    listeners_.clear();
  }

 private:
  S state_;
  detail::ListenerList<const S&> listeners_;
  Liveness liveness_;
  engine::SequenceChecker sequence_;
};

}  // namespace volmera
