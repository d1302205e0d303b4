#include "native/runner/engine_window.h"

#include <QMetaObject>
#include <QWidget>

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
  if (message == engine::WM_CLOSE && engine_view_controller_ && engine_view_controller_->engine()) {
    // The app may have work to finish at exit: the window goes out of sight at once and is
    // destroyed once that work has ended. A second close meanwhile changes nothing.
    if (closing_) return 0;
    closing_ = true;
    window->hide();
    engine_view_controller_->engine()->DetachApp(kExitWorkLimit, [this, window] {
      // Queued on the window, so that it runs outside the engine and is dropped if the window
      // has gone another way meanwhile.
      QMetaObject::invokeMethod(
          window, [this, window] { Win32Window::MessageHandler(window, engine::WM_CLOSE, 0, 0); },
          Qt::QueuedConnection);
    });
    return 0;
  }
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
