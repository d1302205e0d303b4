#include "app/widgets/themed_label.h"

#include <QPainter>
#include <QtMath>

#include "app/core/theme/app_fonts.h"
#include "app/widgets/style_sheets.h"

namespace volmera {

QLabel* themedLabel(const QString& text, int pixelSize, int weight, PaletteColor color) {
  auto* label = new QLabel(text);
  label->setTextFormat(Qt::PlainText);
  label->setFont(uiFont(pixelSize, weight));
  followThemeWithStyleSheet(label, [color](const AppPalette& palette) {
    return "color: " + cssColor(palette.*color) + "; background: transparent;";
  });
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  setStyleIfChanged(label, "color: " + cssColor(color) + "; background: transparent;");
}

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  updateGeometry();
  update();
}

void ElidedLabel::setColor(PaletteColor color) {
  color_ = color;
  update();
}

QSize ElidedLabel::sizeHint() const {
  // Rounded up: a width rounded to the nearest pixel can be a fraction short of the text, which
  // is then cut although it was given all the room it asked for.
  const QFontMetricsF metrics(font());
  return QSize(qCeil(metrics.horizontalAdvance(text_)), qCeil(metrics.height()));
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(paletteFor(this).*color_);
  const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

QFont pathFont(int pixelSize) {
  QFont mono("Consolas");
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(pixelSize);
  return mono;
}

}  // namespace volmera
