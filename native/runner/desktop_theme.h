// The desktop's light or dark choice, and the title bar that follows it. Only an X11 window
// manager lets a program pick its title bar's variant; elsewhere (Wayland, offscreen) there is
// nothing to read for and nothing to set.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class QWidget;

namespace volmera_host {

// The desktop's colour scheme (engine/desktop_color_scheme.h) as the "apps use light theme"
// value: 0 for dark, 1 for light, nullopt when the desktop has no preference.
std::optional<uint32_t> AppsUseLightThemeFromColorScheme(uint32_t colorScheme);

// Asks for the desktop's "apps use light theme" value without waiting for the answer: `answer`
// gets it, or nullopt when it cannot be read, later from the event loop (at once when there is
// nothing to ask). It is dropped when `context` is gone by then.
void ReadAppsUseLightTheme(QObject* context, std::function<void(std::optional<uint32_t>)> answer);

// Asks the window manager for the dark or the light title bar of `window`.
void SetImmersiveDarkMode(QWidget* window, bool dark);

// Tells when the desktop's colour scheme changes; silent where nothing can follow it.
class ColorSchemeWatcher : public QObject {
  Q_OBJECT

 public:
  explicit ColorSchemeWatcher(QObject* parent);

 signals:
  void changed();
};

}  // namespace volmera_host
