// The app module of the shell end-to-end test: the real app, started exactly as data/app.so
// starts it, with the first-frame screenshot hook on its root.
#include "app/app/app_start_up.h"
#include "app/app/volmera_app.h"
#include "engine/app_module.h"
#include "tests/e2e_app/first_frame_screenshot.h"

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) {
  volmera::startVolmeraApp(api, [](volmera::VolmeraApp& root) { volmera::installFirstFrameScreenshot(&root); });
}

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() { volmera::detachVolmeraApp(); }
