/*
 * Builds the band across the top of a screen: a themed frame whose wrapping row holds a title
 * block (the icon on its accent tile, a bold title and a secondary status line), then each control
 * the screen adds, in the order it adds them.
 */
#include "app/widgets/screen_band.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

// A 44-pixel tile filled with the theme's subtle accent, with a 24-pixel accent glyph centred in
// it; the tile has no parent until the caller puts it in a layout.
QFrame* accentIconTile(const AppIcon& icon) {
  auto* tile = new QFrame;
  tile->setFixedSize(44, 44);
  followThemeWithStyleSheet(tile, [](const AppPalette& palette) {
    return QString("background: %1; border-radius: 10px;").arg(cssColor(palette.accentSubtle));
  });
  auto* row = new QHBoxLayout(tile);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(new IconGlyph(icon, 24, &AppPalette::accent), 0, Qt::AlignCenter);
  return tile;
}

ScreenBand::ScreenBand(const AppIcon& icon, const QString& title, QWidget* parent) : QFrame(parent) {
  setObjectName("screenBand");
  // The object name limits the rule to the band itself, so frames inside it do not take on its
  // fill and bottom border.
  followThemeWithStyleSheet(this, [](const AppPalette& palette) {
    return QString("QFrame#screenBand { background: %1; border-bottom: 1px solid %2; }")
        .arg(cssColor(palette.surface), cssColor(palette.border));
  });
  // In a narrow window the controls wrap under the title instead of pushing past the edge.
  row_ = WrapLayout::flow(this, 14, 12);
  row_->setContentsMargins(24, 18, 24, 18);
  auto* titleText = new ElidedLabel;
  titleText->setText(title);
  titleText->setFont(uiFont(20, QFont::Bold));
  // Starts empty; screens write their state into it through `status()`.
  status_ = themedLabel({}, 13, QFont::Normal, &AppPalette::textSecondary);
  row_->addWidget(
      new HeaderTitles({.mark = accentIconTile(icon), .markSpacing = 14, .title = titleText, .subtitle = status_}));
}

void ScreenBand::addControl(QWidget* control) { row_->addWidget(control); }

}  // namespace volmera
