// The band across the top of a tool screen: the screen's icon on an accent tile, its title, a
// status line under the title, and at the right whatever controls the screen puts there (under
// the title when the window is too narrow for them beside it).
#pragma once

#include <QFrame>

#include "app/core/constants/app_icons.h"

class QLabel;

namespace volmera {

class WrapLayout;

// The screen's icon on an accent tile, as the band shows it; for headers laid out otherwise.
QFrame* accentIconTile(const AppIcon& icon);

class ScreenBand : public QFrame {
  Q_OBJECT
 public:
  ScreenBand(const AppIcon& icon, const QString& title, QWidget* parent = nullptr);

  // Adds a control at the band's right, after those added before.
  void addControl(QWidget* control);
  QLabel* status() const { return status_; }

 private:
  WrapLayout* row_;
  QLabel* status_;
};

}  // namespace volmera
