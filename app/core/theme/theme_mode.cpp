/*
 * Maps a theme mode to dark or light; only the system mode consults the desktop's preference.
 */
#include "app/core/theme/theme_mode.h"

namespace volmera {

bool isDarkThemeMode(ThemeMode mode, bool systemPrefersDark) {
  switch (mode) {
    case ThemeMode::light:
      return false;
    case ThemeMode::dark:
      return true;
    case ThemeMode::system:
      return systemPrefersDark;
  }
  return true;
}

}  // namespace volmera
