// A turning arc in a palette colour, for work in progress. It turns only while shown.
#pragma once

#include <QTimer>
#include <QWidget>

#include "app/core/theme/theme_follower.h"

namespace volmera {

class Spinner : public QWidget {
  Q_OBJECT
 public:
  Spinner(int diameter, PaletteColor color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  PaletteColor color_;
  QTimer timer_;
  int angle_ = 0;
};

}  // namespace volmera
