// Drives the cleaning screens the way a user would. Parameter ROAD picks one of two runs:
// - "autoclean": the dashboard with its drives, then its "Auto Clean Drive" for the selected
//   drive, followed to the dialog's end and closed with "Done";
// - "cleaner": the junk cleaner from the rail, measured, with the category KEEP unticked, then
//   "Clean Selected" and its confirmation, until the result banner shows.
// Every step waits, within a time limit, for the state it needs.
#include <QGraphicsOpacityEffect>
#include <QJsonArray>
#include <QPushButton>

#include "app/features/cleaner/cleaner_screen.h"
#include "app/features/dashboard/auto_clean_dialog.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/widgets/modal_overlay.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

// Maps each dialog body to the name written into the report, which the test compares as text; for
// example, it expects "progress" for the first body and "success" after the run. Any value outside
// the listed cases falls through to "unknown".
QString bodyName(AutoCleanDialog::Body body) {
  switch (body) {
    case AutoCleanDialog::Body::progress: return "progress";
    case AutoCleanDialog::Body::success: return "success";
    case AutoCleanDialog::Body::alreadyClean: return "alreadyClean";
    case AutoCleanDialog::Body::filesInUse: return "filesInUse";
    case AutoCleanDialog::Body::timedOut: return "timedOut";
    case AutoCleanDialog::Body::error: return "error";
  }
  return "unknown";
}

// The shown button of `screen` whose text is `text`.
QPushButton* buttonNamed(QWidget& screen, const QString& text) {
  // Searches every descendant of `screen` and returns the first one that is both visible and has
  // exactly this text, so a hidden button with the same label is passed over. If none matches,
  // StepFailed ends the run as a failed step.
  for (QPushButton* button : screen.findChildren<QPushButton*>()) {
    if (button->text() == text && button->isVisible()) return button;
  }
  throw StepFailed("no button " + text.toStdString());
}

// A value that is not an array gives an empty list. Used to read back the reclaimed texts the
// report already holds.
QStringList toStringList(const QJsonValue& texts) {
  QStringList list;
  for (const QJsonValue& text : texts.toArray()) list << text.toString();
  return list;
}

// The same snapshot is taken before the auto clean and after its dialog closes, so the test reads
// both under the same keys.
QJsonObject dashboardFigures(const DashboardScreen& dashboard) {
  return {{"driveCards", dashboard.driveCardCount()},
          {"driveRows", toJson(dashboard.driveRowTexts())},
          {"header", toJson(dashboard.headerTexts())},
          {"overviewPercent", dashboard.overviewPercent()},
          {"reclaimed", toJson(dashboard.reclaimedTexts())}};
}

