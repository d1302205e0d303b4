// Text in the theme's colours: a plain label of one size, weight and palette colour, and a
// one-line label that cuts itself with "…". Neither reads its text as markup, so any outside
// text (a file name, a path) shows as it is.
#pragma once

#include <QLabel>
#include <QWidget>

#include "app/core/theme/theme_follower.h"

namespace volmera {

QLabel* themedLabel(const QString& text, int pixelSize, int weight, PaletteColor color);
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

// The monospaced face for paths, at a pixel size.
QFont pathFont(int pixelSize);

}  // namespace volmera
