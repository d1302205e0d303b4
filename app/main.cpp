// The app module's entry points. The engine calls VolmeraAppMain once the host is ready and
// VolmeraAppDetach when the main window closes.
#include <dlfcn.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <cstdio>
#include <memory>

#include "app/app/first_frame_screenshot.h"
#include "app/app/volmera_app.h"
#include "app/core/constants/app_constants.h"
#include "app/core/logging/logger.h"
#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/system_color_scheme.h"
#include "app/features/storage/scan_provider.h"
#include "app/services/activity_service.h"
#include "app/services/app_logger.h"
#include "app/services/native_bridge_service.h"
#include "app/services/settings_service.h"
#include "engine/app_connection.h"
#include "engine/app_module.h"

namespace {

using namespace volmera;

// What the app keeps for the whole run. The module is never unloaded, so these live until the
// process ends; the root itself belongs to the engine's view, which may delete it first.
struct AppRun {
  explicit AppRun(const VolmeraEngineApi* api) : connection(std::make_unique<engine::AppConnection>(api)) {}
  std::unique_ptr<engine::AppConnection> connection;
  ProviderScope scope;
  PortalColorScheme colorScheme;
  QPointer<VolmeraApp> root;
};
AppRun* run = nullptr;

// "<folder of this module>/assets/fonts": the assets sit beside data/app.so.
QString fontsFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&VolmeraAppMain), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath("assets/fonts");
}

Future<void> startUp(AppRun* app) {
  co_await AppLogger::initialize();
  co_await SettingsService::instance().initialize();
  co_await ActivityService::instance().initialize();
  const Logger log("main");
  log.info("Volmera starting up");

  NativeBridgeService::instance().setChannel(app->connection->CreateMethodChannel(kNativeChannelName));
  setScanEventChannel(app->connection->CreateEventChannel(kScanChannelName));
  if (const QStringList missing = loadAppFonts(fontsFolder()); !missing.isEmpty()) {
    log.warning("Fonts missing from the app's assets: " + missing.join(", ").toStdString());
  }
  app->root = new VolmeraApp(app->scope, app->colorScheme);
  installFirstFrameScreenshot(app->root);
  app->connection->SetRootWidget(app->root);
}

}  // namespace

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) {
  if (run != nullptr) return;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  run = new AppRun(api);
  // A failed start leaves the window empty (and closable) rather than ending the process.
  startUp(run).onComplete([](const Future<void>& done) {
    try {
      done.value();
    } catch (const std::exception& error) {
      std::fprintf(stderr, "Volmera could not start: %s\n", error.what());
    }
  });
}

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() {
  if (run != nullptr && run->root != nullptr) run->root->onDetach();
}
