// Keeping colours that are fixed when a widget is styled in step with the theme. Widgets that
// paint themselves read AppPalette::of while painting and need nothing more. A widget whose
// colours sit in its own style sheet, icon or text colour instead says once how it is styled
// from the palette: that runs at once and again each time the app applies a theme.
#pragma once

#include <QObject>
#include <functional>

#include "app/core/theme/app_palette.h"

class QWidget;

namespace volmera {

// One of the palette's colours, by name: what a widget keeps to be coloured again later.
using PaletteColor = QColor AppPalette::*;

// Styles `widget` with `restyle` now and after every theme change, for as long as it lives.
// `restyle` gets the palette of the theme the widget is shown in.
void followTheme(QWidget* widget, std::function<void(const AppPalette&)> restyle);

// The common case: the widget's own style sheet, written from the palette.
void followThemeWithStyleSheet(QWidget* widget, std::function<QString(const AppPalette&)> styleSheet);

// The palette of the theme `widget` is shown in, read from its window: a style sheet on the
// widget itself would change the colours the palette is judged by.
AppPalette paletteFor(const QWidget* widget);

// The app-wide announcement that a theme has just been applied; applyTheme sends it.
class ThemeChanges : public QObject {
  Q_OBJECT
 public:
  static ThemeChanges& instance();

 signals:
  void applied();
};

}  // namespace volmera
