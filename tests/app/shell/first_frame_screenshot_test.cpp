// The end-to-end tests' screenshot hook: with its variable set it leaves a picture of the window
// and then closes that window through its close event, as a user's close does; without the
// variable it stays out of the way.
#include <gtest/gtest.h>

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include "tests/e2e_app/first_frame_screenshot.h"
#include "tests/support/patience.h"

namespace volmera {
namespace {

// A top-level window that, like the program's main window, deletes its content as it closes.
class ClosingWindow final : public QWidget {
 public:
  ClosingWindow() : root(new QWidget(this)) {
    resize(320, 200);
    root->resize(320, 200);
    root->setAutoFillBackground(true);
  }
  QPointer<QWidget> root;
  int closeEvents = 0;

 protected:
  void closeEvent(QCloseEvent* event) override {
    ++closeEvents;
    delete root;
    event->accept();
  }
};

QString screenshotFile() { return QDir::temp().filePath(QStringLiteral("first-frame.png")); }

TEST(FirstFrameScreenshotTest, TakesThePictureThenClosesTheWindowOnce) {
  QFile::remove(screenshotFile());
  qputenv(kFirstFrameScreenshotVariable, screenshotFile().toLocal8Bit());
  ClosingWindow window;
  installFirstFrameScreenshot(window.root);
  qunsetenv(kFirstFrameScreenshotVariable);
  window.show();

  ASSERT_TRUE(QTest::qWaitFor([&] { return window.closeEvents > 0; }, volmera_test::kPatienceMs));
  EXPECT_EQ(window.root, nullptr);  // the close deleted the root and the hook with it
  const QImage shot(screenshotFile());
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(shot.size(), window.size() * window.devicePixelRatio());
  QTest::qWait(50);
  EXPECT_EQ(window.closeEvents, 1);
}

TEST(FirstFrameScreenshotTest, WithoutTheVariableDoesNothing) {
  QFile::remove(screenshotFile());
  qunsetenv(kFirstFrameScreenshotVariable);
  ClosingWindow window;
  installFirstFrameScreenshot(window.root);
  window.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, volmera_test::kPatienceMs));
  window.root->repaint();
  QTest::qWait(50);
  EXPECT_EQ(window.closeEvents, 0);
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(QFile::exists(screenshotFile()));
}

}  // namespace
}  // namespace volmera
