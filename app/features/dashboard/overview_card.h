// The dashboard's card of the chosen drive: the usage ring with its percent, the drive's name
// and file system, an Auto Clean button, and the used, free and total space. Narrow, the details
// go under the ring.
#pragma once

#include <functional>
#include <vector>

#include <QColor>

#include "app/models/drive_info.h"
#include "app/widgets/card.h"

class QBoxLayout;
class QLabel;

namespace volmera {

class ElidedLabel;

namespace dashboard_parts {
class DonutChart;
}

class OverviewCard : public Card {
  Q_OBJECT
 public:
  explicit OverviewCard(std::function<void()> onAutoClean, QWidget* parent = nullptr);

  void showDrive(const DriveInfo& drive);
  QString percent() const;
  QColor color() const { return color_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QBoxLayout* row_;
  dashboard_parts::DonutChart* ring_;
  QLabel* percent_;
  ElidedLabel* title_;
  QLabel* fileSystem_;
  std::vector<QFrame*> dots_;
  std::vector<QLabel*> values_;
  QColor color_;
};

}  // namespace volmera
