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
  QAction* searchIcon = field->addAction(QIcon(), QLineEdit::LeadingPosition);
  followTheme(field, [field, searchIcon](const AppPalette& palette) {
    setStyleIfChanged(field, QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                     "padding: 6px 8px; } QLineEdit:focus { border: 1.5px solid %4; }")
                                 .arg(cssColor(palette.surfaceAlt), cssColor(palette.textPrimary),
                                      cssColor(palette.border), cssColor(palette.accent)));
    searchIcon->setIcon(glyphIcon(AppIcons::search, palette.textMuted, 16));
  });
  return field;
}

}  // namespace volmera
