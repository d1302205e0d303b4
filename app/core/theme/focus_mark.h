// The keyboard focus mark of a control painted by hand: the theme's focus outline, 1.5 pixels
// of the accent colour round the control, so every control shows the focus the same way.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>

#include <QColor>
#include <QFocusEvent>
#include <QRectF>

#include "app/core/theme/theme_follower.h"

class QPainter;
class QWidget;

namespace volmera {

inline constexpr double kFocusOutlineWidth = 1.5;

// Strokes the outline just inside `rect`, its corners rounded by `radius`: in the accent colour,
// or in `color`, a control's own (white on a filled button, an outlined button's text colour).
void paintFocusMark(QPainter& painter, const QRectF& rect, const AppPalette& palette, double radius = 8);
void paintFocusMark(QPainter& painter, const QRectF& rect, const QColor& color, double radius = 8);

// Paints the outline in `color` round the whole of `widget`, over what the widget draws, while
// it has the focus; `radius` is the widget's own corner radius. For controls drawn by a style
// sheet, which draws borders in whole pixels only (1.5px comes out as 2) and, where its border
// grows on focus, moves what the control holds: their sheets draw no focus border of their own.
// Called again (a restyle), it takes the new colour and radius. By a palette colour, the outline
// is coloured by the theme the widget is shown in when it is painted.
void markFocusOf(QWidget* widget, const QColor& color, double radius = 8);
// Where a control that holds many entries (a tab bar, a menu) shows the entry the keys reached,
// in its own coordinates; empty while it shows none. Without it, the whole widget while focused.
using FocusArea = std::function<QRectF()>;
void markFocusOf(QWidget* widget, PaletteColor color, double radius = 8, FocusArea area = {});
// How far apart two colours stand for the eye: the ratio of their relative luminances (each
// plus 0.05), from 1 (the same) to 21 (black and white).
double contrastRatio(const QColor& a, const QColor& b);
// The outline for a control filled with `fill`: white, or the near-black of the dark page where
// white would stand out less than three to one (white on a light green or blue).
QColor focusMarkOn(const QColor& fill);

// True when `widget` shows its focus with that outline, so that the style draws no focus frame
// of its own inside it.
bool marksFocusWithOutline(const QWidget* widget);

// True when a focus that came this way should show its mark: it came by keyboard or by the
// program (a dialog handing it back), not by a click, which shows what it chose by itself.
inline bool showsFocusMark(Qt::FocusReason reason) {
  return reason != Qt::MouseFocusReason && reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason;
}

// Where Tab (`next`) or Shift+Tab takes the focus inside a row of `count` controls, from `at`
// (none: the row itself): to the row, to one of its controls, or out of the row (nullopt).
inline std::optional<std::optional<size_t>> stepThroughControls(std::optional<size_t> at, size_t count, bool next) {
  if (next) {
    const size_t to = at ? *at + 1 : 0;
    if (to < count) return std::optional<size_t>(to);
    return std::nullopt;
  }
  if (!at) return std::nullopt;
  if (*at == 0) return std::optional<std::optional<size_t>>(std::optional<size_t>());
  return std::optional<size_t>(*at - 1);
}

}  // namespace volmera
