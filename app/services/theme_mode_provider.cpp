/*
 * Holds the app's theme mode as notifier state, seeded from the settings and written back to them
 * on each change.
 */
#include "app/services/theme_mode_provider.h"

#include "app/services/settings_service.h"

namespace volmera {

Future<void> ThemeModeNotifier::setThemeMode(ThemeMode mode) {
  // State changes first, before the write is even handed on.
  setState(mode);
  return SettingsService::instance().setThemeMode(mode);
}

Future<void> ThemeModeNotifier::toggleTheme() {
  return setThemeMode(state() == ThemeMode::light ? ThemeMode::dark : ThemeMode::light);
}

const Provider<ThemeModeNotifier> themeModeProvider{
    "themeModeProvider",
    [](ProviderScope&) {
      return std::make_shared<ThemeModeNotifier>(SettingsService::instance().getThemeMode());
    },
};

}  // namespace volmera
