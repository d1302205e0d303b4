/*
 * Owns the view and the engine, creating the view first so the engine can be given a pointer to
 * it.
 */
#include "engine/host/engine_view_controller.h"

namespace engine {

EngineViewController::EngineViewController(int width, int height, const EngineProject& project)
    : view_(std::make_unique<EngineView>(width, height)), engine_(Engine::Create(project, view_.get())) {}

EngineViewController::~EngineViewController() {
  // The engine holds a raw pointer to the view, so it is destroyed first.
  engine_.reset();
  view_.reset();
}

void EngineViewController::ForceRedraw() { view_->ForceRedraw(); }

std::optional<LRESULT> EngineViewController::HandleTopLevelWindowProc(HWND, UINT, WPARAM, LPARAM) {
  return std::nullopt;
}

}  // namespace engine
