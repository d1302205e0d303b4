// The app module of the storage end-to-end test: the real app, started exactly as data/app.so
// starts it, with the storage driver set going once the root is in the engine's view.
#include <QTimer>

#include "app/app/app_start_up.h"
#include "app/app/volmera_app.h"
#include "engine/app_module.h"
#include "tests/e2e_storage/storage_driver.h"

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) {
  volmera::startVolmeraApp(api, [](volmera::VolmeraApp& root) {
    // From the event loop, so that the entry point returns to the engine first.
    QTimer::singleShot(0, &root, [&root] {
      volmera::runStorageDriver(root, volmera::StorageDriverSettings::fromEnvironment());
    });
  });
}

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() { volmera::detachVolmeraApp(); }
