#include "app/app/app_start_up.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QPointer>
#include <cstdio>
#include <memory>

#include "app/app/volmera_app.h"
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
#include "engine/channel_contract.h"
#include "engine/app_module.h"

namespace volmera {
namespace {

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

// "<folder of the module>/assets/fonts": the assets sit beside data/app.so, the module this
// code is linked into.
QString fontsFolder() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&startVolmeraApp), &info) == 0 || info.dli_fname == nullptr) {
    return {};
  }
  return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absoluteDir().filePath("assets/fonts");
}

Future<void> startUp(AppRun* app, std::function<void(VolmeraApp&)> onRootAttached) {
  co_await AppLogger::initialize();
  co_await SettingsService::instance().initialize();
  co_await ActivityService::instance().initialize();
  const Logger log("main");
  log.info("Volmera starting up");

  NativeBridgeService::instance().setChannel(app->connection->CreateMethodChannel(engine::channel::kNative));
  setScanEventChannel(app->connection->CreateEventChannel(engine::channel::kScan));
  if (const QStringList missing = loadAppFonts(fontsFolder()); !missing.isEmpty()) {
    log.warning("Fonts missing from the app's assets: " + missing.join(", ").toStdString());
  }
  app->root = new VolmeraApp(app->scope, app->colorScheme);
  app->connection->SetRootWidget(app->root);
  if (onRootAttached) onRootAttached(*app->root);
}

}  // namespace

void startVolmeraApp(const VolmeraEngineApi* api, std::function<void(VolmeraApp&)> onRootAttached) {
  if (run != nullptr) return;
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  run = new AppRun(api);
  startUp(run, std::move(onRootAttached)).onComplete([](const Future<void>& done) {
    try {
      done.value();
    } catch (const std::exception& error) {
      // Nothing would be shown but an empty window: say why and end the program.
      std::fprintf(stderr, "Volmera could not start: %s\n", error.what());
      QCoreApplication::exit(1);
    }
  });
}

void detachVolmeraApp() {
  if (run == nullptr || run->root == nullptr) return;
  const Future<void> exitWork = run->root->onDetach();
  if (!exitWork.valid()) return;
  // The engine keeps the channels up, the window hidden, until the work has ended.
  run->connection->BeginExitWork();
  exitWork.onComplete([](const Future<void>&) { run->connection->EndExitWork(); });
}

}  // namespace volmera
