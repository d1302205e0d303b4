/*
 * When the screenshot variable names a file, installs an event filter on the root that waits for
 * the root's first paint. On the next event-loop pass after that paint, it saves a PNG of the
 * root's whole window to that file and quits the application.
 */
#include "app/app/first_frame_screenshot.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPixmap>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace volmera {
namespace {

class FirstFrameScreenshot final : public QObject {
 public:
  // Parented to the root, so the filter is deleted along with it.
  FirstFrameScreenshot(QWidget* root, QString file) : QObject(root), root_(root), file_(std::move(file)) {}

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Paint && !taken_) {
      taken_ = true;
      // After the paint has finished, so the picture shows the finished frame.
      QTimer::singleShot(0, this, [this] { takeAndQuit(); });
    }
    // Returning false lets every event, the paint included, still reach the root; the filter only
    // watches.
    return false;
  }

 private:
  void takeAndQuit() {
    if (!root_->window()->grab().save(file_, "PNG")) {
      std::fprintf(stderr, "Could not write the screenshot %s\n", qPrintable(file_));
    }
    // Quits even when the save failed, so a test run always ends.
    QCoreApplication::quit();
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
