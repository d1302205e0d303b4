// Clicks and types through the screens as a user with a mouse does, in a window of WIDTH x HEIGHT,
// and writes down what the controls say beside what the content shows. Parameter WALK picks:
// - "drives": scan C on the storage screen and choose D; find duplicates and search in a folder of
//   D, leave each screen and come back; clean junk, leave the cleaner and come back;
// - "monitor": the places of the monitor's four summary cards.
#include <QApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/features/cleaner/cleaner_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/duplicates/duplicates_screen.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/search/search_screen.h"
#include "app/features/storage/storage_screen.h"
#include "app/widgets/chips.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

// The chip of `screen` reading `text`.
ChoiceChip* chip(QWidget& screen, const QString& text) {
  // Only visible chips count, so a hidden chip with the same text is never clicked.
  for (ChoiceChip* chip : screen.findChildren<ChoiceChip*>()) {
    if (chip->isVisible() && chip->text() == text) return chip;
  }
  // Throwing ends the walk with a failed step instead of clicking nothing.
  throw StepFailed("no chip " + text.toStdString());
}

QStringList checkedChips(QWidget& screen) {
  QStringList checked;
  for (const ChoiceChip* chip : screen.findChildren<ChoiceChip*>()) {
    // Only chips whose text ends in ':' are counted, which keeps drive chips such as "C:" and
    // leaves out any others.
    if (chip->isVisible() && chip->isChecked() && chip->text().endsWith(':')) checked << chip->text();
  }
  return checked;
}

// Replaces the text of `field` as a user does: a click into it, everything chosen, typed over.
void typeInto(QLineEdit* field, const QString& text) {
  click(field);
  // Ctrl+A selects the field's old text, so the typed text replaces it rather than being added to
  // it.
  press(Qt::Key_A, Qt::ControlModifier);
  type(text);
}

// Clicks Confirm on the confirmation dialog, then waits until no ConfirmDialog is left under the
// window, so the next step sees the screen without it.
void confirm(Driver& driver) {
  ConfirmDialog* dialog = nullptr;
  waitFor("the confirmation", [&] {
    dialog = driver.window().findChild<ConfirmDialog*>();
    return dialog != nullptr && dialog->isVisible();
  });
  // Lets the dialog finish showing before its button is clicked.
  letPendingEventsRun();
  click(dialog->confirmButton());
  waitFor("the confirmation to close", [&] { return driver.window().findChild<ConfirmDialog*>() == nullptr; });
}

class AgreeSteps {
 public:
  // The name prefixes every screenshot, keeping the files of different runs apart.
  explicit AgreeSteps(Driver& driver) : driver_(driver), name_(qEnvironmentVariable("VOLMERA_E2E_NAME")) {}

  void run() {
    QWidget& window = driver_.window();
    const QSize size(Driver::parameter("WIDTH").toInt(), Driver::parameter("HEIGHT").toInt());
    window.resize(size);
    // The resize is applied later, so the walk waits until the window really has the asked size.
    waitFor("the window's new size", [&] { return window.size() == size; });
    letPendingEventsRun();
    const QString walk = Driver::parameter("WALK");
    // Each walk returns void, so return ends run() after the chosen walk.
    if (walk == "drives") return drives();
    if (walk == "monitor") return monitorCards();
    throw StepFailed("no walk " + walk.toStdString());
  }

 private:
  QJsonObject& report() { return driver_.report(); }
  // For example, name "agree-drives" and step "storage-d" give "agree-drives-storage-d.png".
  void shoot(const QString& step) { driver_.saveScreenshot(name_ + "-" + step + ".png"); }

  void drives() {
    storage();
    duplicates();
    search();
    cleaner();
  }

  void storage() {
    auto* screen = driver_.openRoute<StorageScreen>("/storage");
    // Waits until D's chip exists, as D is chosen later in the walk.
    waitFor("the drive chips", [&] { return screen->driveChipLabels().contains("D:"); });
    click(chip(*screen, "C:"));
    click(screen->actionButton());
    // Results and a "Re-scan" label together show that C's scan has finished.
    waitFor("the scan of C", [&] { return screen->contentName() == "results" && screen->actionButton()->text() == "Re-scan"; });
    letPendingEventsRun();
    click(chip(*screen, "D:"));
    letPendingEventsRun();
    // After switching to D, the headers are read only when the content is results; otherwise an
    // empty list goes into the report.
    report()["storageChosenD"] = QJsonObject{{"chips", toJson(checkedChips(*screen))},
                                             {"content", screen->contentName()},
                                             {"header", toJson(screen->contentName() == "results" ? screen->headerTexts() : QStringList())},
                                             {"action", screen->actionButton()->text()}};
    shoot("storage-d");
    // Going back to C must bring C's finished map back.
    click(chip(*screen, "C:"));
    letPendingEventsRun();
    report()["storageBackToC"] = QJsonObject{{"chips", toJson(checkedChips(*screen))},
                                             {"content", screen->contentName()},
                                             {"header", toJson(screen->headerTexts())},
                                             {"action", screen->actionButton()->text()}};
    shoot("storage-c");
    driver_.done("storage");
  }

