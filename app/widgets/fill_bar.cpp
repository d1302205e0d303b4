/*
 * Paints a rounded track in the palette's surfaceAlt and, over it, a rounded fill from the left
 * whose width is the stored fraction, limited to 0..1, in one colour or a left-to-right gradient.
 * Both setters go through showFill, which stores the values and asks for a repaint only when one
 * of them changed.
 */
#include "app/widgets/fill_bar.h"

#include <algorithm>

#include <QLinearGradient>
#include <QPainter>

#include "app/core/theme/theme_follower.h"
#include "app/widgets/painted_accessible.h"

namespace volmera {

FillBar::FillBar(int height, QWidget* parent) : QWidget(parent) {
  // The static initialiser calls describeFillWidgets just once, when the first bar is made, with
  // the class's meta-object and a reader of fill(); later bars skip it.
  static const bool described =
      (describeFillWidgets(staticMetaObject, [](const QWidget& bar) { return static_cast<const FillBar&>(bar).fill(); }),
       true);
  (void)described;
  setFixedHeight(height);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void FillBar::set(double fraction, const QColor& color) { showFill(fraction, color, color, false); }

void FillBar::setFill(double fraction, const QColor& from, const QColor& to) { showFill(fraction, from, to, true); }

void FillBar::showFill(double fraction, const QColor& from, const QColor& to, bool gradient) {
  // Equal values schedule no repaint, so a caller refreshing with the same numbers costs nothing.
  if (fraction == fill_ && from == from_ && to == to_ && gradient == gradient_) return;
  fill_ = fraction;
  from_ = from;
  to_ = to;
  gradient_ = gradient;
  update();
}

void FillBar::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  const QRectF track = rect();
  // Half the height rounds both ends fully; the fill uses the same radius so its left end matches
  // the track's.
  const double radius = track.height() / 2;
  painter.setBrush(paletteFor(this).surfaceAlt);
  painter.drawRoundedRect(track, radius, radius);
  // fill() still returns the stored value: 1.3 is drawn full, while -0.2 or 0 leaves only the
  // track.
  const double fill = std::clamp(fill_, 0.0, 1.0);
  if (fill <= 0) return;
  const QRectF filled(track.left(), track.top(), track.width() * fill, track.height());
  if (!gradient_) {
    painter.setBrush(from_);
  } else {
    // The gradient spans the filled part only: at 0.5 on a 200-pixel bar it reaches `to` at pixel
    // 100.
    QLinearGradient gradient(filled.topLeft(), filled.topRight());
    gradient.setColorAt(0, from_);
    gradient.setColorAt(1, to_);
    painter.setBrush(gradient);
  }
  painter.drawRoundedRect(filled, radius, radius);
}

}  // namespace volmera
