#include "app/widgets/spinner.h"

#include <QPainter>

namespace volmera {

Spinner::Spinner(int diameter, PaletteColor color, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(diameter, diameter);
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPen pen(paletteFor(this).*color_, std::max(2, width() / 10), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  const qreal inset = pen.widthF();
  painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace volmera
