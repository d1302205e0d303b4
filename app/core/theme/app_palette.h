// The named colours every screen draws with, in a dark and a light variant. A screen asks for
// the palette of the current theme (AppPalette::of) and never picks a variant itself.
#pragma once

#include <cstddef>

#include <QColor>

class QWidget;

namespace volmera {

// A linear gradient from the top-left to the bottom-right corner, clamped at both ends.
struct HeaderGradient {
  QColor begin;
  QColor end;
  bool operator==(const HeaderGradient&) const = default;
};

struct AppPalette {
  QColor background;      // page background
  QColor surface;         // cards, dialogs
  QColor surfaceAlt;      // input fill, chips, tracks
  QColor hover;           // hover fill of rail items and icon buttons
  QColor border;          // outlines of cards, inputs, buttons
  QColor divider;
  QColor textPrimary;
  QColor textSecondary;   // secondary text, list icons
  QColor textMuted;       // faint text, hints, small labels
  QColor accent;
  QColor accentSubtle;    // accent tint fill
  QColor accentBorder;    // accent tint border
  QColor accentAlt;
  QColor success;
  QColor successSubtle;
  QColor successBorder;
  QColor warning;
  QColor warningSubtle;
  QColor warningBorder;
  QColor danger;
  QColor dangerSubtle;
  QColor dangerBorder;
  QColor info;
  QColor railBackground;
  QColor shadow;
  HeaderGradient headerGradient;
  bool isDark = false;

  bool operator==(const AppPalette&) const = default;

  static const AppPalette& dark();
  static const AppPalette& light();

  // The palette attached to the theme that `context` is shown in; when that theme carries none,
  // the constant matching the theme's brightness.
  static AppPalette of(const QWidget* context);

  // The blend used while the theme changes. `other` is null when the theme being blended to
  // carries no palette: then this palette stays as it is.
  AppPalette lerp(const AppPalette* other, double t) const;
};

// The treemap's tile colours, the same in both themes. Tiles are painted on the thread pool, so
// these are constants that never ask a widget. File kinds take one each; folders and files of
// no kind take them in turn by their place.
enum class TileColour { indigo, sky, green, amber, red, purple, teal, orange, pink, slate };
inline constexpr size_t kTileColourCount = 10;

const QColor& tileColour(TileColour colour);
// The colour of the `index`-th tile of a folder, taken in turn.
const QColor& tileColourInTurn(size_t index);

// The search's colours of its file categories and quick tiles, the same in both themes.
enum class SearchColour { sky, blue, violet, red, orange, gold, green, launchBlue, cyan };

const QColor& searchColour(SearchColour colour);

// True when the theme that `context` is shown in is dark.
bool isDarkMode(const QWidget* context);

// The blend of two colours, channel by channel (alpha too), at t from 0 (`from`) to 1 (`to`).
QColor lerpColor(const QColor& from, const QColor& to, double t);

// `color` with its alpha set to `opacity` (0..1) of full.
QColor withOpacity(const QColor& color, double opacity);

}  // namespace volmera
