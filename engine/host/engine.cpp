#include "engine/host/engine.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <exception>
#include <vector>

#include "engine/app_module.h"
#include "engine/host/engine_api_binding.h"
#include "engine/host/engine_view.h"
#include "engine/host/messenger_state.h"

namespace engine {
namespace {

using AppMain = void (*)(const VolmeraEngineApi*);

void Complain(const std::string& what) { std::fprintf(stderr, "volmera_app: %s\n", what.c_str()); }

// Runs a call into the app module; an exception must not unwind through the event loop.
template <typename F>
void CallApp(const char* name, F&& call) {
  try {
    call();
  } catch (const std::exception& error) {
    Complain(std::string(name) + " failed: " + error.what());
  } catch (...) {
    Complain(std::string(name) + " failed");
  }
}

}  // namespace

std::unique_ptr<Engine> Engine::Create(const EngineProject& project, EngineView* view) {
  const std::string& path = project.app_module_path();
  if (path.empty() || path.front() != '/') {
    Complain("cannot load the app module: its path is not absolute: " + path);
    return nullptr;
  }
  // Never closed: the module's code stays referenced by its widgets, queued events and static
  // destructors until the process ends.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* reason = dlerror();
    Complain("cannot load the app module " + path + ": " + (reason != nullptr ? reason : "unknown error"));
    return nullptr;
  }
  auto appMain = reinterpret_cast<AppMain>(dlsym(module, "VolmeraAppMain"));
  if (appMain == nullptr) {
    Complain("the app module " + path + " has no entry point VolmeraAppMain");
    return nullptr;
  }
  auto detach = reinterpret_cast<AppDetach>(dlsym(module, "VolmeraAppDetach"));

  std::unique_ptr<Engine> engine(new Engine(MessengerState::Create(), view, detach));
  engine->binding_ = EngineApiBinding::Create(engine->messenger_.state(), project.entrypoint_arguments(),
                                              [view](QWidget* root) { view->SetRootWidget(root); });
  // Queued, so that the caller registers its plug-ins before the app's first call. The task
  // dies with the messenger, so the raw pointer is never used after the engine is gone.
  Engine* self = engine.get();
  engine->messenger_.state()->Post([self, appMain] {
    self->entryRan_ = true;
    CallApp("VolmeraAppMain", [&] { appMain(self->binding_->api()); });
  });
  return engine;
}

Engine::Engine(std::shared_ptr<MessengerState> state, EngineView* view, AppDetach detach)
    : messenger_(std::move(state)), view_(view), detach_(detach) {}

Engine::~Engine() {
  CallDetach();
  exitWorkLimit_.reset();
  messenger_.state()->Shutdown();
  binding_->Detach();
  registrars_.clear();
}

void Engine::CallDetach() {
  if (detached_) return;
  detached_ = true;
  if (entryRan_ && detach_ != nullptr) CallApp("VolmeraAppDetach", detach_);
}

void Engine::DetachApp(std::chrono::milliseconds limit, std::function<void()> done) {
  if (detached_) return;
  CallDetach();
  detachDone_ = std::move(done);
  if (binding_->exitWorkRunning() == 0) {
    FinishDetach();
    return;
  }
  binding_->SetExitWorkEndedCallback([this] { FinishDetach(); });
  exitWorkLimit_ = std::make_unique<QTimer>();
  exitWorkLimit_->setSingleShot(true);
  QObject::connect(exitWorkLimit_.get(), &QTimer::timeout, [this] {
    Complain("the app's exit work did not end in time; shutting down without it");
    FinishDetach();
  });
  exitWorkLimit_->start(limit);
}

// Hands `done` to the loop: it destroys the engine, which must not happen inside the app's
// call or the timer's signal that got us here.
void Engine::FinishDetach() {
  if (!detachDone_) return;
  binding_->SetExitWorkEndedCallback(nullptr);
  if (exitWorkLimit_) exitWorkLimit_->stop();
  messenger_.state()->Post(std::exchange(detachDone_, nullptr));
}

PluginRegistrar* Engine::GetRegistrarForPlugin(const std::string& name) {
  std::unique_ptr<PluginRegistrar>& registrar = registrars_[name];
  if (registrar == nullptr) registrar = std::make_unique<PluginRegistrar>(name, messenger_);
  return registrar.get();
}

void Engine::SetNextFrameCallback(std::function<void()> callback) { view_->SetNextFrameCallback(std::move(callback)); }

void Engine::ReloadSystemFonts() {
  // Qt re-reads the font database itself; what the app needs is its text laid out again.
  QWidget* top = view_->widget();
  if (top == nullptr) return;
  // Guarded: a widget may delete others while it handles the event.
  std::vector<QPointer<QWidget>> widgets{top};
  for (QWidget* child : top->findChildren<QWidget*>()) widgets.emplace_back(child);
  for (const QPointer<QWidget>& widget : widgets) {
    if (widget == nullptr) continue;
    QEvent fontChange(QEvent::FontChange);
    QCoreApplication::sendEvent(widget, &fontChange);
  }
}

}  // namespace engine
