#include "native/runner/desktop_theme.h"

#include <xcb/xcb.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QGuiApplication>
#include <QWidget>
#include <cstring>
#include <memory>

namespace volmera_host {
namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearanceGroup[] = "org.freedesktop.appearance";
constexpr char kColorSchemeKey[] = "color-scheme";

bool OnX11() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

xcb_atom_t InternAtom(xcb_connection_t* connection, const char* name) {
  xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
  std::unique_ptr<xcb_intern_atom_reply_t, decltype(&free)> reply(xcb_intern_atom_reply(connection, cookie, nullptr),
                                                                   &free);
  return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

}  // namespace

std::optional<uint32_t> AppsUseLightThemeFromColorScheme(uint32_t colorScheme) {
  switch (colorScheme) {
    case 1:
      return 0;
    case 2:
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
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    answer(std::nullopt);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
  call << QString(kAppearanceGroup) << QString(kColorSchemeKey);
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                   [answer = std::move(answer)](QDBusPendingCallWatcher* watcher) {
                     watcher->deleteLater();
                     const QDBusMessage reply = watcher->reply();
                     if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                       answer(std::nullopt);
                       return;
                     }
                     // "Read" answers the value inside one variant more than the value itself has.
                     QVariant value = reply.arguments().first();
                     while (value.userType() == qMetaTypeId<QDBusVariant>()) {
                       value = value.value<QDBusVariant>().variant();
                     }
                     bool ok = false;
                     const uint scheme = value.toUInt(&ok);
                     answer(ok ? AppsUseLightThemeFromColorScheme(scheme) : std::nullopt);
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
  xcb_change_property(connection, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window->winId()), variant, utf8,
                      8, static_cast<uint32_t>(std::strlen(value)), value);
  xcb_flush(connection);
}

ColorSchemeWatcher::ColorSchemeWatcher(QObject* parent) : QObject(parent) {
  if (!OnX11()) return;
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, "SettingChanged", this,
              SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
}

void ColorSchemeWatcher::OnSettingChanged(const QString& group, const QString& key, const QDBusVariant&) {
  if (group == QLatin1String(kAppearanceGroup) && key == QLatin1String(kColorSchemeKey)) emit changed();
}

}  // namespace volmera_host
