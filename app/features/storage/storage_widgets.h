// Small building blocks of the storage screen: an icon glyph, a one-line label cut with "…",
// a busy spinner and a floating message at the bottom of a window. Each is coloured by a
// palette colour's name, so it follows the theme.
#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QTimer>
#include <QWidget>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"

namespace volmera {

// One icon of the icon font in one colour.
class IconGlyph : public QLabel {
  Q_OBJECT
 public:
  IconGlyph(const AppIcon& icon, int pixelSize, PaletteColor color, QWidget* parent = nullptr);
  void setIcon(const AppIcon& icon);
  void setColor(PaletteColor color);

 private:
  void showColor(const AppPalette& palette);

  PaletteColor color_;
};

// Plain text on one line, cut with "…" when it does not fit. Never read as markup, so any
// file name shows as it is.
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

// A turning arc, for work in progress.
class Spinner : public QWidget {
  Q_OBJECT
 public:
  Spinner(int diameter, PaletteColor color, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  PaletteColor color_;
  QTimer timer_;
  int angle_ = 0;
};

// Shows `text` on `background` floating at the bottom of `anchor`'s window for `milliseconds`.
void showSnackBar(QWidget* anchor, const QString& text, const QColor& background, int milliseconds);

// An icon of the icon font as a QIcon, for buttons and actions.
QIcon glyphIcon(const AppIcon& icon, const QColor& color, int pixelSize);

// Plain text (never read as markup) in one size, weight and palette colour.
QLabel* themedLabel(const QString& text, int pixelSize, int weight, PaletteColor color);

// Sets `sheet` unless the widget has it already: parsing a style sheet is slow, and the screen
// refreshes four times a second during a scan.
void setStyleIfChanged(QWidget* widget, const QString& sheet);

// A hex colour for style sheets, alpha included ("#rrggbbaa" is not understood: rgba() is).
QString cssColor(const QColor& color);

}  // namespace volmera
