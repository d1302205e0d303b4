/*
 * Reads and watches the desktop colour scheme through the freedesktop settings portal on the
 * session bus. ReadDesktopColorScheme sends one asynchronous Read call, and the watcher subscribes
 * to SettingChanged. Both pass the raw variant through SchemeOf, so a reply and a signal yield the
 * same scheme.
 */
#include "engine/desktop_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>

namespace engine {
namespace {

constexpr char kPortalService[] = "org.freedesktop.portal.Desktop";
constexpr char kPortalPath[] = "/org/freedesktop/portal/desktop";
constexpr char kSettingsInterface[] = "org.freedesktop.portal.Settings";
constexpr char kAppearanceGroup[] = "org.freedesktop.appearance";
constexpr char kColorSchemeKey[] = "color-scheme";

// "Read" answers the value inside one variant more than "SettingChanged" carries it. The
// portal's scheme is a uint32; a value of any other type (a bool, a double, a text "1") is no
// scheme, however it would convert.
std::optional<uint32_t> SchemeOf(QVariant value) {
  // Read nests the value one variant deeper than SettingChanged does, so this loop peels as many
  // QDBusVariant layers as there are.
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  // Only an exact UInt counts, because toUInt would also turn a bool or the text "1" into a
  // scheme.
  if (value.userType() != QMetaType::UInt) return std::nullopt;
  return value.toUInt();
}

}  // namespace

void ReadDesktopColorScheme(QObject* context, std::function<void(std::optional<uint32_t>)> answer) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) {
    answer(std::nullopt);
    return;
  }
  QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, "Read");
  call << QString(kAppearanceGroup) << QString(kColorSchemeKey);
  // The watcher is parented to context, so destroying context first takes the watcher and its
  // connection with it, and answer never runs.
  auto* pending = new QDBusPendingCallWatcher(bus.asyncCall(call), context);
  QObject::connect(pending, &QDBusPendingCallWatcher::finished, context,
                   [answer = std::move(answer)](QDBusPendingCallWatcher* watcher) {
                     // deleteLater, not delete, because the watcher is still inside its own
                     // finished signal.
                     watcher->deleteLater();
                     const QDBusMessage reply = watcher->reply();
                     // An error reply or a reply with no arguments becomes nullopt.
                     if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
                       answer(std::nullopt);
                       return;
                     }
                     answer(SchemeOf(reply.arguments().first()));
                   });
}

DesktopColorSchemeWatcher::DesktopColorSchemeWatcher(QObject* parent) : QObject(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, "SettingChanged", this,
              SLOT(OnSettingChanged(QString, QString, QDBusVariant)));
}

void DesktopColorSchemeWatcher::OnSettingChanged(const QString& group, const QString& key, const QDBusVariant& value) {
  // The portal announces every setting change, so only this group and key are passed on.
  if (group == QLatin1String(kAppearanceGroup) && key == QLatin1String(kColorSchemeKey)) {
    emit changed(SchemeOf(value.variant()));
  }
}

}  // namespace engine
