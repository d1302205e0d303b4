// The engine's view: the widget the runner makes its child content, holding the app's root.
#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

namespace engine {

class EngineView {
 public:
  EngineView(int width, int height);
  // Deletes the widget (and the app's root in it) unless its parent already did.
  ~EngineView();
  EngineView(const EngineView&) = delete;
  EngineView& operator=(const EngineView&) = delete;

  QWidget* widget() const;

  // Replaces the root: the old one is deleted, the new one fills the view.
  void SetRootWidget(QWidget* root);
  QWidget* root() const;

  // Queues a frame: the view is laid out and painted offscreen, then the pending next-frame
  // callback (if any) runs. A frame the widget paints on screen does the same.
  void ForceRedraw();
  void SetNextFrameCallback(std::function<void()> callback);

 private:
  class ViewWidget;
  void FrameDone();

  QPointer<ViewWidget> widget_;
  std::function<void()> nextFrame_;
};

}  // namespace engine
