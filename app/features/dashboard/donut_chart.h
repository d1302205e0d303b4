// The dashboard's usage ring: a faint full track from the top, then the used arc clockwise.
// Screen readers find it as a progress bar, named by the card (setAccessibleName), whose value is
// the used share as a percent.
#pragma once

#include <QColor>
#include <QWidget>

namespace volmera::dashboard_parts {

class DonutChart : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kStrokeWidth = 18;
  DonutChart();
  // `value` is the used fraction, 0..1.
  void set(double value, const QColor& color);
  double value() const { return value_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double value_ = 0;
  QColor color_;
};

}  // namespace volmera::dashboard_parts
