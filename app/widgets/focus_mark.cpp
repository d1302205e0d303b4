/*
 * Strokes the focus outline in the accent colour, saving and restoring the painter so the caller's
 * pen, brush and hints stay as they were.
 */
#include "app/widgets/focus_mark.h"

#include <QPainter>

#include "app/core/theme/app_palette.h"

namespace volmera {

void paintFocusMark(QPainter& painter, const QRectF& rect, const AppPalette& palette, double radius) {
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(palette.accent, kFocusOutlineWidth));
  painter.setBrush(Qt::NoBrush);
  // The stroke straddles its path, so half the width of inset keeps all 1.5 pixels inside `rect`.
  const double inset = kFocusOutlineWidth / 2;
  painter.drawRoundedRect(rect.adjusted(inset, inset, -inset, -inset), radius, radius);
  painter.restore();
}

}  // namespace volmera
