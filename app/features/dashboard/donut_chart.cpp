/*
 * Paints the usage ring and registers the class once with the accessibility helpers, which read
 * its used fraction. set stores the value and colour and repaints only when either one changes.
 */
#include "app/features/dashboard/donut_chart.h"

#include <algorithm>

#include <QPainter>

#include "app/core/theme/theme_follower.h"
#include "app/widgets/painted_accessible.h"

namespace volmera::dashboard_parts {

DonutChart::DonutChart() {
  // A function-local static is initialised only once, so the registration runs on the first
  // construction, however many charts are made.
  static const bool described = (describeFillWidgets(staticMetaObject,
                                                     [](const QWidget& ring) {
                                                       return static_cast<const DonutChart&>(ring).value();
                                                     }),
                                 true);
  (void)described;
  setFixedSize(170, 170);
}

void DonutChart::set(double value, const QColor& color) {
  if (value == value_ && color == color_) return;
  value_ = value;
  color_ = color;
  update();
}

void DonutChart::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  // Subtracting the stroke width keeps the outer half of the pen inside the widget; a 170 by 170
  // widget gives a 152 diameter.
  const double diameter = std::min(width(), height()) - kStrokeWidth;
  const QRectF circle(QPointF(width() / 2.0 - diameter / 2, height() / 2.0 - diameter / 2), QSizeF(diameter, diameter));
  painter.setPen(QPen(withOpacity(paletteFor(this).textMuted, 0.15), kStrokeWidth, Qt::SolidLine, Qt::RoundCap));
  painter.drawArc(circle, 90 * 16, -360 * 16);
  // A value of zero or less draws only the track.
  if (value_ <= 0) return;
  painter.setPen(QPen(color_, kStrokeWidth, Qt::SolidLine, Qt::RoundCap));
  // Qt counts angles counter-clockwise in sixteenths of a degree: a negative span runs clockwise.
  painter.drawArc(circle, 90 * 16, -static_cast<int>(value_ * 360 * 16));
}

}  // namespace volmera::dashboard_parts
