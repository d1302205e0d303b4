// The driver side of an end-to-end test: code built into the test's own app module, running in
// the real program's process beside the real app, doing what a user would do and writing down
// what it saw.
//
// A new end-to-end folder tests/e2e_<name> holds two files and a CMakeLists.txt of one line:
//
//   volmera_e2e_test(e2e_<name> DRIVER <name>_driver.cpp TESTS <name>_e2e_test.cpp)
//
// <name>_driver.cpp defines the steps (the module's entry points come with this library):
//
//   void volmera::e2e::drive(Driver& driver) {
//     auto* screen = driver.openRoute<CleanerScreen>("/cleaner");
//     click(require(screen->findChild<QPushButton*>("scanButton"), "scan button"));
//     waitFor("the measured sizes", [&] { return ...; });
//     driver.report()["total"] = ...;          // what the test will check
//     driver.saveInBothThemes("<name>-cleaner");  // <name>-cleaner-dark.png, -light.png
//     driver.done("measured");
//   }
//
// Any step that fails throws (require, waitFor, or StepFailed itself); the run then stops, the
// report says why, and the window's picture goes to "<name>-failure.png". Either way the
// program quits once the steps are over. <name>_e2e_test.cpp starts the program with
// volmera::e2e::ProgramRun (e2e_program.h) and checks the report and the file system.
#pragma once

#include <QAbstractButton>
#include <QJsonArray>
#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>
#include <functional>
#include <stdexcept>

#include "app/app/router_view.h"
#include "app/app/volmera_app.h"
#include "app/widgets/app_shell.h"

namespace volmera::e2e {

// Generous: the sanitizer build scans and paints slowly, and a step that never comes true
// must still end the run.
inline constexpr int kStepTimeoutMs = 60'000;

class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Lets the event loop run until `ready()` holds; throws when it still doesn't after the limit.
template <typename Ready>
void waitFor(const QString& what, Ready ready, int timeoutMs = kStepTimeoutMs) {
  if (!QTest::qWaitFor(ready, timeoutMs)) throw StepFailed("timed out waiting for " + what.toStdString());
}

// `widget`, or a failed step naming `what` when there is none.
template <typename Widget>
Widget* require(Widget* widget, const QString& what) {
  if (widget == nullptr) throw StepFailed("no " + what.toStdString());
  return widget;
}

// A left click in the middle of `widget`, which must be shown and enabled: a user can't click
// what isn't there.
void click(QWidget* widget);

// What a user would take the control for: its class and its text, else its accessible name,
// tooltip or object name.
QString describe(const QWidget* widget);

// The keyboard, as a user at it: a key goes to the open menu, else to the widget with the
// keyboard focus (else the active window), through the shortcuts the window knows.
QWidget* keyTarget();
void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier);
void type(const QString& text);
// Presses Tab (Shift+Tab when `backwards`) until `reached` holds for the widget with the focus;
// a failed step naming `what` when it doesn't within `limit` presses.
void tabUntil(const QString& what, const std::function<bool(QWidget*)>& reached, bool backwards = false,
              int limit = 200);

// A state the steps wait for is reached inside an event; the widgets it adds are shown and laid
// out by events posted meanwhile, which must run before a picture or a size shows them.
void letPendingEventsRun();

QJsonArray toJson(const QStringList& texts);

class Driver {
 public:
  explicit Driver(VolmeraApp& root);

  VolmeraApp& root() { return root_; }
  QWidget& window() { return *root_.window(); }

  // What the test passed with ProgramRun::setParameter(name, ...).
  static QString parameter(const char* name);

  // What the test reads back; "ok", "error" and "steps" are the driver's own.
  QJsonObject& report() { return report_; }
  // Marks a step as done, so that a failure report shows how far the run came.
  void done(const QString& step) { steps_.append(step); }

  // The screen the shell shows, once it is a `Screen` and visible.
  template <typename Screen>
  Screen* currentScreen(const QString& what) {
    Screen* screen = nullptr;
    waitFor(what, [&] {
      screen = qobject_cast<Screen*>(root_.routerView()->shell()->screen());
      return screen != nullptr && screen->isVisible();
    });
    return screen;
  }

  // Clicks the rail's entry for `path` and waits for its screen.
  template <typename Screen>
  Screen* openRoute(const QString& path) {
    click(railEntry(path));
    return currentScreen<Screen>("the screen at " + path);
  }
  QAbstractButton* railEntry(const QString& path);
  // Tabs to the rail's entry for `path`, presses Enter on it and waits for its screen.
  template <typename Screen>
  Screen* openRouteByKeyboard(const QString& path) {
    QAbstractButton* entry = railEntry(path);
    tabUntil("the rail's entry for " + path, [entry](QWidget* focus) { return focus == entry; });
    press(Qt::Key_Return);
    return currentScreen<Screen>("the screen at " + path);
  }

  // Pictures, as PNG files in the folder the test gave: the whole window, or one widget.
  void saveScreenshot(const QString& name) { saveScreenshot(window(), name); }
  void saveScreenshot(QWidget& widget, const QString& name);
  // "<stem>-dark.png" and "<stem>-light.png" of the window (or of `widget`), in the theme
  // shown first and then in the other; the theme is as it was afterwards.
  void saveInBothThemes(const QString& stem, QWidget* widget = nullptr);

  // "dark" or "light", as the rail's theme toggle shows it.
  QString theme();
  // Clicks the rail's theme toggle and waits until the window shows the other theme, without the
  // old look fading out over it.
  void switchTheme();

  // Runs `steps` and writes the report, then quits the program, whatever the outcome.
  void run(const std::function<void(Driver&)>& steps);

 private:
  QAbstractButton& themeToggle();
  bool themeFadeRuns() const;
  void writeReport();

  VolmeraApp& root_;
  QString reportFile_;
  QString screenshotFolder_;
  QString name_;
  QJsonObject report_;
  QJsonArray steps_;
};

// The steps of one end-to-end test; each test's driver source defines it.
void drive(Driver& driver);

}  // namespace volmera::e2e
