// The app-wide theme mode: follow the desktop, or force light or dark. The numeric values are
// the stable order system (0), light (1), dark (2).
#pragma once

namespace volmera {

enum class ThemeMode { system = 0, light = 1, dark = 2 };

// Whether `mode` shows the dark theme, given the desktop's preference for "system".
bool isDarkThemeMode(ThemeMode mode, bool systemPrefersDark);

}  // namespace volmera
