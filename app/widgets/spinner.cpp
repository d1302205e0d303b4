/*
 * Paints a turning three-quarter arc, either as a widget turned by its own timer or as an icon
 * whose engine reads a shared angle at each paint.
 */
#include "app/widgets/spinner.h"

#include <QIconEngine>
#include <QPainter>

namespace volmera {
namespace {

// A turning arc filling `box`, its stroke a tenth of its width (at least 2 pixels).
void paintArc(QPainter& painter, const QRectF& box, const QColor& color, int angle) {
  painter.setRenderHint(QPainter::Antialiasing);
  // A 36-pixel box gives a 3.6-pixel stroke; a 16-pixel box gives the minimum of 2.
  QPen pen(color, std::max(2.0, box.width() / 10), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  painter.setBrush(Qt::NoBrush);
  // Inset by the pen width so the stroke and its round caps stay inside the box.
  const qreal inset = pen.widthF();
  // Qt counts arc angles in sixteenths of a degree. The start is negated so the arc turns
  // clockwise as the angle grows, and it spans 270 degrees.
  painter.drawArc(box.adjusted(inset, inset, -inset, -inset), -angle * 16, 270 * 16);
}

class SpinnerIconEngine final : public QIconEngine {
 public:
  SpinnerIconEngine(std::shared_ptr<const int> angle, QColor color) : angle_(std::move(angle)), color_(color) {}
  void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
    painter->save();
    paintArc(*painter, QRectF(rect), color_, *angle_);
    painter->restore();
  }
  // Clones share the same angle pointer, so every copy of the icon follows one angle.
  QIconEngine* clone() const override { return new SpinnerIconEngine(angle_, color_); }

 private:
  std::shared_ptr<const int> angle_;
  QColor color_;
};

}  // namespace

QIcon spinnerIcon(std::shared_ptr<const int> angle, const QColor& color) {
  return QIcon(new SpinnerIconEngine(std::move(angle), color));
}

Spinner::Spinner(int diameter, PaletteColor color, QWidget* parent) : QWidget(parent), color_(color) {
  setFixedSize(diameter, diameter);
  // A 16 ms tick of 8 degrees makes one full turn in 45 ticks, about 720 ms.
  timer_.setInterval(16);
  connect(&timer_, &QTimer::timeout, this, [this] {
    angle_ = (angle_ + 8) % 360;
    update();
  });
}

void Spinner::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  paintArc(painter, QRectF(rect()), paletteFor(this).*color_, angle_);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

}  // namespace volmera
