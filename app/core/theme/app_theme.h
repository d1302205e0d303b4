// The app's light and dark themes, built from the two palettes: the Qt palette, the app-wide
// style sheet and the UI font. Widgets pick up the look through the style sheet; screens mark
// their text with a text style and their containers with a role instead of setting colours.
// Colours a widget sets itself follow theme changes through followTheme (theme_follower.h).
#pragma once

#include <QFont>
#include <QMetaType>
#include <QPalette>
#include <QString>
#include <optional>

#include "app/core/theme/app_palette.h"

class QWidget;

namespace volmera {

struct AppThemeData {
  bool isDark = false;
  QPalette palette;
  QFont font;
  QString styleSheet;
  std::optional<AppPalette> extension;  // the palette attached to the theme
};

namespace AppTheme {
// Built on each call from the palette; nothing is cached.
AppThemeData light();
AppThemeData dark();
AppThemeData fromPalette(const AppPalette& palette);
}  // namespace AppTheme

// Makes `theme` the theme of the whole app, shown under `root`. AppPalette::of and isDarkMode
// read it back for any widget inside `root`.
void applyTheme(QWidget* root, const AppThemeData& theme);

// The theme's secondary colour (a green, beside the accent that is its primary one).
QColor themeSecondaryColor(bool isDark);

// The theme applied to the nearest enclosing root of `context`, if any was.
std::optional<AppThemeData> themeOf(const QWidget* context);

enum class TextStyle {
  displayLarge,
  displayMedium,
  headlineLarge,
  headlineMedium,
  headlineSmall,
  titleLarge,
  titleMedium,
  titleSmall,
  bodyLarge,
  bodyMedium,
  bodySmall,
  labelLarge,
  labelMedium,
  labelSmall,
};

// Gives a label (or any text widget) the size, weight and colour of a text style.
void setTextStyle(QWidget* widget, TextStyle style);

// Container and button roles the style sheet knows: "card", "outlined" and "text".
void setStyleRole(QWidget* widget, const char* role);

}  // namespace volmera

Q_DECLARE_METATYPE(volmera::AppThemeData)
