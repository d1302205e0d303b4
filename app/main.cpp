// The app module's entry points. The engine calls VolmeraAppMain once the host is ready and
// VolmeraAppDetach when the main window closes.
#include "app/app/app_start_up.h"
#include "engine/app_module.h"

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) { volmera::startVolmeraApp(api); }

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() { volmera::detachVolmeraApp(); }
