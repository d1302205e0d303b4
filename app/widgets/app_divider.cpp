/*
 * Paints a one-pixel line whose colour is read from the current palette at every paint, through a
 * member pointer.
 */
#include "app/widgets/app_divider.h"

#include <QPainter>

namespace volmera {

AppDivider::AppDivider(Qt::Orientation orientation, QColor AppPalette::* color, QWidget* parent)
    : QWidget(parent), color_(color) {
  // Fixed across the line, expanding along it.
  if (orientation == Qt::Horizontal) {
    setFixedHeight(1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  } else {
    setFixedWidth(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
  }
}

void AppDivider::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), AppPalette::of(this).*color_);
}

}  // namespace volmera
