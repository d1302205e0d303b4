/*
 * Wraps one QWidget whose vertical layout holds the app's root, and turns frames into a one-shot
 * callback. An on-screen paint and a queued ForceRedraw both end in FrameDone, which clears the
 * pending callback and runs it, so whichever frame comes first fires it. The widget is held
 * through a QPointer, and the methods check whether a parent has already deleted it.
 */
#include "engine/host/engine_view.h"

#include <QImage>
#include <QLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

namespace engine {

class EngineView::ViewWidget : public QWidget {
 public:
  explicit ViewWidget(EngineView* owner) : owner_(owner) {
    auto* layout = new QVBoxLayout(this);
    // With no margins and no spacing, the single root fills the view exactly.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    setAutoFillBackground(true);
  }

  QPointer<QWidget> root;

 protected:
  void paintEvent(QPaintEvent* event) override {
    QWidget::paintEvent(event);
    // Every paint reports a frame; FrameDone returns at once when no callback is waiting.
    owner_->FrameDone();
  }

 private:
  EngineView* owner_;
};

EngineView::EngineView(int width, int height) : widget_(new ViewWidget(this)) { widget_->resize(width, height); }

// If a parent already deleted the widget, the QPointer yields null, and deleting null does
// nothing.
EngineView::~EngineView() { delete widget_.data(); }

QWidget* EngineView::widget() const { return widget_.data(); }

void EngineView::SetRootWidget(QWidget* root) {
  // Setting the same root again returns here; otherwise the code would remove the widget it is
  // installing and schedule it for deletion.
  if (widget_ == nullptr || root == widget_->root) return;
  if (QWidget* old = widget_->root) {
    widget_->layout()->removeWidget(old);
    old->deleteLater();  // the caller may be running inside the old root
  }
  widget_->root = root;
  widget_->layout()->addWidget(root);
}

QWidget* EngineView::root() const { return widget_ == nullptr ? nullptr : widget_->root.data(); }

void EngineView::ForceRedraw() {
  if (widget_ == nullptr) return;
  // Queued with the widget as context object, so the call runs later from the event loop and is
  // dropped if the widget is deleted first.
  QMetaObject::invokeMethod(
      widget_.data(),
      [this] {
        // The window stays hidden until this first frame, so the frame is drawn offscreen: lay
        // the tree out, paint it once, then tell whoever waits.
        widget_->ensurePolished();
        if (QLayout* layout = widget_->layout()) layout->activate();
        // Rendering happens only when someone waits for the frame, and is skipped for a zero-sized
        // widget.
        if (nextFrame_ && !widget_->size().isEmpty()) {
          QImage frame(widget_->size() * widget_->devicePixelRatioF(), QImage::Format_ARGB32_Premultiplied);
          frame.setDevicePixelRatio(widget_->devicePixelRatioF());
          widget_->render(&frame);
        }
        widget_->update();
        // This runs even when nothing was rendered, so a waiting callback still fires for an empty
        // view.
        FrameDone();
      },
      Qt::QueuedConnection);
}

void EngineView::SetNextFrameCallback(std::function<void()> callback) { nextFrame_ = std::move(callback); }

void EngineView::FrameDone() {
  if (!nextFrame_) return;
  // The slot is cleared before the call, so a callback that sets a new next-frame callback keeps
  // it instead of having it wiped afterwards.
  std::function<void()> callback = std::exchange(nextFrame_, nullptr);
  callback();
}

}  // namespace engine
