// The dashboard's summary of what cleanups have reclaimed: all time, this month with its change
// on last month, last month, and a bar of the make-up by category.
#pragma once

#include <functional>
#include <vector>

#include <QStringList>

#include "app/models/activity_stats.h"
#include "app/widgets/card.h"

class QLabel;

namespace volmera {

class StackedBar;

class ReclaimedCard : public Card {
  Q_OBJECT
 public:
  explicit ReclaimedCard(std::function<void()> onViewActivity, QWidget* parent = nullptr);

  void showStats(const ActivityStats& stats);
  // The three figures, and the badge while it shows.
  QStringList texts() const;
  // The make-up bar's segments while it shows, else 0.
  int segments() const;

 private:
  std::vector<QLabel*> values_;
  QLabel* badge_ = nullptr;
  StackedBar* bar_;
};

}  // namespace volmera
