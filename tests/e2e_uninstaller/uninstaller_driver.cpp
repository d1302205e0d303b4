// Drives the real app's uninstaller screen the way a user would: opens it from the rail, waits
// for the programs read from the package database, searches them (parameter QUERY), asks to
// uninstall the first program found and cancels the confirmation. No uninstaller is started.
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/features/uninstaller/app_card_list.h"
#include "app/features/uninstaller/uninstaller_screen.h"
#include "app/services/activity_service.h"
#include "app/widgets/modal_overlay.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

// One line per row: "name|details|size|version|folder" (folder: whether it has the button).
QJsonArray rowsOf(const AppCardListView& list) {
  // Rows are read in the list model's current order, so the test's row indices follow what is
  // shown; a missing badge or folder button leaves an empty field, e.g. "Zip Tool|Archivers
  // Ltd…||v0.9|".
  QJsonArray rows;
  for (const ListRow& row : list.rowModel().rows()) {
    rows.append(QStringList{row.title, row.subtitle, row.trailing, row.badge ? row.badge->text : QString(),
                            list.hasFolderButton(row.key) ? "folder" : ""}
                    .join('|'));
  }
  return rows;
}

// findChildren searches all descendants, and hidden or empty labels are skipped, so only text that
// shows in the widget is returned.
QStringList labelsOf(const QWidget& widget) {
  QStringList texts;
  for (const QLabel* label : widget.findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

// The steps must run in this order, since each works on the screen state the previous one left:
// listed, then filtered, then the confirmation.
class UninstallerSteps {
 public:
  explicit UninstallerSteps(Driver& driver) : driver_(driver), query_(Driver::parameter("QUERY")) {}

  void run() {
    UninstallerScreen* screen = driver_.openRoute<UninstallerScreen>("/uninstaller");
    driver_.done("opened uninstaller");
    waitFor("the program list", [&] { return screen->bodyName() == "list"; });
    // Queued events run before reading, so the rows and summary match what is on screen.
    letPendingEventsRun();
    report()["rows"] = rowsOf(*screen->list());
    report()["summary"] = screen->summary();
    driver_.saveInBothThemes("uninstaller-list");
    driver_.done("listed programs");

    search(*screen);
    cancelUninstall(*screen);
  }

 private:
  QJsonObject& report() { return driver_.report(); }

  void search(UninstallerScreen& screen) {
    QLineEdit* field = screen.searchField();
    // The click gives the field focus, so the typed keys reach it.
    click(field);
    QTest::keyClicks(field, query_);
    // The wait also requires that the whole query is in the field, so the found rows come from the
    // complete query and not from a prefix.
    waitFor("the programs found", [&] { return screen.list()->rowModel().rowCount() > 0 && field->text() == query_; });
    letPendingEventsRun();
    report()["foundRows"] = rowsOf(*screen.list());
    report()["foundSummary"] = screen.summary();
    driver_.saveScreenshot("uninstaller-search.png");
    driver_.done("searched");
  }

  void cancelUninstall(UninstallerScreen& screen) {
    AppCardListView& list = *screen.list();
    // The count is taken before the click, so the difference below counts only records this step
    // adds.
    const size_t recordsBefore = ActivityService::instance().records().size();
    const std::optional<QRect> button = list.buttonRect(0, AppCardListView::Button::uninstall);
    // A missing button fails the step with this message instead of clicking at no known point.
    if (!button) throw StepFailed("no Uninstall button on the first row");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, button->center());
    ConfirmDialog* dialog = nullptr;
    waitFor("the confirmation", [&] {
      dialog = driver_.window().findChild<ConfirmDialog*>();
      // The dialog must also take clicks, so that the Cancel click is not lost while the dialog is
      // still appearing.
      return dialog != nullptr && dialog->isVisible() && dialog->takesClicks();
    });
    letPendingEventsRun();
    report()["dialog"] = toJson(labelsOf(*dialog) << dialog->cancelButton()->text() << dialog->confirmButton()->text());
    driver_.saveInBothThemes("uninstaller-confirm");
    click(dialog->cancelButton());
    // The wait ends only when no ConfirmDialog child remains, not merely when it is hidden.
    waitFor("the confirmation to close", [&] { return driver_.window().findChild<ConfirmDialog*>() == nullptr; });
    // Nothing started, so nothing recorded.
    report()["recordsAdded"] = static_cast<int>(ActivityService::instance().records().size() - recordsBefore);
    driver_.done("cancelled");
  }

  Driver& driver_;
  QString query_;
};

}  // namespace

// A StepFailed from any step leaves drive at once, skipping the steps after it.
void drive(Driver& driver) { UninstallerSteps(driver).run(); }

}  // namespace volmera::e2e
