/*
 * Paints weighted segments across a pill-shaped track and maps x positions back to segments for
 * tooltips. segmentRects is the one place where segment widths are worked out. Painting and hit
 * testing both use it, so what the user sees and what is found under the pointer agree. The
 * accessible description is registered once and reads labels().
 */
#include "app/widgets/stacked_bar.h"

#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStringList>
#include <QToolTip>

#include "app/core/theme/app_palette.h"
#include "app/widgets/painted_accessible.h"

namespace volmera {

StackedBar::StackedBar(int height, QWidget* parent) : QWidget(parent) {
  // A function-local static, so registration runs only on the first bar built and then covers
  // every StackedBar.
  static const bool described = (describePaintedWidgets(staticMetaObject, QAccessible::Chart,
                                                        [](const QWidget& bar) {
                                                          return static_cast<const StackedBar&>(bar).labels();
                                                        }),
                                 true);
  (void)described;
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void StackedBar::setSegments(std::vector<Segment> segments) {
  segments_ = std::move(segments);
  update();
}

QString StackedBar::labels() const {
  QStringList labels;
  for (const Segment& segment : segments_) labels << segment.label;
  return labels.join(QStringLiteral("; "));
}

std::vector<QRectF> StackedBar::segmentRects() const {
  double total = 0;
  for (const Segment& segment : segments_) total += segment.weight;
  std::vector<QRectF> rects;
  double left = 0;
  for (const Segment& segment : segments_) {
    // Weights 1 and 3 in a 200-pixel bar give widths of 50 and 150. With a total of zero every
    // width is zero, so segmentAt finds nothing.
    const double span = total > 0 ? width() * segment.weight / total : 0;
    rects.emplace_back(left, 0, span, height());
    left += span;
  }
  return rects;
}

int StackedBar::segmentAt(int x) const {
  const std::vector<QRectF> rects = segmentRects();
  for (size_t i = 0; i < rects.size(); ++i) {
    // A half-open range, so an x on a boundary belongs to the segment on the right.
    if (x >= rects[i].left() && x < rects[i].right()) return static_cast<int>(i);
  }
  return -1;
}

bool StackedBar::event(QEvent* event) {
  // The event is consumed either way: off every segment the tooltip is hidden rather than falling
  // back to the widget's own.
  if (tooltips_ && event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const int at = segmentAt(help->pos().x());
    if (at >= 0) {
      QToolTip::showText(help->globalPos(), segments_[static_cast<size_t>(at)].label, this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

void StackedBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath clip;
  // A corner radius of half the height gives round ends, and every segment is clipped to them.
  clip.addRoundedRect(rect(), height() / 2.0, height() / 2.0);
  painter.setClipPath(clip);
  painter.fillRect(rect(), AppPalette::of(this).surfaceAlt);
  const std::vector<QRectF> rects = segmentRects();
  // Each reaches half a pixel under the next, so no seam of the track shows between them.
  for (size_t i = 0; i < rects.size(); ++i) painter.fillRect(rects[i].adjusted(0, 0, 0.5, 0), segments_[i].color);
}

}  // namespace volmera
