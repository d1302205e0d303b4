#include "tests/e2e_app/first_frame_screenshot.h"

#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace volmera {
namespace {

class FirstFrameScreenshot final : public QObject {
 public:
  FirstFrameScreenshot(QWidget* root, QString file) : QObject(root), root_(root), file_(std::move(file)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !taken_) {
      taken_ = true;
      // After the paint has finished, so the picture shows the finished frame.
      QTimer::singleShot(0, this, [this] { takeAndClose(); });
    }
    return false;
  }

 private:
  // Closes the window as a user does, so the program ends through its own close path (the
  // engine and the app detached before the plug-ins go). The close is queued: it may delete the
  // root, and with it this object, so it must not run inside this object's call.
  void takeAndClose() {
    QWidget* window = root_->window();
    if (!window->grab().save(file_, "PNG")) {
      std::fprintf(stderr, "Could not write the screenshot %s\n", qPrintable(file_));
    }
    QMetaObject::invokeMethod(window, &QWidget::close, Qt::QueuedConnection);
  }

  QWidget* root_;
  QString file_;
  bool taken_ = false;
};

}  // namespace

void installFirstFrameScreenshot(QWidget* root) {
  const QString file = qEnvironmentVariable(kFirstFrameScreenshotVariable);
  if (file.isEmpty()) return;
  root->installEventFilter(new FirstFrameScreenshot(root, file));
}

}  // namespace volmera
