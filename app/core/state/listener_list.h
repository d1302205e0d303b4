// The listeners of a notifier or stream, safe against listeners that subscribe or cancel while
// being called. Single-threaded (UI thread).
#pragma once

#include <functional>
#include <memory>
#include <utility>
#include <vector>

#include "app/core/state/subscription.h"

namespace volmera::detail {

template <typename... Args>
class ListenerList {
 public:
  using Listener = std::function<void(Args...)>;

  struct Entry {
    Listener listener;
    bool active = true;
  };

  // The subscription may outlive the list: it holds the list only weakly.
  Subscription add(Listener listener) {
    auto entry = std::make_shared<Entry>(Entry{std::move(listener)});
    entries_->push_back(entry);
    return Subscription([entries = std::weak_ptr(entries_), weak = std::weak_ptr(entry)] {
      auto entry = weak.lock();
      if (!entry) return;
      entry->active = false;
      if (auto list = entries.lock()) std::erase(*list, entry);
    });
  }

  // The entries subscribed now, in subscription order; callers skip the ones that went inactive
  // while they worked through the snapshot.
  std::vector<std::shared_ptr<Entry>> snapshot() const { return *entries_; }

  void clear() {
    for (auto& entry : *entries_) entry->active = false;
    entries_->clear();
  }
  bool empty() const { return entries_->empty(); }
  size_t size() const { return entries_->size(); }

 private:
  std::shared_ptr<std::vector<std::shared_ptr<Entry>>> entries_ =
      std::make_shared<std::vector<std::shared_ptr<Entry>>>();
};

}  // namespace volmera::detail
