// The app-wide home of the controllers. A provider is declared once as a global
// `Provider<T>` (a name, a factory and whether it is auto-dispose); the scope creates its
// instance on first use and keeps it until it is invalidated, or, for an auto-dispose provider,
// until nobody watches it any more. The app has one scope, made at start; tests make their own.
//
//   const Provider<ScanNotifier> scanProvider{"scanProvider",
//       [](ProviderScope&) { return std::make_shared<ScanNotifier>(); }};
//   scope.read(scanProvider)->startScan("C");
//   Subscription watch = scope.watch(scanProvider, [this](const ScanState& s) { show(s); });
//
// A watch tells its callback about every new state of the provider's notifier, and about the
// fresh instance's state after an invalidate. The watcher keeps the returned Subscription as a
// member, so the watch ends with it. An instance that leaves the scope has its dispose() called
// (when it has one); callers still holding it keep a valid, disposed object. Providers do not
// track each other: invalidating one leaves the instances that read it untouched.
//
// Single-threaded: the scope is used on the UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/core/state/subscription.h"
#include "engine/sequence_checker.h"

namespace volmera {

class ProviderScope;

template <typename T>
struct Provider {
  std::string name;
  std::function<std::shared_ptr<T>(ProviderScope&)> create;
  bool autoDispose = false;
};

// A provider whose instance publishes states: a StateNotifier<S> subclass.
template <typename T>
concept NotifierType = requires(T& notifier) {
  typename T::State;
  notifier.state();
  notifier.listen(std::function<void(const typename T::State&)>());
};

class ProviderScope {
 public:
  ProviderScope() = default;
  // Disposes every instance, the newest first.
  ~ProviderScope();
  ProviderScope(const ProviderScope&) = delete;
  ProviderScope& operator=(const ProviderScope&) = delete;

  // The provider's instance, created now when there is none. An auto-dispose instance that is
  // read but not watched is dropped after the current task.
  template <typename T>
  std::shared_ptr<T> read(const Provider<T>& provider) {
    auto slot = slotFor(provider);
    auto instance = std::static_pointer_cast<T>(slot->instance);
    if (slot->autoDispose && slot->watchers.empty()) dropIfUnwatchedLater(slot);
    return instance;
  }

  // Calls `onState` with each new state of the provider's notifier, creating the instance when
  // there is none. Ending the subscription of the last watcher drops an auto-dispose instance.
  template <NotifierType T>
  Subscription watch(const Provider<T>& provider, std::function<void(const typename T::State&)> onState) {
    auto slot = slotFor(provider);
    auto watcher = std::make_shared<Watcher>();
    watcher->bind = [this, &provider, onState] {
      return std::static_pointer_cast<T>(slotFor(provider)->instance)->listen(onState);
    };
    watcher->tellReplaced = [this, &provider, onState] {
      onState(std::static_pointer_cast<T>(slotFor(provider)->instance)->state());
    };
    watcher->binding = watcher->bind();
    slot->watchers.push_back(watcher);
    return unwatchHandle(slot, watcher);
  }

  // Drops the current instance (disposing it). Without watchers the next read creates a new
  // one; with watchers it is created now and every watcher is told its state.
  template <typename T>
  void invalidate(const Provider<T>& provider) {
    auto found = slots_.find(&provider);
    if (found == slots_.end()) return;
    invalidateSlot(found->second);
  }

  // Whether the provider has an instance at the moment.
  template <typename T>
  bool exists(const Provider<T>& provider) const {
    auto found = slots_.find(&provider);
    return found != slots_.end() && found->second->instance != nullptr;
  }

 private:
  struct Watcher {
    std::function<Subscription()> bind;  // listens to the current instance
    std::function<void()> tellReplaced;  // hands the new instance's state to the watcher
    Subscription binding;
    bool active = true;  // false once its subscription ended
  };

  struct Slot {
    std::string name;
    bool autoDispose = false;
    std::shared_ptr<void> instance;
    std::function<void(void*)> dispose;  // calls the instance's dispose(), if it has one
    std::vector<std::shared_ptr<Watcher>> watchers;
    bool creating = false;
    uint64_t createdAt = 0;
    void drop();
  };

  template <typename T>
  std::shared_ptr<Slot> slotFor(const Provider<T>& provider) {
    sequence_.checkCalledOnValidSequence();
    auto& slot = slots_[&provider];
    if (!slot) {
      slot = std::make_shared<Slot>();
      slot->name = provider.name;
      slot->autoDispose = provider.autoDispose;
      slot->dispose = [](void* instance) {
        if constexpr (requires(T& t) { t.dispose(); }) static_cast<T*>(instance)->dispose();
      };
    }
    if (!slot->instance) {
      auto keep = slot;  // the factory may add slots, which may rehash the map
      create(*keep, [&] { return std::static_pointer_cast<void>(provider.create(*this)); });
      return keep;
    }
    return slot;
  }

  void create(Slot& slot, const std::function<std::shared_ptr<void>()>& make);
  void invalidateSlot(const std::shared_ptr<Slot>& slot);
  void dropIfUnwatchedLater(const std::shared_ptr<Slot>& slot);
  Subscription unwatchHandle(const std::shared_ptr<Slot>& slot, const std::shared_ptr<Watcher>& watcher);

  std::unordered_map<const void*, std::shared_ptr<Slot>> slots_;
  engine::SequenceChecker sequence_;
  uint64_t creations_ = 0;
};

}  // namespace volmera
