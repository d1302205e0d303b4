#include "app/core/theme/theme_follower.h"

#include <QWidget>

namespace volmera {

ThemeChanges& ThemeChanges::instance() {
  // Never destroyed: widgets of the app module (never unloaded) may outlive any exit-time order.
  static ThemeChanges* changes = new ThemeChanges;
  return *changes;
}

AppPalette paletteFor(const QWidget* widget) { return AppPalette::of(widget ? widget->window() : nullptr); }

void followTheme(QWidget* widget, std::function<void(const AppPalette&)> restyle) {
  restyle(paletteFor(widget));
  // Bound to the widget, so the styling ends with it.
  QObject::connect(&ThemeChanges::instance(), &ThemeChanges::applied, widget,
                   [widget, restyle = std::move(restyle)] { restyle(paletteFor(widget)); });
}

void followThemeWithStyleSheet(QWidget* widget, std::function<QString(const AppPalette&)> styleSheet) {
  followTheme(widget, [widget, styleSheet = std::move(styleSheet)](const AppPalette& palette) {
    // Parsing a style sheet is slow: only a sheet that reads differently is set.
    const QString sheet = styleSheet(palette);
    if (widget->styleSheet() != sheet) widget->setStyleSheet(sheet);
  });
}

}  // namespace volmera
