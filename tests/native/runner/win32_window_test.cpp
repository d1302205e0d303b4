/*
 * Tests the window wrapper whose widget hands Windows-style messages to MessageHandler.
 * RecordingWindow logs each message it is given and answers 1 for those in consumed without
 * calling the base, which shows what the base itself does for WM_SIZE and WM_CLOSE. The tests run
 * the real Qt event loop. WaitFor pumps it until a condition holds, and LoopGuard makes exec()
 * return 99 after the patience runs out, so a loop that never ends fails instead of hanging.
 */
#include "native/runner/win32_window.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <functional>
#include <set>
#include <vector>

#include "tests/support/patience.h"

namespace volmera_host {
namespace {

using engine::HWND;
using engine::LPARAM;
using engine::LRESULT;
using engine::UINT;
using engine::WPARAM;

// Runs the event loop until `done` holds or volmera_test::kPatience has passed.
bool WaitFor(const std::function<bool()>& done) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < volmera_test::kPatienceMs) QApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// Ends the event loop with 99 when it still runs after volmera_test::kPatience, so that a loop
// that never ends fails the test instead of hanging it; stopped when it goes.
class LoopGuard {
 public:
  LoopGuard() {
    timer_.setSingleShot(true);
    QObject::connect(&timer_, &QTimer::timeout, [] { QCoreApplication::exit(99); });
    // The timer is a member, so it stops when the guard is destroyed and cannot end a later test's
    // loop.
    timer_.start(volmera_test::kPatienceMs);
  }

 private:
  QTimer timer_;
};

// Records the messages that reach it and can take some of them for itself.
class RecordingWindow : public Win32Window {
 public:
  // Every message in arrival order, consumed ones included.
  std::vector<UINT> messages;
  std::set<UINT> consumed;
  bool createAnswer = true;
  int destroyCalls = 0;

  bool Received(UINT message) const { return std::count(messages.begin(), messages.end(), message) > 0; }

 protected:
  LRESULT MessageHandler(HWND window, UINT message, WPARAM wparam, LPARAM lparam) override {
    messages.push_back(message);
    // Returning without the base call leaves that message's default handling undone.
    if (consumed.count(message)) return 1;
    return Win32Window::MessageHandler(window, message, wparam, lparam);
  }
  // Answering false makes Create fail.
  bool OnCreate() override { return createAnswer; }
  void OnDestroy() override {
    ++destroyCalls;
    // The base is still called so that its own cleanup runs.
    Win32Window::OnDestroy();
  }
};

TEST(Win32Window, CreateMakesAHiddenTitledWindowOfTheLogicalSize) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(u"Volmera", {10, 10}, {1280, 800}));
  QWidget* handle = window.GetHandle();
  ASSERT_NE(handle, nullptr);
  EXPECT_TRUE(handle->isWindow());
  EXPECT_FALSE(handle->isVisible());
  EXPECT_EQ(handle->windowTitle(), "Volmera");
  EXPECT_TRUE(handle->windowIcon().availableSizes().contains(QSize(256, 256)));
  // The client area starts at 0,0 with the requested logical size, not at the position given.
  EXPECT_EQ(window.GetClientBounds(), QRect(0, 0, 1280, 800));

  RecordingWindow refused;
  refused.createAnswer = false;
  EXPECT_FALSE(refused.Create(u"x", {0, 0}, {100, 100}));
}

TEST(Win32Window, FitInsideKeepsWhatFitsAndMovesThenShrinksWhatDoesNot) {
  struct Case {
    const char* what;
    QRect wanted;
    QRect available;
    QRect fitted;
  };
  // Traced: 10,10 1280x800 in 0,0 1280x780 is first moved to 0,0, then its height is cut to 780.
  // 10,10 640x480 under a panel at y 32 only moves down to 32, since 32 + 480 fits within 600. An
  // empty area keeps the wanted rectangle.
  const Case cases[] = {
      {"fits as it is", {10, 10, 1280, 800}, {0, 0, 1920, 1050}, {10, 10, 1280, 800}},
      {"runs past the right and bottom edges", {10, 10, 1280, 800}, {0, 0, 1280, 780}, {0, 0, 1280, 780}},
      {"larger than the area both ways", {10, 10, 1280, 800}, {0, 0, 800, 500}, {0, 0, 800, 500}},
      {"the area starts below a panel", {10, 10, 640, 480}, {0, 32, 800, 568}, {10, 32, 640, 480}},
      {"on a second screen", {1900, 10, 640, 480}, {1920, 0, 1024, 768}, {1920, 10, 640, 480}},
      {"no screen known", {10, 10, 1280, 800}, {}, {10, 10, 1280, 800}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FitInside(c.wanted, c.available), c.fitted) << c.what;
  }
}

TEST(Win32Window, ShowAnswersWhetherTheWindowWasVisibleBefore) {
  RecordingWindow window;
  EXPECT_FALSE(window.Show()) << "no window yet";
  ASSERT_TRUE(window.Create(u"Volmera", {10, 10}, {320, 200}));
  EXPECT_FALSE(window.Show());
  EXPECT_TRUE(window.GetHandle()->isVisible());
  EXPECT_TRUE(window.Show());
}

