/*
 * Builds Qt style-sheet text for push buttons and one-line text fields and sets it on widgets.
 * Every setter goes through setStyleIfChanged, so handing over an unchanged sheet costs only a
 * string comparison. Colours become rgba() text through cssColor. The button stylers also call
 * markFocusOf: a filled button gets the mark that focusMarkOn picks for its fill, and an outlined
 * one gets its text colour.
 */
#include "app/widgets/style_sheets.h"

#include <QWidget>

#include "app/core/theme/app_palette.h"
#include "app/core/theme/focus_mark.h"

namespace volmera {
namespace {

QString filledButtonStyle(const QColor& fill, int paddingY, int paddingX) {
  // QString::arg fills the lowest-numbered markers still left. The three-colour arg takes %1 to
  // %3, then paddingY takes %4 and paddingX takes %5. Renumbering a marker shifts which value
  // lands where.
  return QString("QPushButton { background: %1; color: white; border: none; border-radius: 8px; padding: %4px %5px; "
                 "font-weight: 600; } QPushButton:hover { background: %2; } "
                 "QPushButton:disabled { background: %3; color: rgba(255,255,255,140); }")
      .arg(cssColor(fill), cssColor(fill.lighter(112)), cssColor(withOpacity(fill, 0.4)))
      .arg(paddingY)
      .arg(paddingX);
}

}  // namespace

QString cssColor(const QColor& color) {
  // Alpha stays an integer from 0 to 255; a half-transparent red gives "rgba(255, 0, 0, 128)".
  return QString("rgba(%1, %2, %3, %4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

void setStyleIfChanged(QWidget* widget, const QString& sheet) {
  // Compares the whole sheet text, so any one-character difference sets it anew.
  if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
}

void styleFilledButton(QWidget* button, const QColor& fill, int paddingY, int paddingX) {
  setStyleIfChanged(button, filledButtonStyle(fill, paddingY, paddingX));
  // The focus mark is derived from the fill, so a button restyled in another fill gets a matching
  // mark.
  markFocusOf(button, focusMarkOn(fill));
}

QString outlinedButtonStyle(const QColor& color, const QColor& border, int paddingY, int paddingX) {
  return QString("QPushButton { background: transparent; color: %1; border: 1px solid %2; border-radius: 8px; "
                 "padding: %4px %5px; font-weight: 600; } QPushButton:hover { background: %3; }")
      .arg(cssColor(color), cssColor(border), cssColor(withOpacity(color, 0.1)))
      .arg(paddingY)
      .arg(paddingX);
}

void styleOutlinedButton(QWidget* button, const QColor& color, const QColor& border, int paddingY, int paddingX) {
  setStyleIfChanged(button, outlinedButtonStyle(color, border, paddingY, paddingX));
  markFocusOf(button, color);
}

void styleTextField(QWidget* field, const AppPalette& palette, int paddingY) {
  // Here paddingY fills %4, the lowest marker left after the three colours; the side padding is
  // fixed at 8 px.
  setStyleIfChanged(field, QString("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 8px; "
                                   "padding: %4px 8px; }")
                               .arg(cssColor(palette.surfaceAlt), cssColor(palette.textPrimary), cssColor(palette.border))
                               .arg(paddingY));
}

}  // namespace volmera
