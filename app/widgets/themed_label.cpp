/*
 * Builds text widgets coloured from the app palette. themedLabel and wrappingLabel give a
 * plain-text QLabel a style sheet made from a palette member. ElidedLabel paints one line itself,
 * cut to its current width. SpacedLabel wraps its text through its own QTextLayout at a fixed line
 * pitch; heightForWidth and paintEvent share layOut, so the height a layout is told is the height
 * that gets drawn.
 */
#include "app/widgets/themed_label.h"

#include <algorithm>
#include <cmath>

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
    // color points to a member of AppPalette, so the lambda reads that member from whichever
    // palette it is given.
    return "color: " + cssColor(palette.*color) + "; background: transparent;";
  });
  return label;
}

QLabel* wrappingLabel(const QString& text, int pixelSize, int weight, PaletteColor color) {
  QLabel* label = themedLabel(text, pixelSize, weight, color);
  label->setWordWrap(true);
  return label;
}

void setTextColor(QLabel* label, const QColor& color) {
  // Uses the same sheet form as a themed label, so the background stays transparent when the
  // colour is replaced.
  setStyleIfChanged(label, "color: " + cssColor(color) + "; background: transparent;");
}

ElidedLabel::ElidedLabel(QWidget* parent) : QWidget(parent) {
  // Ignored width lets a layout give it any width; Fixed keeps the height at the hint's single
  // line.
  setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
}

void ElidedLabel::setText(const QString& text) {
  if (text == text_) return;
  text_ = text;
  // The hint's width depends on the text, so the layout must ask again.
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

// A zero width lets a layout squeeze it away entirely while one line's height is kept.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QFontMetrics(font()).height()); }

void ElidedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(paletteFor(this).*color_);
  // Returns the text unchanged when it fits in width(), otherwise cuts it and adds an ellipsis.
  const QString shown = fontMetrics().elidedText(text_, Qt::ElideRight, width());
  painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, shown);
}

SpacedLabel::SpacedLabel(const QString& text, int pixelSize, int weight, PaletteColor color, double lineHeight)
    : QLabel(text), pitch_(pixelSize * lineHeight) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
  setFont(uiFont(pixelSize, weight));
  followThemeWithStyleSheet(this, [color](const AppPalette& palette) {
    return "color: " + cssColor(palette.*color) + "; background: transparent;";
  });
  QSizePolicy policy = sizePolicy();
  // Makes layouts ask heightForWidth, since wrapped text grows taller as it narrows.
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

int SpacedLabel::layOut(QTextLayout& layout, int width) const {
  QString shown = text();
  // A line separator forces a break inside QTextLayout, so each line break in the text starts a
  // new line.
  shown.replace(QLatin1Char('\n'), QChar::LineSeparator);
  layout.setText(shown);
  layout.setFont(font());
  QTextOption option;
  // A word wider than the line is broken inside the word rather than running past the edge.
  option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
  layout.setTextOption(option);
  layout.beginLayout();
  int lines = 0;
  for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
    // Width can be zero or negative when margins exceed the room; a line width of at least 1 keeps
    // the layout working.
    line.setLineWidth(std::max(1, width));
    // Centres each font line in its pitch: with pitch 21 and a line height of 17, the first line
    // sits at y 2 and the second at y 23.
    line.setPosition(QPointF(0, lines * pitch_ + (pitch_ - line.height()) / 2));
    ++lines;
  }
  layout.endLayout();
  return lines;
}

int SpacedLabel::heightForWidth(int width) const {
  QTextLayout layout;
  const QMargins margins = contentsMargins();
  const int lines = layOut(layout, width - margins.left() - margins.right());
  // Empty text still reserves one line; the result is rounded up, so 3 lines at 21.5 give 65.
  return static_cast<int>(std::ceil(std::max(1, lines) * pitch_)) + margins.top() + margins.bottom();
}

QSize SpacedLabel::sizeHint() const {
  // As wide as the text on one line, up to what a reader takes in at once.
  const int width = std::min(qCeil(QFontMetricsF(font()).horizontalAdvance(text())) + 1,
                             80 * fontMetrics().averageCharWidth());
  const QMargins margins = contentsMargins();
  // heightForWidth removes the margins itself, so it is given the full width, margins included.
  return {width + margins.left() + margins.right(), heightForWidth(width + margins.left() + margins.right())};
}

QSize SpacedLabel::minimumSizeHint() const {
  // The label may narrow to about 12 average characters and grow taller as it wraps.
  const int width = std::min(sizeHint().width(), 12 * fontMetrics().averageCharWidth());
  return {width, heightForWidth(width)};
}

void SpacedLabel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setPen(palette().color(foregroundRole()));
  QTextLayout layout;
  const QRect area = contentsRect();
  // The text is laid out again on each paint at the contents width, through the same routine that
  // measured it.
  layOut(layout, area.width());
  layout.draw(&painter, area.topLeft());
}

QFont pathFont(int pixelSize) {
  QFont mono("Consolas");
  // The style hint lets font matching fall back to some monospace face when the named family is
  // absent.
  mono.setStyleHint(QFont::Monospace);
  mono.setPixelSize(pixelSize);
  return mono;
}

}  // namespace volmera
