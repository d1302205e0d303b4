/*
 * Carries out the scope's lifecycle. It creates an instance and throws for a provider that reaches
 * itself. On invalidate it replaces the instance and rebinds its watchers. It drops instances when
 * the scope ends, or when an auto-dispose provider loses its last watcher. Each slot holds one
 * instance, its watchers and a creation number.
 */
#include "app/core/state/provider_scope.h"

#include <algorithm>

#include "app/core/state/scheduler.h"

namespace volmera {

ProviderScope::~ProviderScope() {
  std::vector<std::shared_ptr<Slot>> live;
  for (auto& [key, slot] : slots_) {
    if (slot->instance) live.push_back(slot);
  }
  // A larger createdAt means made later. Provider A whose factory reads B finishes after B, so A
  // is disposed before B.
  std::sort(live.begin(), live.end(), [](const auto& a, const auto& b) { return a->createdAt > b->createdAt; });
  for (auto& slot : live) {
    slot->watchers.clear();
    slot->drop();
  }
}

void ProviderScope::Slot::drop() {
  if (!instance) return;
  auto old = std::move(instance);
  // The slot is already empty while dispose() runs.
  instance = nullptr;
  dispose(old.get());
}

void ProviderScope::create(Slot& slot, const std::function<std::shared_ptr<void>()>& make) {
  // The flag is still set when make() reaches this slot again, so A reading B reading A throws
  // instead of recursing.
  if (slot.creating) throw std::logic_error("Provider " + slot.name + " depends on itself");
  slot.creating = true;
  try {
    auto instance = make();
    slot.creating = false;
    if (!instance) throw std::logic_error("Provider " + slot.name + " created nothing");
    slot.instance = std::move(instance);
    // Numbers count up from 1 across the scope; only the destructor's order uses them.
    slot.createdAt = ++creations_;
  } catch (...) {
    slot.creating = false;
    throw;
  }
}

void ProviderScope::invalidateSlot(const std::shared_ptr<Slot>& slot) {
  if (!slot->instance) return;
  // The old instance stops talking to the watchers before it is disposed.
  for (auto& watcher : slot->watchers) watcher->binding.cancel();
  slot->drop();
  if (slot->watchers.empty()) return;
  // A copy is iterated because a callback may end a watch, erasing it from slot->watchers.
  auto watchers = slot->watchers;
  // The first bind() goes through slotFor, which creates the fresh instance; the others reuse it.
  for (auto& watcher : watchers) watcher->binding = watcher->bind();
  // A watcher's callback may end other watches (a screen closing another): skip those.
  for (auto& watcher : watchers) {
    if (watcher->active) watcher->tellReplaced();
  }
}

void ProviderScope::dropIfUnwatchedLater(const std::shared_ptr<Slot>& slot) {
  // Dropping later lets the caller use the instance for the rest of its task; a watch made
  // meanwhile keeps it.
  scheduler().post([weak = std::weak_ptr(slot)] {
    auto slot = weak.lock();
    if (slot && slot->watchers.empty()) slot->drop();
  });
}

Subscription ProviderScope::unwatchHandle(const std::shared_ptr<Slot>& slot,
                                          const std::shared_ptr<Watcher>& watcher) {
  return Subscription([weakSlot = std::weak_ptr(slot), weakWatcher = std::weak_ptr(watcher)] {
    auto slot = weakSlot.lock();
    auto watcher = weakWatcher.lock();
    if (!watcher) return;
    watcher->active = false;
    watcher->binding.cancel();
    // With the scope gone, only the watcher is switched off.
    if (!slot) return;
    std::erase(slot->watchers, watcher);
    // Other instances stay until invalidated or the scope ends.
    if (slot->autoDispose && slot->watchers.empty()) slot->drop();
  });
}

}  // namespace volmera
