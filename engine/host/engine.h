// The engine: loads the app module, runs its entry point from the event loop, carries the
// channels and tells the window when the first frame is ready. Lives on the main thread.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/host/binary_messenger.h"
#include "engine/host/engine_project.h"
#include "engine/host/plugin_registrar.h"

class QTimer;

namespace engine {

class EngineApiBinding;
class EngineView;

class Engine {
 public:
  // Loads the project's app module (by absolute path; it is never unloaded) and queues its entry
  // point, which runs once the caller has returned to the event loop, that is after the plug-ins
  // are registered. Null, with one line on stderr, when the module cannot be loaded or has no
  // entry point. `view` must outlive the engine.
  static std::unique_ptr<Engine> Create(const EngineProject& project, EngineView* view);

  // Detaches the app (unless DetachApp did) while the channels still work, then shuts the
  // messenger down: later sends, answers and handler changes are dropped, and exit work still
  // running is cut off. Then destroys the plug-ins of its registrars.
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  BinaryMessenger* messenger() { return &messenger_; }

  // The engine's registrar of that name (the same one for every lookup); its plug-ins die with
  // the engine.
  PluginRegistrar* GetRegistrarForPlugin(const std::string& name);

  // Called once, on the main thread, when the view has next been laid out and painted.
  void SetNextFrameCallback(std::function<void()> callback);

  // Makes the app's widgets pick up changed system fonts.
  void ReloadSystemFonts();

  // Detaches the app while everything still works, then lets the exit work the app began there
  // run on from the event loop. `done` runs once, from the loop, when that work has ended or
  // `limit` has passed, whichever comes first (at once when there is none); the caller then
  // destroys the engine. Later calls do nothing; an engine destroyed first never runs `done`.
  void DetachApp(std::chrono::milliseconds limit, std::function<void()> done);

 private:
  using AppDetach = void (*)();
  Engine(std::shared_ptr<MessengerState> state, EngineView* view, AppDetach detach);

  BinaryMessenger messenger_;
  EngineView* view_;
  void CallDetach();
  void FinishDetach();

  AppDetach detach_;
  bool entryRan_ = false;
  bool detached_ = false;
  std::function<void()> detachDone_;
  std::unique_ptr<QTimer> exitWorkLimit_;
  EngineApiBinding* binding_;  // lives for the process: the app may keep the table
  std::map<std::string, std::unique_ptr<PluginRegistrar>> registrars_;
};

}  // namespace engine
