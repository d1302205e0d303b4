// The desktop's light or dark choice, as the settings portal tells it over the session bus:
// org.freedesktop.appearance "color-scheme", 0 no preference, 1 prefer dark, 2 prefer light.
// Both the window's title bar and the app's theme follow it, each in its own way. Use it on
// the main thread.
#pragma once

#include <QObject>
#include <cstdint>
#include <functional>
#include <optional>

class QDBusVariant;

namespace engine {

inline constexpr uint32_t kColorSchemePreferDark = 1;
inline constexpr uint32_t kColorSchemePreferLight = 2;

// Asks the portal for the scheme without waiting for the answer: `answer` gets it, or nullopt
// when it cannot be read, later from the event loop (at once when there is no session bus).
// It is dropped when `context` is gone by then.
void ReadDesktopColorScheme(QObject* context, std::function<void(std::optional<uint32_t>)> answer);

// Tells each change of the scheme the portal announces from its making on, with the new value
// (nullopt when the value is no uint32); silent without a session bus.
class DesktopColorSchemeWatcher : public QObject {
  Q_OBJECT

 public:
  explicit DesktopColorSchemeWatcher(QObject* parent);

 signals:
  void changed(std::optional<uint32_t> scheme);

 private slots:
  void OnSettingChanged(const QString& group, const QString& key, const QDBusVariant& value);
};

}  // namespace engine