// Two drive cards are awaited because exactly C and D are mapped. The "dashboard" entry must be
// written here, since the step after the dialog closes reads its "reclaimed" texts back.
void autoClean(Driver& driver) {
  auto* dashboard = driver.currentScreen<DashboardScreen>("the dashboard");
  waitFor("the drives", [&] {
    return dashboard->contentName() == "content" && dashboard->driveCardCount() == 2 && dashboard->overviewShown();
  });
  driver.report()["dashboard"] = dashboardFigures(*dashboard);
  driver.saveInBothThemes("autoclean-dashboard");
  driver.done("showed the dashboard");

  // The dialog is looked for from the whole window, not from the dashboard, and counts only once
  // it is shown.
  click(buttonNamed(*dashboard, "Auto Clean Drive"));
  AutoCleanDialog* dialog = nullptr;
  waitFor("the auto-clean dialog", [&] {
    dialog = driver.window().findChild<AutoCleanDialog*>();
    return dialog != nullptr && dialog->isVisible();
  });
  // Recorded right after the dialog appears, so the test can check that it opens on the progress
  // body.
  driver.report()["firstBody"] = bodyName(dialog->body());
  driver.saveScreenshot("autoclean-dialog-progress.png");
  // The outcome fades in over the progress.
  waitFor("the end of the run", [&] {
    // Both conditions are needed: the body has left progress, and no opacity effect is left on the
    // card, meaning the fade-in is over before texts and screenshots are taken.
    return dialog->body() != AutoCleanDialog::Body::progress &&
           dialog->card()->findChildren<QGraphicsOpacityEffect*>().isEmpty();
  });
  QJsonObject run{{"body", bodyName(dialog->body())}, {"texts", toJson(dialog->visibleTexts())}};
  // The figures and breakdown are added only when the dialog holds a result; otherwise only the
  // body and texts are reported.
  if (const auto& result = dialog->result()) {
    QJsonArray breakdown;
    for (const ActivityBreakdownItem& item : result->breakdown) {
      breakdown.append(QJsonObject{{"name", item.categoryName}, {"bytes", qint64{item.bytes}}, {"items", qint64{item.itemCount}}});
    }
    run["bytesCleaned"] = qint64{result->bytesCleaned};
    run["itemsDeleted"] = qint64{result->itemsDeleted};
    run["breakdown"] = breakdown;
    run["activityOffered"] = dialog->activityButton()->isVisible();
  }
  driver.report()["autoClean"] = run;
  driver.saveInBothThemes("autoclean-dialog-finished");
  driver.done("ran the auto clean");

  click(dialog->doneButton());
  // Waits until no AutoCleanDialog is left in the window at all, not merely until one is hidden.
  waitFor("the dialog to close", [&] { return driver.window().findChild<AutoCleanDialog*>() == nullptr; });
  // The dashboard has reloaded the history and shows what was reclaimed.
  const QStringList before = toStringList(driver.report()["dashboard"].toObject()["reclaimed"]);
  // Compares against the reclaimed texts saved before the run; any change counts as the reloaded
  // history.
  waitFor("the reclaimed space", [&] { return dashboard->reclaimedTexts() != before; });
  driver.report()["dashboardAfter"] = dashboardFigures(*dashboard);
  driver.saveInBothThemes("autoclean-dashboard-after");
  driver.done("closed the dialog");
}

void cleanJunk(Driver& driver) {
  auto* cleaner = driver.openRoute<CleanerScreen>("/cleaner");
  // The list body with an enabled Clean button marks the end of the measurement.
  waitFor("the measured categories", [&] { return cleaner->bodyName() == "list" && cleaner->cleanButton()->isEnabled(); });
  driver.report()["measured"] = QJsonObject{{"subtitle", cleaner->subtitle()},
                                            {"sections", toJson(cleaner->sectionHeadings())},
                                            {"rows", toJson(cleaner->categoryRows())}};
  driver.saveInBothThemes("cleaner-measured");
  driver.done("measured");

  // The subtitle is kept first so the wait can see it change once the category named by KEEP, for
  // example "chrome_cache", is unticked.
  const QString subtitle = cleaner->subtitle();
  cleaner->clickCategory(Driver::parameter("KEEP"));
  waitFor("the smaller choice", [&] { return cleaner->subtitle() != subtitle; });
  driver.report()["chosen"] = QJsonObject{{"subtitle", cleaner->subtitle()}, {"rows", toJson(cleaner->categoryRows())}};
  driver.done("unticked one");

  click(cleaner->cleanButton());
  ConfirmDialog* confirm = nullptr;
  waitFor("the confirmation", [&] {
    confirm = driver.window().findChild<ConfirmDialog*>();
    // The confirm button is clicked only once the dialog is visible and takes clicks.
    return confirm != nullptr && confirm->isVisible() && confirm->takesClicks();
  });
  driver.saveInBothThemes("cleaner-confirm");
  click(confirm->confirmButton());
  // The cleaning has ended when a banner text is present and the Clean button is visible again.
  waitFor("the result banner", [&] { return !cleaner->bannerText().isEmpty() && cleaner->cleanButton()->isVisible(); });
  driver.report()["cleaned"] = QJsonObject{{"banner", cleaner->bannerText()},
                                           {"subtitle", cleaner->subtitle()},
                                           {"rows", toJson(cleaner->categoryRows())}};
  driver.saveInBothThemes("cleaner-cleaned");
  driver.done("cleaned");
}

}  // namespace

// Any other ROAD, including an unset one, throws StepFailed naming it.
void drive(Driver& driver) {
  const QString road = Driver::parameter("ROAD");
  if (road == "autoclean") return autoClean(driver);
  if (road == "cleaner") return cleanJunk(driver);
  throw StepFailed("no road " + road.toStdString());
}

}  // namespace volmera::e2e
