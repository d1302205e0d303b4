// Text in the theme's colours: a plain label of one size, weight and palette colour, and a
// one-line label that cuts itself with "…". Neither reads its text as markup, so any outside
// text (a file name, a path) shows as it is.
#pragma once

#include <QLabel>
#include <QTextLayout>
#include <QWidget>

#include "app/core/theme/theme_follower.h"

namespace volmera {

QLabel* themedLabel(const QString& text, int pixelSize, int weight, PaletteColor color);
// The same for a heading's title or subtitle: in a row narrower than the text it wraps onto
// further lines instead of losing its end.
QLabel* wrappingLabel(const QString& text, int pixelSize, int weight, PaletteColor color);
// Shows a label's text in a colour a rule picked (a usage level, say). A themed label takes its
// palette colour back on the next theme change, so its owner sets the colour again then.
void setTextColor(QLabel* label, const QColor& color);

// One line, cut with "…" when it does not fit; it takes the room it is given, so a layout can
// shrink it down to nothing.
class ElidedLabel : public QWidget {
  Q_OBJECT
 public:
  explicit ElidedLabel(QWidget* parent = nullptr);
  void setText(const QString& text);
  const QString& text() const { return text_; }
  void setColor(PaletteColor color);
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString text_;
  PaletteColor color_ = &AppPalette::textPrimary;
};

// Wrapping text whose lines stand `lineHeight` times its pixel size apart, the room beyond the
// font's own line shared out above and below each line: a dialog's message reads easier so.
// Like a themed label it never reads its text as markup; a line break in it starts a new line.
class SpacedLabel : public QLabel {
  Q_OBJECT
 public:
  SpacedLabel(const QString& text, int pixelSize, int weight, PaletteColor color, double lineHeight);

  // From the top of one line to the top of the next.
  double linePitch() const { return pitch_; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // Lays the text out in lines of `width`; returns how many there are.
  int layOut(QTextLayout& layout, int width) const;

  double pitch_;
};

// The monospaced face for paths, at a pixel size.
QFont pathFont(int pixelSize);

}  // namespace volmera
