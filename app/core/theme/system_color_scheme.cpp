#include "app/core/theme/system_color_scheme.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>

namespace volmera {
namespace {

constexpr const char* kPortalService = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kSettingsInterface = "org.freedesktop.portal.Settings";
constexpr const char* kAppearanceGroup = "org.freedesktop.appearance";
constexpr const char* kColorSchemeKey = "color-scheme";
// A portal that is slow to start must not hold up the first frame for long.
constexpr int kReadTimeoutMs = 500;

// The portal's values: 0 no preference, 1 prefer dark, 2 prefer light. Read answers the value
// wrapped in one more variant than SettingChanged does.
bool isPreferDark(QVariant value) {
  while (value.userType() == qMetaTypeId<QDBusVariant>()) {
    value = value.value<QDBusVariant>().variant();
  }
  return value.toUInt() == 1;
}

}  // namespace

PortalColorScheme::PortalColorScheme(QObject* parent) : SystemColorScheme(parent) {
  QDBusConnection bus = QDBusConnection::sessionBus();
  if (!bus.isConnected()) return;
  QDBusMessage read = QDBusMessage::createMethodCall(kPortalService, kPortalPath,
                                                     kSettingsInterface, QStringLiteral("Read"));
  read << QString::fromLatin1(kAppearanceGroup) << QString::fromLatin1(kColorSchemeKey);
  const QDBusMessage reply = bus.call(read, QDBus::Block, kReadTimeoutMs);
  if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
    prefersDark_ = isPreferDark(reply.arguments().constFirst());
  }
  bus.connect(kPortalService, kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"),
              this, SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

void PortalColorScheme::onSettingChanged(const QString& group, const QString& key,
                                         const QDBusVariant& value) {
  if (group != QLatin1String(kAppearanceGroup) || key != QLatin1String(kColorSchemeKey)) return;
  const bool dark = isPreferDark(value.variant());
  if (dark == prefersDark_) return;
  prefersDark_ = dark;
  emit changed();
}

}  // namespace volmera
