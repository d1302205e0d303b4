// The main window: a Win32Window whose client area is the engine's view. It starts the engine
// when it is created, registers the plug-ins, and shows itself only once the engine has drawn
// its first frame. Every window message goes to the engine first.
#pragma once

#include <chrono>
#include <memory>

#include "engine/host/engine_project.h"
#include "engine/host/engine_view_controller.h"
#include "engine/host/plugin_registrar.h"
#include "native/runner/win32_window.h"

namespace volmera_host {

class EngineWindow : public Win32Window {
 public:
  // How long closing waits for the app's exit work before the engine shuts down anyway: above
  // the longest exit work the app does (an auto clean, bounded by its own time-outs).
  static constexpr std::chrono::milliseconds kExitWorkLimit{60'000};

  explicit EngineWindow(const engine::EngineProject& project);
  // The plug-ins go first, then the engine (if the window is still open), then the project.
  ~EngineWindow() override = default;

 protected:
  engine::LRESULT MessageHandler(engine::HWND window, engine::UINT message, engine::WPARAM wparam,
                                 engine::LPARAM lparam) override;
  // False when the engine or its view could not be created.
  bool OnCreate() override;
  // Releases the engine; the plug-ins stay until the window object goes.
  void OnDestroy() override;

 private:
  // The engine's next-frame callback.
  void ShowOnFirstFrame();

  // Destroyed in the reverse order: registrar, view controller, project.
  engine::EngineProject project_;
  std::unique_ptr<engine::EngineViewController> engine_view_controller_;
  std::unique_ptr<engine::PluginRegistrarWrapper> plugin_registrar_;
  bool closing_ = false;
};

}  // namespace volmera_host
