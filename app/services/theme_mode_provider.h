// The theme mode chosen for the whole app, kept in the settings store.
#pragma once

#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/state_notifier.h"
#include "app/core/theme/theme_mode.h"

namespace volmera {

class ThemeModeNotifier : public StateNotifier<ThemeMode> {
 public:
  explicit ThemeModeNotifier(ThemeMode initial) : StateNotifier(initial) {}

  // Every watcher sees the new mode at once; the future completes when it is stored.
  Future<void> setThemeMode(ThemeMode mode);
  // Light becomes dark; dark and system become light.
  Future<void> toggleTheme();
};

// Created on first read with the stored mode (dark on a fresh installation).
extern const Provider<ThemeModeNotifier> themeModeProvider;

}  // namespace volmera
