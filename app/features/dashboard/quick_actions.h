// The dashboard's five quick actions, each a card with its own gradient that leads into another
// tool; the cards wrap onto further rows when the width runs out.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QString>
#include <QWidget>

namespace volmera {

namespace dashboard_parts {
class QuickActionCard;
}

class QuickActions : public QWidget {
  Q_OBJECT
 public:
  // A tap on a card calls `onTap` with its title.
  explicit QuickActions(std::function<void(const QString& title)> onTap, QWidget* parent = nullptr);

  // Where the action with this title leads, if there is one.
  std::optional<QString> routeOf(const QString& title) const;

 private:
  std::vector<dashboard_parts::QuickActionCard*> cards_;
};

}  // namespace volmera
