// The app module of an end-to-end test: the real app, started exactly as data/app.so starts it,
// with the test's drive() going once the root is in the engine's view.
#include <QTimer>

#include "app/app/app_start_up.h"
#include "app/app/volmera_app.h"
#include "engine/app_module.h"
#include "tests/e2e_support/e2e_driver.h"

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) {
  volmera::startVolmeraApp(api, [](volmera::VolmeraApp& root) {
    // From the event loop, so that the entry point returns to the engine first.
    QTimer::singleShot(0, &root, [&root] { volmera::e2e::Driver(root).run(volmera::e2e::drive); });
  });
}

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() { volmera::detachVolmeraApp(); }
