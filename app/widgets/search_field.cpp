/*
 * Builds a search line edit with a hint, a clear button and a leading action slot. The theme
 * callback restyles the field and paints the search glyph into that slot.
 */
#include "app/widgets/search_field.h"

#include <QAction>
#include <QLineEdit>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"

namespace volmera {

QLineEdit* searchField(const QString& placeholder) {
  auto* field = new QLineEdit;
  field->setPlaceholderText(placeholder);
  field->setClearButtonEnabled(true);
  field->setFont(uiFont(13, QFont::Normal));
  // Added with an empty icon, because the glyph's muted colour comes only from the palette that
  // the theme callback receives.
  QAction* searchIcon = field->addAction(QIcon(), QLineEdit::LeadingPosition);
  followTheme(field, [field, searchIcon](const AppPalette& palette) {
    styleTextField(field, palette, 6);
    searchIcon->setIcon(glyphIcon(AppIcons::search, palette.textMuted, 16));
  });
  return field;
}

}  // namespace volmera
