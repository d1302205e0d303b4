// Icons of the icon font (AppIcons): as a label, as a QIcon for buttons and actions, and as a
// small icon-only button.
#pragma once

#include <QIcon>
#include <QLabel>
#include <QToolButton>

class QPainter;

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"

namespace volmera {

// One icon in one palette colour, following the theme.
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

// How a painted icon shows: filled as the font draws it, or only its outline (the icon font has
// one filled form of most icons; an entry at rest shows the outline, a chosen one the fill).
enum class GlyphForm { filled, outlined };

// Paints `icon` centred in `box`, `pixelSize` high, in `color`.
void paintGlyph(QPainter& painter, const QRectF& box, const AppIcon& icon, int pixelSize, const QColor& color,
                GlyphForm form);

// The icon drawn in `color`, for a QPushButton or QAction.
QIcon glyphIcon(const AppIcon& icon, const QColor& color, int pixelSize);

// A square button showing only an icon, with `tooltip` as its tooltip and accessible name. It
// is as narrow as the icon allows and fills with the palette's hover colour under the pointer.
class IconButton : public QToolButton {
  Q_OBJECT
 public:
  IconButton(const AppIcon& icon, PaletteColor color, const QString& tooltip, int pixelSize = 18,
             QWidget* parent = nullptr);
};

}  // namespace volmera