  void duplicates() {
    auto* screen = driver_.openRoute<DuplicatesScreen>("/duplicates");
    typeInto(screen->folderField(), "D:\\Documents");
    click(screen->findButton());
    waitFor("the sets in D:\\Documents", [&] { return screen->bodyName() == "list"; });
    // Leaving for the dashboard and reopening the route tests what the screen keeps across visits;
    // the pointer is taken again from the second openRoute, so all later reads use the screen now
    // shown.
    driver_.openRoute<DashboardScreen>("/");
    screen = driver_.openRoute<DuplicatesScreen>("/duplicates");
    letPendingEventsRun();
    QStringList copies;
    for (const ListRow& row : screen->list()->rowModel().rows()) {
      // Headings are skipped, leaving only the file rows.
      if (!row.isHeading) copies << row.title;
    }
    report()["duplicatesBack"] = QJsonObject{{"folder", screen->folderField()->text()}, {"copies", toJson(copies)}};
    shoot("duplicates-back");
    driver_.done("duplicates");
  }

  void search() {
    auto* screen = driver_.openRoute<SearchScreen>("/search");
    waitFor("the drive chips", [&] { return !screen->driveChips().isEmpty(); });
    typeInto(screen->folderField(), "D:\\Documents");
    typeInto(screen->queryField(), "report");
    // Return starts the search with the typed folder and query.
    press(Qt::Key_Return);
    waitFor("the hits", [&] { return screen->bodyName() == "results"; });
    driver_.openRoute<DashboardScreen>("/");
    screen = driver_.openRoute<SearchScreen>("/search");
    letPendingEventsRun();
    QStringList hits;
    for (const ListRow& row : screen->hitList()->rowModel().rows()) hits << row.title;
    report()["searchBack"] = QJsonObject{{"folder", screen->folderField()->text()},
                                         {"query", screen->queryField()->text()},
                                         {"chips", toJson(screen->driveChips())},
                                         {"body", screen->bodyName()},
                                         {"hits", toJson(hits)}};
    shoot("search-back");
    driver_.done("search");
  }

  void cleaner() {
    auto* screen = driver_.openRoute<CleanerScreen>("/cleaner");
    // The clean button is only clicked once the junk has been measured into the list and the
    // button is enabled.
    waitFor("the measured junk", [&] { return screen->bodyName() == "list" && screen->cleanButton()->isEnabled(); });
    click(screen->cleanButton());
    confirm(driver_);
    // A non-empty banner is the sign that cleaning has finished.
    waitFor("the result", [&] { return !screen->bannerText().isEmpty(); });
    report()["cleanerBanner"] = screen->bannerText();
    driver_.openRoute<DashboardScreen>("/");
    screen = driver_.openRoute<CleanerScreen>("/cleaner");
    waitFor("the list", [&] { return screen->bodyName() == "list"; });
    letPendingEventsRun();
    report()["cleanerBannerBack"] = screen->bannerText();
    shoot("cleaner-back");
    driver_.done("cleaner");
  }

  void monitorCards() {
    auto* screen = driver_.openRoute<MonitorScreen>("/monitor");
    // A core count above zero shows that the first sample has arrived, so the cards hold real
    // figures before they are measured.
    waitFor("the first figures", [&] { return screen->shownState().current.cpu.logicalCores > 0; });
    letPendingEventsRun();
    QJsonArray cards;
    for (const QWidget* card : screen->findChildren<QWidget*>("heroCard")) {
      // The card is mapped into the screen's own coordinates, so cards with different parents can
      // be compared by x and y.
      const QRect place(card->mapTo(screen, QPoint(0, 0)), card->size());
      cards.append(QJsonObject{{"x", place.x()}, {"y", place.y()}, {"width", place.width()}, {"height", place.height()}});
    }
    report()["cards"] = cards;
    shoot("monitor");
    driver_.done("monitor");
  }

  Driver& driver_;
  QString name_;
};

}  // namespace

// Entry point for the driver: it builds the steps around the driver and runs the walk chosen by
// the WALK parameter.
void drive(Driver& driver) { AgreeSteps(driver).run(); }

}  // namespace volmera::e2e
