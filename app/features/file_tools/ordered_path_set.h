// A set of paths that remembers the order they were added in, for the selections of the file
// lists. Paths compare exactly, as the native side wrote them.
#pragma once

#include <vector>

#include <QSet>
#include <QString>

namespace volmera {

class OrderedPathSet {
 public:
  OrderedPathSet() = default;
  explicit OrderedPathSet(const std::vector<QString>& paths) {
    for (const QString& path : paths) insert(path);
  }

  bool contains(const QString& path) const { return members_.contains(path); }
  bool empty() const { return order_.empty(); }
  size_t size() const { return order_.size(); }
  const std::vector<QString>& inOrder() const { return order_; }

  void insert(const QString& path) {
    if (!members_.contains(path)) {
      members_.insert(path);
      order_.push_back(path);
    }
  }
  void erase(const QString& path) {
    if (members_.remove(path)) std::erase(order_, path);
  }
  void toggle(const QString& path) { contains(path) ? erase(path) : insert(path); }

  friend bool operator==(const OrderedPathSet& a, const OrderedPathSet& b) { return a.order_ == b.order_; }

 private:
  std::vector<QString> order_;
  QSet<QString> members_;
};

}  // namespace volmera
