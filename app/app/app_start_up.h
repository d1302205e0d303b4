// The app module's start-up, shared by its entry points (app/main.cpp) and by test modules that
// run the real app: the services made ready in order, then the root attached to the engine's view.
#pragma once

#include <functional>

struct VolmeraEngineApi;

namespace volmera {

class VolmeraApp;

// Starts the app once on `api`; a second call does nothing. `onRootAttached`, when given, runs
// once the root is the content of the engine's view. A failed start is reported on stderr and
// leaves the window empty (and closable) rather than ending the process.
void startVolmeraApp(const VolmeraEngineApi* api, std::function<void(VolmeraApp&)> onRootAttached = {});

// The engine detaches the app as the main window closes. Work the root starts then (the clean
// at exit) keeps the engine up, the window hidden, until it has ended.
void detachVolmeraApp();

}  // namespace volmera
