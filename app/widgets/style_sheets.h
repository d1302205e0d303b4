// Small helpers for the widgets that keep their colours in a style sheet of their own.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace volmera {

struct AppPalette;

// A colour for style sheets, alpha included ("#rrggbbaa" is not understood: rgba() is).
QString cssColor(const QColor& color);

// Sets `sheet` unless the widget has it already: parsing a style sheet is slow, and screens
// refresh several times a second while work runs.
void setStyleIfChanged(QWidget* widget, const QString& sheet);

// Push buttons with corner radius 8 and a hover fill, set on `button` with their focus outline
// (see markFocusOf); give such a button Qt::TabFocus, so that the outline shows after Tab and
// not after every click. The outlined sheet alone is for a button that marks its focus itself.
// Filled with `fill`, white text and a white outline; dimmed when disabled.
void styleFilledButton(QWidget* button, const QColor& fill, int paddingY = 8, int paddingX = 16);
// A 1-pixel outline in `border`; text and focus outline in `color`.
void styleOutlinedButton(QWidget* button, const QColor& color, const QColor& border, int paddingY = 8,
                         int paddingX = 16);
QString outlinedButtonStyle(const QColor& color, const QColor& border, int paddingY = 8, int paddingX = 16);

// A one-line text field on the faint surface, corner radius 8; the app's style gives it the
// focus outline every text field has.
void styleTextField(QWidget* field, const AppPalette& palette, int paddingY);

}  // namespace volmera
