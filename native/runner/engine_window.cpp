#include "native/runner/engine_window.h"

#include "engine/host/url_launcher_plugin.h"
#include "native/plugin/volmera_plugin.h"

namespace volmera_host {

using engine::HWND;
using engine::LPARAM;
using engine::LRESULT;
using engine::UINT;
using engine::WPARAM;

EngineWindow::EngineWindow(const engine::EngineProject& project) : project_(project) {}

bool EngineWindow::OnCreate() {
  if (!Win32Window::OnCreate()) return false;

  const QRect frame = GetClientBounds();
  engine_view_controller_ = std::make_unique<engine::EngineViewController>(frame.width(), frame.height(), project_);
  engine::Engine* engine = engine_view_controller_->engine();
  engine::EngineView* view = engine_view_controller_->view();
  if (engine == nullptr || view == nullptr) return false;

  engine::RegisterUrlLauncherPlugin(engine->GetRegistrarForPlugin(engine::kUrlLauncherPluginName));
  plugin_registrar_ = std::make_unique<engine::PluginRegistrarWrapper>(engine->GetRegistrarForPlugin("VolmeraPlugin"));
  VolmeraPlugin::Register(plugin_registrar_.get());

  SetChildContent(view->widget());
  engine->SetNextFrameCallback([this] { ShowOnFirstFrame(); });
  // So that a frame is pending now that the callback is in place.
  engine_view_controller_->ForceRedraw();
  return true;
}

void EngineWindow::OnDestroy() {
  engine_view_controller_.reset();
  Win32Window::OnDestroy();
}

LRESULT EngineWindow::MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (engine_view_controller_) {
    if (std::optional<LRESULT> result =
            engine_view_controller_->HandleTopLevelWindowProc(window, message, wparam, lparam)) {
      return *result;
    }
    if (message == engine::WM_FONTCHANGE && engine_view_controller_->engine()) {
      engine_view_controller_->engine()->ReloadSystemFonts();
    }
  }
  return Win32Window::MessageHandler(window, message, wparam, lparam);
}

void EngineWindow::ShowOnFirstFrame() { Show(); }

}  // namespace volmera_host
