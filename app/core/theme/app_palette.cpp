/*
 * Builds the dark and light palettes once each as static constants and picks one for a widget,
 * first from its applied theme and otherwise from the brightness of its window colour. Palettes
 * blend field by field through a list of member pointers, while the treemap and search colours
 * come from fixed tables indexed by their enums.
 */
#include "app/core/theme/app_palette.h"

#include <QApplication>
#include <QWidget>
#include <algorithm>
#include <cmath>

#include "app/core/theme/app_theme.h"

namespace volmera {
namespace {

// Colours are written ARGB: six digits are opaque, eight carry the alpha first.
QColor argb(QRgb value) { return QColor::fromRgba(value); }
// ORs in a full alpha byte, so a six-digit value becomes opaque; argb keeps whatever alpha the top
// byte carries.
QColor rgb(QRgb value) { return QColor::fromRgba(0xFF000000u | value); }

// Truncates instead of rounding and clamps to 0..255, so a t outside 0..1 still gives a valid
// channel: from 0 to 255 at t 0.5 gives 127, at t 1.2 gives 255.
int lerpChannel(int from, int to, double t) {
  const double value = from + (to - from) * t;
  return std::clamp(static_cast<int>(value), 0, 255);
}

// The colour fields in one list, so that blending cannot miss one.
constexpr QColor AppPalette::* kColorFields[] = {
    &AppPalette::background,    &AppPalette::surface,       &AppPalette::surfaceAlt,
    &AppPalette::hover,         &AppPalette::border,        &AppPalette::divider,
    &AppPalette::textPrimary,   &AppPalette::textSecondary, &AppPalette::textMuted,
    &AppPalette::accent,        &AppPalette::accentSubtle,  &AppPalette::accentBorder,
    &AppPalette::accentAlt,     &AppPalette::success,       &AppPalette::successSubtle,
    &AppPalette::successBorder, &AppPalette::warning,       &AppPalette::warningSubtle,
    &AppPalette::warningBorder, &AppPalette::danger,        &AppPalette::dangerSubtle,
    &AppPalette::dangerBorder,  &AppPalette::info,          &AppPalette::railBackground,
    &AppPalette::shadow,
};

AppPalette makeDark() {
  return AppPalette{
      .background = rgb(0x0D1117),
      .surface = rgb(0x161B22),
      .surfaceAlt = rgb(0x21262D),
      .hover = rgb(0x30363D),
      .border = rgb(0x30363D),
      .divider = rgb(0x21262D),
      .textPrimary = rgb(0xF0F6FC),
      .textSecondary = rgb(0x8B949E),
      .textMuted = rgb(0x6E7681),
      .accent = rgb(0x58A6FF),
      .accentSubtle = argb(0x2B1F6FEB),
      .accentBorder = argb(0x4D58A6FF),
      .accentAlt = rgb(0x58A6FF),
      .success = rgb(0x3FB950),
      .successSubtle = argb(0x2B238636),
      .successBorder = argb(0x4D3FB950),
      .warning = rgb(0xE3B341),
      .warningSubtle = argb(0x2BD29922),
      .warningBorder = argb(0x4DD29922),
      .danger = rgb(0xF85149),
      .dangerSubtle = argb(0x2BDA3633),
      .dangerBorder = argb(0x4DF85149),
      .info = rgb(0x58A6FF),
      .railBackground = rgb(0x0D1117),
      .shadow = argb(0x40000000),
      .headerGradient = {rgb(0x161B22), rgb(0x0F1B2E)},
      .isDark = true,
  };
}

// Unlike the dark variant, whose subtle fills, tint borders and shadow are partly transparent,
// only the shadow here carries an alpha below full.
AppPalette makeLight() {
  return AppPalette{
      .background = rgb(0xF6F8FA),
      .surface = rgb(0xFFFFFF),
      .surfaceAlt = rgb(0xF1F5F9),
      .hover = rgb(0xE2E8F0),
      .border = rgb(0xD0D7DE),
      .divider = rgb(0xE5E7EB),
      .textPrimary = rgb(0x1F2328),
      .textSecondary = rgb(0x57606A),
      .textMuted = rgb(0x8C959F),
      .accent = rgb(0x0969DA),
      .accentSubtle = rgb(0xDDF4FF),
      .accentBorder = rgb(0x54AEFF),
      .accentAlt = rgb(0x0969DA),
      .success = rgb(0x1A7F37),
      .successSubtle = rgb(0xDAFBE1),
      .successBorder = rgb(0x4AC26B),
      .warning = rgb(0x9A6700),
      .warningSubtle = rgb(0xFFF8C5),
      .warningBorder = rgb(0xD4A72C),
      .danger = rgb(0xCF222E),
      .dangerSubtle = rgb(0xFFEBE9),
      .dangerBorder = rgb(0xFF8182),
      .info = rgb(0x0969DA),
      .railBackground = rgb(0xF6F8FA),
      .shadow = argb(0x0D000000),
      .headerGradient = {rgb(0xFFFFFF), rgb(0xF3F6F9)},
      .isDark = false,
  };
}

}  // namespace

// A function-local static, made on the first call only; the returned reference stays valid for the
// rest of the program.
const AppPalette& AppPalette::dark() {
  static const AppPalette palette = makeDark();
  return palette;
}

const AppPalette& AppPalette::light() {
  static const AppPalette palette = makeLight();
  return palette;
}

// The theme's own palette wins; a theme without one falls back on the constant matching its
// brightness, and a widget with no theme on the window-colour test of isDarkMode. The result is
// returned by value.
AppPalette AppPalette::of(const QWidget* context) {
  if (const std::optional<AppThemeData> theme = themeOf(context)) {
    if (theme->extension) return *theme->extension;
    return theme->isDark ? dark() : light();
  }
  return isDarkMode(context) ? dark() : light();
}

AppPalette AppPalette::lerp(const AppPalette* other, double t) const {
  if (other == nullptr) return *this;
  // A blend position that is not a number counts as arrived, like the brightness flag below.
  const double at = std::isnan(t) ? 1.0 : t;
  AppPalette blended = *this;
  // A colour member left out of kColorFields would keep this palette's value for the whole blend.
  for (QColor AppPalette::* field : kColorFields) {
    blended.*field = lerpColor(this->*field, other->*field, at);
  }
  blended.headerGradient = {lerpColor(headerGradient.begin, other->headerGradient.begin, at),
                            lerpColor(headerGradient.end, other->headerGradient.end, at)};
  blended.isDark = (std::isnan(t) || t >= 0.5) ? other->isDark : isDark;
  return blended;
}

bool isDarkMode(const QWidget* context) {
  if (const std::optional<AppThemeData> theme = themeOf(context)) return theme->isDark;
  // No theme applied: judge by the brightness of the window colour in effect.
  const QPalette palette = context != nullptr ? context->palette() : QApplication::palette();
  // Qt's lightness runs 0..255, so a window colour of lightness 127 counts as dark and 128 as
  // light.
  return palette.color(QPalette::Window).lightness() < 128;
}

QColor lerpColor(const QColor& from, const QColor& to, double t) {
  return QColor(lerpChannel(from.red(), to.red(), t), lerpChannel(from.green(), to.green(), t),
                lerpChannel(from.blue(), to.blue(), t), lerpChannel(from.alpha(), to.alpha(), t));
}

QColor withOpacity(const QColor& color, double opacity) {
  QColor result = color;
  // Rounds to the nearest alpha and clamps out-of-range opacities: 0.5 gives 128, 1.5 gives 255,
  // -0.2 gives 0.
  result.setAlpha(std::clamp(static_cast<int>(std::lround(opacity * 255.0)), 0, 255));
  return result;
}

const QColor& tileColour(TileColour colour) {
  static const QColor kColours[kTileColourCount] = {QColor(0x4F46E5), QColor(0x0284C7), QColor(0x059669),
                                                    QColor(0xD97706), QColor(0xDC2626), QColor(0x9333EA),
                                                    QColor(0x0D9488), QColor(0xEA580C), QColor(0xDB2777),
                                                    QColor(0x475569)};
  // Indexed by the enum's underlying value, so the table order must follow the declaration order
  // from indigo to slate.
  return kColours[static_cast<size_t>(colour)];
}

const QColor& searchColour(SearchColour colour) {
  static const QColor kColours[] = {QColor(0x58A6FF), QColor(0x2F81F7), QColor(0xA371F7),
                                    QColor(0xF85149), QColor(0xDB6D28), QColor(0xD29922),
                                    QColor(0x3FB950), QColor(0x388BFD), QColor(0x39C5CF)};
  // Nine entries, indexed in the declaration order of SearchColour from sky to cyan.
  return kColours[static_cast<size_t>(colour)];
}

// The index wraps modulo kTileColourCount, so tiles cycle through the ten colours: index 12 gives
// the third one, green.
const QColor& tileColourInTurn(size_t index) { return tileColour(static_cast<TileColour>(index % kTileColourCount)); }

}  // namespace volmera
