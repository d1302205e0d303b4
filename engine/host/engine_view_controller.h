// Creates the view and the engine for a project and owns both.
#pragma once

#include <memory>
#include <optional>

#include "engine/host/engine.h"
#include "engine/host/engine_project.h"
#include "engine/host/engine_view.h"
#include "engine/host/window_messages.h"

namespace engine {

class EngineViewController {
 public:
  // Sizes in logical pixels. engine() is null when the app module could not be loaded.
  EngineViewController(int width, int height, const EngineProject& project);
  // The engine goes first (the app is detached while its widgets still exist), then the view.
  ~EngineViewController();
  EngineViewController(const EngineViewController&) = delete;
  EngineViewController& operator=(const EngineViewController&) = delete;

  Engine* engine() const { return engine_.get(); }
  EngineView* view() const { return view_.get(); }

  void ForceRedraw();

  // Offers a message of the top-level window to the engine; a value means the engine handled
  // it and the window must not. This engine needs none of them.
  std::optional<LRESULT> HandleTopLevelWindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);

 private:
  std::unique_ptr<EngineView> view_;
  std::unique_ptr<Engine> engine_;
};

}  // namespace engine
