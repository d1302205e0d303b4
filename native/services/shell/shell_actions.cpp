/*
 * Shows and opens local items through the desktop, converting each channel path to a native one.
 * DesktopAccess bundles two calls: run, which launches a program, and showItems, which asks the
 * FileManager1 service on the session D-Bus to show items. OpenInExplorer answers true when the
 * path cannot be converted or does not exist. For a file, it tries showItems first and falls back
 * to opening the containing folder. OpenFile needs the file to exist and the opener to exit with
 * 0.
 */
#include "native/services/shell/shell_actions.h"

#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QStringList>
#include <QUrl>

#include "native/platform/channel_path.h"
#include "native/platform/process_launch.h"

namespace volmera_host {
namespace {

// xdg-open ends once it has handed the file on; some desktops keep it until the program
// ends, and a program still running after this long has been started.
constexpr std::chrono::seconds kOpenWait{5};
// Bounds the blocking D-Bus call that waits for the file manager's reply.
constexpr int kShowItemsTimeoutMs = 3000;

std::optional<std::string> NativePathOf(const WideString& path) {
  return platform::ToNativePath(WideToUtf8(path));
}

std::string FileUri(const std::string& nativePath) {
  return QUrl::fromLocalFile(QString::fromStdString(nativePath)).toEncoded().toStdString();
}

std::string ContainingFolder(const std::string& nativePath) {
  const size_t slash = nativePath.find_last_of('/');
  // "/etc/hosts" gives "/etc", and "/hosts" gives "/".
  return slash == 0 ? std::string("/") : nativePath.substr(0, slash);
}

}  // namespace

DesktopAccess DesktopAccess::OfThisSession() {
  return {.run =
              [](const std::vector<std::string>& argv, std::chrono::milliseconds wait) -> std::optional<int> {
                const platform::LaunchOutcome outcome = platform::LaunchProgram(argv, wait);
                if (!outcome.started) return std::nullopt;
                // A program started but still running when the wait ends has no exit status and
                // counts as success.
                return outcome.exitStatus.value_or(0);
              },
          .showItems =
              [](const std::vector<std::string>& uris) {
                QStringList list;
                for (const std::string& uri : uris) list << QString::fromStdString(uri);
                QDBusMessage call = QDBusMessage::createMethodCall(
                    "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
                    "ShowItems");
                // The second argument is the empty startup id.
                call << list << QString();
                const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kShowItemsTimeoutMs);
                // Error replies and timeouts both count as failure.
                return reply.type() == QDBusMessage::ReplyMessage;
              }};
}

bool OpenInExplorer(const WideString& path) { return OpenInExplorer(path, DesktopAccess::OfThisSession()); }

bool OpenInExplorer(const WideString& path, const DesktopAccess& desktop) {
  const std::optional<std::string> native = NativePathOf(path);
  struct stat status {};
  // lstat shows a link itself rather than its target.
  if (!native || ::lstat(native->c_str(), &status) != 0) return true;
  if (!S_ISDIR(status.st_mode) && desktop.showItems({FileUri(*native)})) return true;
  // The opener ends with a failure at once when no program takes folders.
  const std::string folder = S_ISDIR(status.st_mode) ? *native : ContainingFolder(*native);
  // Folders go straight to the opener; a file whose showItems call failed opens its containing
  // folder.
  return desktop.run({kOpener, folder}, kOpenWait) == 0;
}

bool OpenFile(const WideString& path) { return OpenFile(path, DesktopAccess::OfThisSession()); }

bool OpenFile(const WideString& path, const DesktopAccess& desktop) {
  const std::optional<std::string> native = NativePathOf(path);
  struct stat status {};
  // stat follows links, so a dangling link fails here.
  if (!native || ::stat(native->c_str(), &status) != 0) return false;
  const std::optional<int> exitStatus = desktop.run({kOpener, *native}, kOpenWait);
  return exitStatus == 0;
}

engine::EncodableValue VerifyAuthenticode(const WideString&) { return false; }

}  // namespace volmera_host
