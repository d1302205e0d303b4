// Small helpers for the widgets that keep their colours in a style sheet of their own.
#pragma once

#include <QColor>
#include <QString>

class QWidget;

namespace volmera {

// A colour for style sheets, alpha included ("#rrggbbaa" is not understood: rgba() is).
QString cssColor(const QColor& color);

// Sets `sheet` unless the widget has it already: parsing a style sheet is slow, and screens
// refresh several times a second while work runs.
void setStyleIfChanged(QWidget* widget, const QString& sheet);

// Push buttons with corner radius 8 and a hover fill. Both draw a ring while they have the
// keyboard focus; give such a button Qt::TabFocus, so that the ring shows after Tab and not
// after every click.
// Filled with `fill`, white text (a white ring); dimmed when disabled.
QString filledButtonStyle(const QColor& fill, int paddingY = 8, int paddingX = 16);
// A 1-pixel outline in `border`, text in `color` (a 2-pixel ring in `color`).
QString outlinedButtonStyle(const QColor& color, const QColor& border, int paddingY = 8, int paddingX = 16);

}  // namespace volmera
