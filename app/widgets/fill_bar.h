// A bar on a rounded track, filled from the left to a fraction in one colour or a left-to-right
// gradient: a drive's usage, a battery's charge, a month's share.
#pragma once

#include <QColor>
#include <QWidget>

namespace volmera {

class FillBar : public QWidget {
  Q_OBJECT
 public:
  explicit FillBar(int height, QWidget* parent = nullptr);
  // The fill is drawn limited to 0..1, in one colour or shading from `from` to `to`.
  void set(double fraction, const QColor& color);
  void setFill(double fraction, const QColor& from, const QColor& to);
  double fill() const { return fill_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void showFill(double fraction, const QColor& from, const QColor& to, bool gradient);

  double fill_ = 0;
  QColor from_, to_;
  bool gradient_ = false;
};

}  // namespace volmera
