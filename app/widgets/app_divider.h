// A 1-pixel line in one of the palette's colours, following the theme.
#pragma once

#include <QWidget>

#include "app/core/theme/app_palette.h"

namespace volmera {

class AppDivider : public QWidget {
  Q_OBJECT
 public:
  explicit AppDivider(Qt::Orientation orientation, QColor AppPalette::* color = &AppPalette::divider,
                      QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor AppPalette::* color_;
};

}  // namespace volmera