TEST(Win32Window, TheChildFillsTheClientAreaAndFollowsItsSize) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(u"Volmera", {10, 10}, {320, 200}));
  auto* child = new QWidget;
  window.SetChildContent(child);
  // SetChildContent reparents the child into the window and sizes it to the client area.
  EXPECT_EQ(child->parentWidget(), window.GetHandle());
  EXPECT_EQ(child->geometry(), QRect(0, 0, 320, 200));
  window.Show();
  EXPECT_TRUE(child->isVisible());

  window.GetHandle()->resize(640, 480);
  EXPECT_TRUE(WaitFor([&] { return child->geometry() == QRect(0, 0, 640, 480); }));
  EXPECT_TRUE(window.Received(engine::WM_SIZE));

  // A handler that takes WM_SIZE for itself keeps the base from resizing the child.
  window.consumed.insert(engine::WM_SIZE);
  window.GetHandle()->resize(500, 300);
  EXPECT_TRUE(WaitFor([&] { return window.GetClientBounds() == QRect(0, 0, 500, 300); }));
  // One more pass, so a child resize that was still pending would have happened before the check.
  QApplication::processEvents();
  EXPECT_EQ(child->geometry(), QRect(0, 0, 640, 480));
}

TEST(Win32Window, ActivationGivesTheChildTheFocus) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(u"Volmera", {10, 10}, {320, 200}));
  auto* child = new QWidget;
  child->setFocusPolicy(Qt::StrongFocus);
  window.SetChildContent(child);
  // Focus is cleared first so that any focus afterwards comes from the activation.
  child->clearFocus();
  window.Show();
  window.GetHandle()->activateWindow();
  ASSERT_TRUE(WaitFor([&] { return window.GetHandle()->isActiveWindow(); }));
  EXPECT_TRUE(window.Received(engine::WM_ACTIVATE));
  EXPECT_TRUE(WaitFor([&] { return child->hasFocus(); }));
}

TEST(Win32Window, ClosingDestroysTheWindowAndEndsTheLoopWhenAsked) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(u"Volmera", {10, 10}, {320, 200}));
  window.SetQuitOnClose(true);
  window.Show();
  QPointer<QWidget> handle = window.GetHandle();
  // The close is queued so that it runs inside exec(). exec returning 0 shows the window ended the
  // loop, not the guard with its 99.
  QTimer::singleShot(0, handle, [&] { handle->close(); });
  LoopGuard guard;

  EXPECT_EQ(QApplication::exec(), 0);
  auto close = std::find(window.messages.begin(), window.messages.end(), engine::WM_CLOSE);
  auto destroy = std::find(window.messages.begin(), window.messages.end(), engine::WM_DESTROY);
  // If WM_CLOSE never came, close equals end and cannot be less than destroy, so this checks both
  // messages and their order.
  EXPECT_TRUE(close < destroy && destroy != window.messages.end());
  EXPECT_GE(window.destroyCalls, 1);
  EXPECT_EQ(window.GetHandle(), nullptr);
  EXPECT_TRUE(handle.isNull()) << "the widget is deleted once its close event is over";
}

TEST(Win32Window, WithoutQuitOnCloseTheLoopGoesOnAfterTheClose) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(u"Volmera", {10, 10}, {320, 200}));
  window.Show();
  QTimer::singleShot(0, window.GetHandle(), [&] { window.GetHandle()->close(); });
  // Once the window is gone, the loop still runs what comes next: it ends only when told to.
  bool goneWhenTheLoopWentOn = false;
  QObject::connect(window.GetHandle(), &QObject::destroyed, [&] {
    // The zero timer runs after the widget's destruction has finished, so GetHandle shows what the
    // wrapper keeps then. exit(7) tells this exit apart from one caused by the close.
    QTimer::singleShot(0, [&] {
      goneWhenTheLoopWentOn = window.GetHandle() == nullptr;
      QCoreApplication::exit(7);
    });
  });
  LoopGuard guard;  // for a window that never goes
  EXPECT_EQ(QApplication::exec(), 7);
  EXPECT_TRUE(goneWhenTheLoopWentOn);
}

TEST(Win32Window, AHandlerThatTakesTheCloseKeepsTheWindowOpen) {
  RecordingWindow window;
  ASSERT_TRUE(window.Create(u"Volmera", {10, 10}, {320, 200}));
  window.consumed.insert(engine::WM_CLOSE);
  window.Show();
  const int destroyCallsBefore = window.destroyCalls;  // Create destroys an earlier window first
  window.GetHandle()->close();
  // Lets anything the close queued run before the checks.
  QApplication::processEvents();
  ASSERT_NE(window.GetHandle(), nullptr);
  EXPECT_TRUE(window.GetHandle()->isVisible());
  EXPECT_TRUE(window.Received(engine::WM_CLOSE));
  EXPECT_FALSE(window.Received(engine::WM_DESTROY));
  EXPECT_EQ(window.destroyCalls, destroyCallsBefore);
}

TEST(Win32Window, CreatingAgainOrDestroyingTheObjectDestroysTheEarlierWindow) {
  QPointer<QWidget> last;
  {
    RecordingWindow window;
    ASSERT_TRUE(window.Create(u"first", {10, 10}, {320, 200}));
    QPointer<QWidget> first = window.GetHandle();
    // The second Create destroys the first widget, and WM_DESTROY reaches the handler for it.
    ASSERT_TRUE(window.Create(u"second", {10, 10}, {320, 200}));
    EXPECT_TRUE(first.isNull());
    EXPECT_TRUE(window.Received(engine::WM_DESTROY));
    last = window.GetHandle();
    ASSERT_FALSE(last.isNull());
    EXPECT_EQ(last->windowTitle(), "second");
  }
  // Destroying the wrapper at the end of the block destroys its last widget.
  EXPECT_TRUE(last.isNull());
}

}  // namespace
}  // namespace volmera_host
