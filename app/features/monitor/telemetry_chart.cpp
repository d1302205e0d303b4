/*
 * Turns one history into chart geometry and paints it. `sparklineGeometry` is a pure function: it
 * maps values between `minValue` and `top` onto y positions, with y 0 at the top edge, and spaces
 * them evenly across the width. The widget stores the pointer and style passed to `setData` and
 * recomputes the geometry at its current size on every paint. It draws the grid, the gradient
 * fill, the curve and the end marker in that order, each over the one before.
 */
#include "app/features/monitor/telemetry_chart.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "app/core/theme/app_palette.h"
#include "app/widgets/painted_accessible.h"

namespace volmera {

SparklineGeometry sparklineGeometry(const std::vector<double>& data, double minValue,
                                    std::optional<double> maxValue, bool showGrid, double w, double h) {
  SparklineGeometry geometry;
  // Written as `!(w > 0)` so that NaN sizes are rejected as well.
  if (data.empty() || !(w > 0) || !(h > 0)) return geometry;
  // The middle line comes first, then the quarter and three-quarter lines.
  if (showGrid) geometry.gridYs = {0.5 * h, 0.25 * h, 0.75 * h};

  if (maxValue) {
    geometry.top = *maxValue;
  } else {
    // Leaves 15% headroom: with a peak of 80 the top is 92, so with `minValue` 0 the peak sits
    // about 13% of the height below the edge. If every value is at or below zero, the top becomes
    // 1.
    const double largest = std::max(0.0, *std::max_element(data.begin(), data.end()));
    geometry.top = largest > 0 ? largest * 1.15 : 1.0;
  }
  // The 0.001 floor avoids a division by zero when `top` equals `minValue`.
  const double range = std::max(geometry.top - minValue, 0.001);
  const size_t n = data.size();
  // With a single value there is no spacing to compute; it sits at x 0.
  const double dx = n > 1 ? w / static_cast<double>(n - 1) : w;
  geometry.points.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    // A scale whose top lies below its bottom still draws every value inside the area.
    const double v = std::max(minValue, std::min(data[i], geometry.top));
    // Example: with min 0, top 100 and a height of 40, the value 25 gives (1 − 0.25) × 40 = 30.
    const double y = std::clamp((1.0 - (v - minValue) / range) * h, 0.0, h);
    geometry.points.emplace_back(static_cast<double>(i) * dx, y);
  }
  geometry.drawsCurve = n >= 2;
  return geometry;
}

TelemetrySparklineChart::TelemetrySparklineChart(int height, QWidget* parent) : QWidget(parent) {
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_TransparentForMouseEvents);
  // The static makes the registration run once, for the first chart built, not once per instance.
  static const bool described = (describePaintedWidgets(staticMetaObject, QAccessible::Chart), true);
  (void)described;
}

void TelemetrySparklineChart::setData(MetricHistory data, const Style& style) {
  // Changes to min, max or grid alone do not count as a change, so they show only at the next
  // repaint.
  const bool changed = data != data_ || style.lineColor != style_.lineColor || style.fillColor != style_.fillColor;
  data_ = std::move(data);
  style_ = style;
  if (changed) {
    ++repaintRequests_;
    update();
  }
}

void TelemetrySparklineChart::paintEvent(QPaintEvent*) {
  // A chart that has never been given data paints nothing, not even its grid.
  if (!data_) return;
  const SparklineGeometry geometry = sparklineGeometry(*data_, style_.minValue, style_.maxValue, style_.showGrid,
                                                      width(), height());
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(withOpacity(style_.lineColor, 0.08), 1));
  for (double y : geometry.gridYs) painter.drawLine(QPointF(0, y), QPointF(width(), y));
  // A single value shows only the grid.
  if (!geometry.drawsCurve) return;

  // Each segment leaves and enters its points horizontally.
  const auto& points = geometry.points;
  QPainterPath curve(points.front());
  for (size_t i = 1; i < points.size(); ++i) {
    const QPointF& a = points[i - 1];
    const QPointF& b = points[i];
    const double mx = (a.x() + b.x()) / 2;
    // Both control points share the midpoint x. For a at (0,40) and b at (10,20), the controls are
    // (5,40) and (5,20).
    curve.cubicTo(QPointF(mx, a.y()), QPointF(mx, b.y()), b);
  }

  QPainterPath fill = curve;
  // The fill drops from the last point to the bottom edge, runs back along it and rises to the
  // first point.
  fill.lineTo(points.back().x(), height());
  fill.lineTo(points.front().x(), height());
  fill.closeSubpath();
  QLinearGradient gradient(0, 0, 0, height());
  gradient.setColorAt(0, withOpacity(style_.fillColor, 0.35));
  gradient.setColorAt(1, withOpacity(style_.fillColor, 0));
  // The area's only slanted edge lies under the line, so smoothing its fill shows nowhere and
  // would cost most of the chart's drawing.
  painter.setRenderHint(QPainter::Antialiasing, false);
  painter.fillPath(fill, gradient);
  painter.setRenderHint(QPainter::Antialiasing, true);

  QPen stroke(style_.lineColor, 2);
  stroke.setCapStyle(Qt::RoundCap);
  stroke.setJoinStyle(Qt::RoundJoin);
  painter.strokePath(curve, stroke);

  painter.setPen(Qt::NoPen);
  painter.setBrush(withOpacity(style_.lineColor, 0.3));
  // The newest value gets a faint 5-pixel halo under a solid 3-pixel dot.
  painter.drawEllipse(points.back(), 5, 5);
  painter.setBrush(style_.lineColor);
  painter.drawEllipse(points.back(), 3, 3);
}

}  // namespace volmera
