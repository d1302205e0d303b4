// The keyboard focus mark of a control painted by hand: the theme's focus outline, 1.5 pixels
// of the accent colour round the control, so every control shows the focus the same way.
#pragma once

#include <cstddef>
#include <optional>

#include <QFocusEvent>
#include <QRectF>

class QPainter;

namespace volmera {

struct AppPalette;

inline constexpr double kFocusOutlineWidth = 1.5;

// Strokes the outline just inside `rect`, its corners rounded by `radius`.
void paintFocusMark(QPainter& painter, const QRectF& rect, const AppPalette& palette, double radius = 8);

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
