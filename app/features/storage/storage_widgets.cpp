#include "app/features/storage/storage_widgets.h"

#include <QPainter>
#include <QPointer>

#include "app/core/theme/app_fonts.h"

namespace volmera {

IconGlyph::IconGlyph(const AppIcon& icon, int pixelSize, const QColor& color, QWidget* parent)
    : QLabel(parent), pixelSize_(pixelSize), color_(color) {
  setFont(iconFont(pixelSize));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  setFixedSize(pixelSize + 2, pixelSize + 2);
  setIcon(icon);
  setColor(color);
}

void IconGlyph::setIcon(const AppIcon& icon) { setText(icon.glyph()); }

void IconGlyph::setColor(const QColor& color) {
  color_ = color;
  setStyleIfChanged(this, "color: " + cssColor(color) + "; background: transparent;");
}

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  setToolTip(QString());
  updateGeometry();
  update();
}

void ElidedLabel::setColor(const QColor& color) {
  color_ = color;
  update();
}

QSize ElidedLabel::sizeHint() const {
  const QFontMetrics metrics(font());
  return QSize(metrics.horizontalAdvance(text_), metrics.height());
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(color_.isValid() ? color_ : palette().color(QPalette::WindowText));
  const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

Spinner::Spinner(int diameter, const QColor& color, QWidget* parent) : QWidget(parent), color_(color) {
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
  QPen pen(color_, std::max(2, width() / 10), Qt::SolidLine, Qt::RoundCap);
  painter.setPen(pen);
  const qreal inset = pen.widthF();
  painter.drawArc(QRectF(rect()).adjusted(inset, inset, -inset, -inset), -angle_ * 16, 270 * 16);
}

void Spinner::showEvent(QShowEvent*) { timer_.start(); }
void Spinner::hideEvent(QHideEvent*) { timer_.stop(); }

void showSnackBar(QWidget* anchor, const QString& text, const QColor& background, int milliseconds) {
  if (!anchor) return;
  QWidget* host = anchor->window();
  auto* bar = new QLabel(host);
  bar->setTextFormat(Qt::PlainText);
  bar->setText(text);
  bar->setWordWrap(true);
  bar->setStyleSheet("QLabel { background: " + cssColor(background) +
                     "; color: white; border-radius: 8px; padding: 12px 16px; font-size: 13px; }");
  bar->setMaximumWidth(std::max(200, host->width() - 48));
  bar->adjustSize();
  bar->move((host->width() - bar->width()) / 2, host->height() - bar->height() - 24);
  bar->raise();
  bar->show();
  QTimer::singleShot(milliseconds, bar, &QObject::deleteLater);
}

QIcon glyphIcon(const AppIcon& icon, const QColor& color, int pixelSize) {
  QPixmap pixmap(pixelSize * 2, pixelSize * 2);  // drawn at twice the size for sharp scaling
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(iconFont(pixelSize * 2));
  painter.setPen(color);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, icon.glyph());
  painter.end();
  return QIcon(pixmap);
}

void setStyleIfChanged(QWidget* widget, const QString& sheet) {
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

AppPalette paletteFor(const QWidget* widget) { return AppPalette::of(widget ? widget->window() : nullptr); }

QString cssColor(const QColor& color) {
  return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

}  // namespace volmera
