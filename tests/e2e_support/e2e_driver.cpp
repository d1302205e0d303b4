/*
 * Carries out user-like input and the run of one test's steps. click, press, type and tabUntil act
 * on shown widgets or on the keyboard target, then let posted events run so the next check sees
 * their effect. Driver reads its report file, screenshot folder and test name from the environment
 * the test set, and starts the steps once the main window is visible. It records success or the
 * thrown message, saves a failure picture, writes the JSON report and quits the application. A
 * theme switch counts as done only when the toggle's tooltip has changed and no fade label
 * remains.
 */
#include "tests/e2e_support/e2e_driver.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsEffect>
#include <QJsonDocument>
#include <QLabel>
#include <QLineEdit>
#include <cstdio>
#include <string>

namespace volmera::e2e {

void click(QWidget* widget) {
  // A failed step names the widget by its object name, or by its class name when it has none.
  const QString name = widget->objectName().isEmpty() ? widget->metaObject()->className() : widget->objectName();
  if (!widget->isVisible()) throw StepFailed("cannot click " + name.toStdString() + ": it is not shown");
  if (!widget->isEnabled()) throw StepFailed("cannot click " + name.toStdString() + ": it is disabled");
  QTest::mouseClick(widget, Qt::LeftButton);
}

QString describe(const QWidget* widget) {
  QString text;
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) text = button->text();
  if (const auto* field = qobject_cast<const QLineEdit*>(widget)) text = field->placeholderText();
  if (const auto* combo = qobject_cast<const QComboBox*>(widget)) text = combo->currentText();
  // Each fallback is tried only while the text is still empty, so an icon-only button without text
  // is named by its accessible name, then by its tooltip.
  if (text.isEmpty()) text = widget->accessibleName();
  if (text.isEmpty()) text = widget->toolTip();
  if (text.isEmpty()) text = widget->objectName();
  // simplified() collapses line breaks and runs of spaces, which keeps the description on one line
  // of the failure message.
  return QString::fromLatin1(widget->metaObject()->className()) + " \"" + text.simplified() + "\"";
}

QWidget* keyTarget() {
  // An open popup takes keys before the focused widget, as it would for a user; the popup's own
  // focus widget goes first when it has one.
  if (QWidget* menu = QApplication::activePopupWidget()) return menu->focusWidget() ? menu->focusWidget() : menu;
  if (QWidget* focus = QApplication::focusWidget()) return focus;
  if (QWidget* window = QApplication::activeWindow()) return window;
  throw StepFailed("no window takes keys");
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers) {
  QTest::keyClick(keyTarget(), key, modifiers);
  letPendingEventsRun();
}

void type(const QString& text) {
  QTest::keyClicks(keyTarget(), text);
  letPendingEventsRun();
}

void tabUntil(const QString& what, const std::function<bool(QWidget*)>& reached, bool backwards, int limit) {
  for (int presses = 0; presses < limit; ++presses) {
    // The check runs before each press, so a focus already on the target costs no press; if the
    // target is never reached, exactly `limit` presses happen before the throw.
    if (QWidget* focus = QApplication::focusWidget(); focus != nullptr && reached(focus)) return;
    press(Qt::Key_Tab, backwards ? Qt::ShiftModifier : Qt::NoModifier);
  }
  QWidget* focus = QApplication::focusWidget();
  throw StepFailed("Tab never reached " + what.toStdString() + "; the focus is on " +
                   (focus != nullptr ? describe(focus) : QString("nothing")).toStdString());
}

void letPendingEventsRun() {
  // Several rounds, because events handled in one round can post further ones.
  for (int round = 0; round < 3; ++round) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
  }
}

QJsonArray toJson(const QStringList& texts) { return QJsonArray::fromStringList(texts); }

Driver::Driver(VolmeraApp& root)
    : root_(root),
      reportFile_(qEnvironmentVariable("VOLMERA_E2E_REPORT")),
      screenshotFolder_(qEnvironmentVariable("VOLMERA_E2E_SCREENSHOTS")),
      name_(qEnvironmentVariable("VOLMERA_E2E_NAME")) {}

// For example, parameter("FOLDER") reads VOLMERA_E2E_PARAMETER_FOLDER, which
// ProgramRun::setParameter sets; an unset variable gives an empty string.
QString Driver::parameter(const char* name) {
  return qEnvironmentVariable(("VOLMERA_E2E_PARAMETER_" + std::string(name)).c_str());
}

QAbstractButton* Driver::railEntry(const QString& path) {
  for (QAbstractButton* button : root_.findChildren<QAbstractButton*>()) {
    // The first button anywhere below the root whose "path" property equals the route wins.
    if (button->property("path").toString() == path) return button;
  }
  throw StepFailed("no rail entry for " + path.toStdString());
}

void Driver::saveScreenshot(QWidget& widget, const QString& name) {
  // Pending layout and paint events run first, so the picture holds the widgets the last step
  // added.
  letPendingEventsRun();
  const QString file = screenshotFolder_ + "/" + name;
  // A failed save is only printed to stderr; the step does not fail.
  if (!widget.grab().save(file, "PNG")) {
    std::fprintf(stderr, "Could not write the screenshot %s\n", qPrintable(file));
  }
}

void Driver::saveInBothThemes(const QString& stem, QWidget* widget) {
  // Each pass saves and then switches, so the theme toggles twice and ends as it began; each file
  // name takes the theme shown at that pass.
  for (int pass = 0; pass < 2; ++pass) {
    saveScreenshot(widget != nullptr ? *widget : window(), stem + "-" + theme() + ".png");
    switchTheme();
  }
}

QAbstractButton& Driver::themeToggle() {
  return *require(root_.findChild<QAbstractButton*>("themeToggle"), "theme toggle");
}

// The tooltip offers the other theme, so an offer of Light Mode means dark is showing.
QString Driver::theme() { return themeToggle().toolTip() == "Switch to Light Mode" ? "dark" : "light"; }

// The old look's picture fades out over the window for a moment after a theme change.
bool Driver::themeFadeRuns() const {
  // Only direct children of the root count, and any graphics effect on such a label is taken to be
  // the fade.
  for (const QLabel* label : root_.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    if (label->graphicsEffect() != nullptr) return true;
  }
  return false;
}

void Driver::switchTheme() {
  QAbstractButton& toggle = themeToggle();
  const QString before = toggle.toolTip();
  click(&toggle);
  // Waiting for the fade as well keeps the old look out of any picture taken next.
  waitFor("the other theme", [&] { return toggle.toolTip() != before && !themeFadeRuns(); });
}

void Driver::run(const std::function<void(Driver&)>& steps) {
  try {
    waitFor("the main window", [this] { return root_.isVisible(); });
    steps(*this);
    report_["ok"] = true;
  } catch (const std::exception& failure) {
    report_["ok"] = false;
    report_["error"] = QString::fromStdString(failure.what());
    saveScreenshot(name_ + "-failure.png");
  }
  writeReport();
  // Quitting ends the event loop and the program exits, which is what ProgramRun::start waits for.
  QCoreApplication::quit();
}

void Driver::writeReport() {
  // The finished steps are written on both paths, so a failure report shows how far the run came.
  report_["steps"] = steps_;
  QFile file(reportFile_);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(report_).toJson()) < 0) {
    std::fprintf(stderr, "Could not write the driver's report %s\n", qPrintable(reportFile_));
  }
}

}  // namespace volmera::e2e
