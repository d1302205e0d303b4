/*
 * Draws glyphs of the icon font in four ways. paintGlyph turns a glyph into a path centred in a
 * box and fills or strokes it. IconGlyph is a label whose colour is a palette member, read again
 * on every theme change. glyphIcon renders a glyph into a pixmap for a QIcon, and IconButton is a
 * borderless tool button with the glyph as its text, restyled per theme.
 */
#include "app/widgets/icon_glyph.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/style_sheets.h"

namespace volmera {

void paintGlyph(QPainter& painter, const QRectF& box, const AppIcon& icon, int pixelSize, const QColor& color,
                GlyphForm form) {
  const QFont font = iconFont(pixelSize);
  const QFontMetricsF metrics(font);
  const QString glyph = icon.glyph();
  // Centring: x moves left by half the advance; the baseline sits (ascent - descent) / 2 below the
  // centre. With ascent 12 and descent 4 it is 4 below, so the glyph spans from 8 above the centre
  // to 8 below.
  const QPointF baseline(box.center().x() - metrics.horizontalAdvance(glyph) / 2,
                         box.center().y() + (metrics.ascent() - metrics.descent()) / 2);
  QPainterPath path;
  path.addText(baseline, font, glyph);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  if (form == GlyphForm::filled) {
    painter.fillPath(path, color);
  } else {
    // The outline thickens with the size: 1 pixel up to 16, 2 pixels at 32.
    painter.strokePath(path, QPen(color, std::max(1.0, pixelSize / 16.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
  }
  painter.restore();
}

IconGlyph::IconGlyph(const AppIcon& icon, int pixelSize, PaletteColor color, QWidget* parent)
    : QLabel(parent), color_(color) {
  setFont(iconFont(pixelSize));
  setTextFormat(Qt::PlainText);
  setAlignment(Qt::AlignCenter);
  // One pixel of room on each side: a 14-pixel glyph gets a 16-by-16 box.
  setFixedSize(pixelSize + 2, pixelSize + 2);
  setIcon(icon);
  followTheme(this, [this](const AppPalette& palette) { showColor(palette); });
}

void IconGlyph::setIcon(const AppIcon& icon) { setText(icon.glyph()); }

// color_ points at a palette member, so the colour is read from whichever palette is current, and
// the new one shows at once.
void IconGlyph::setColor(PaletteColor color) {
  color_ = color;
  showColor(paletteFor(this));
}

void IconGlyph::showColor(const AppPalette& palette) {
  setStyleIfChanged(this, "color: " + cssColor(palette.*color_) + "; background: transparent;");
}

QIcon glyphIcon(const AppIcon& icon, const QColor& color, int pixelSize) {
  // A 16-pixel icon becomes a 32-by-32 pixmap drawn with a 32-pixel font.
  QPixmap pixmap(pixelSize * 2, pixelSize * 2);  // drawn at twice the size for sharp scaling
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setFont(iconFont(pixelSize * 2));
  painter.setPen(color);
  painter.drawText(pixmap.rect(), Qt::AlignCenter, icon.glyph());
  painter.end();
  return QIcon(pixmap);
}

IconButton::IconButton(const AppIcon& icon, PaletteColor color, const QString& tooltip, int pixelSize, QWidget* parent)
    : QToolButton(parent) {
  setFont(iconFont(pixelSize));
  setText(icon.glyph());
  setToolTip(tooltip);
  setAccessibleName(tooltip);
  setCursor(Qt::PointingHandCursor);
  setFocusPolicy(Qt::TabFocus);  // a click leaves no focus ring behind; Tab shows one
  // Six pixels of room round the glyph: 20 pixels gives a 32-pixel square.
  setFixedSize(pixelSize + 12, pixelSize + 12);
  // The widget's own sheet wins over the app's for every state, so it carries its hover look too.
  followTheme(this, [this, color](const AppPalette& palette) {
    setStyleIfChanged(this, QString("QToolButton { color: %1; background: transparent; border: none; border-radius: 8px;"
                                    " padding: 0; } QToolButton:hover { background: %2; }"
                                    " QToolButton:pressed { background: %3; }")
                                .arg(cssColor(palette.*color), cssColor(palette.hover), cssColor(palette.border)));
    // Called inside the theme callback, so the focus colour follows the palette too.
    markFocusOf(this, palette.textPrimary);
  });
}

}  // namespace volmera
