/*
 * Turns the desktop's colour scheme into the 0 or 1 light-theme value, sets an X11 window's GTK
 * theme variant property, and passes scheme changes on. Each entry first checks that Qt runs on
 * xcb: otherwise a read answers nullopt at once, a set does nothing, and the watcher makes no
 * inner watcher and so never signals.
 */
#include "native/runner/desktop_theme.h"

#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <memory>

#include "engine/desktop_color_scheme.h"

namespace volmera_host {
namespace {

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  // The 0 asks the server to create the atom when it does not have it yet.
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                   &free);
  // A failed request gives no reply; XCB_ATOM_NONE then makes the caller set nothing.
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

std::optional<uint32_t> AppsUseLightThemeFromColorScheme(uint32_t colorScheme) {
  switch (colorScheme) {
    case engine::kColorSchemePreferDark:
      return 0;
    case engine::kColorSchemePreferLight:
      return 1;
    default:
      return std::nullopt;
  }
}

void ReadAppsUseLightTheme(QObject* context, std::function<void(std::optional<uint32_t>)> answer) {
  if (!OnX11()) {
    answer(std::nullopt);
    return;
  }
  engine::ReadDesktopColorScheme(context, [answer = std::move(answer)](std::optional<uint32_t> scheme) {
    answer(scheme ? AppsUseLightThemeFromColorScheme(*scheme) : std::nullopt);
  });
}

void SetImmersiveDarkMode(QWidget* window, bool dark) {
  if (!OnX11() || window == nullptr) return;
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  if (x11 == nullptr) return;
  xcb_connection_t* connection = x11->connection();
  const xcb_atom_t variant = InternAtom(connection, "_GTK_THEME_VARIANT");
  const xcb_atom_t utf8 = InternAtom(connection, "UTF8_STRING");
  if (variant == XCB_ATOM_NONE || utf8 == XCB_ATOM_NONE) return;
  const char* value = dark ? "dark" : "light";
  // Format 8 with the length in bytes and no terminating NUL: 4 for "dark", 5 for "light".
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant, utf8,
                      8, static_cast<uint32_t>(std::strlen(value)), value);
  // Sends the request now instead of at the connection's next flush.
  xcb_flush(connection);
}

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent) : QObject(parent) {
  if (!OnX11()) return;
  connect(new engine::DesktopColorSchemeWatcher(this), &engine::DesktopColorSchemeWatcher::changed, this,
          [this] { emit changed(); });
}

}  // namespace volmera_host
