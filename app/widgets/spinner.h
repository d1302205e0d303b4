// A turning arc in a palette colour, for work in progress. It turns only while shown.
#pragma once

#include <QIcon>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/core/theme/theme_follower.h"

namespace volmera {

// The spinner's arc as an icon, for the place a button keeps for its icon: painted at the angle
// (in degrees) that `angle` holds whenever the button is painted, so the button turns it by
// changing the angle and repainting.
QIcon spinnerIcon(std::shared_ptr<const int> angle, const QColor& color);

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
