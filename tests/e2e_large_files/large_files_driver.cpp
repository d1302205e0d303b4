// Drives the real app's large-files screen the way a user would: opens it from the rail, waits
// for the first search of the selected drive, lists its caches and temporary files, widens the
// size filter to every size, and moves
// one file (parameter FILE, by name) to the Recycle Bin from its row, through the rated
// confirmation. Every step waits, within a time limit, for the state it needs.
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include "app/features/large_files/large_file_tile.h"
#include "app/features/large_files/large_files_screen.h"
#include "app/widgets/buttons.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/snack_bar.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

// "name|size" per shown row, in order.
QStringList rowsOf(const LargeFilesScreen& screen) {
  // Each row's trailing text is the size as shown, so an entry reads like "holiday.mkv|150 MB".
  QStringList rows;
  for (const ListRow& row : screen.list()->rowModel().rows()) rows << row.title + "|" + row.trailing;
  return rows;
}

// "name|badge" per shown row, in order.
QStringList badgesOf(const LargeFilesScreen& screen) {
  QStringList badges;
  const auto& rows = screen.list()->rowModel().rows();
  const auto& extras = screen.tileDelegate()->extras();
  // Stops at the shorter of the row model and the delegate's extras, so rows without extras are
  // left out instead of being read out of range.
  for (size_t i = 0; i < rows.size() && i < extras.size(); ++i) {
    // The badge label is UTF-8 text from the row's safety rating, giving entries like
    // "render.bin|Safe to Clear".
    badges << rows[i].title + "|" + QString::fromUtf8(textsOf(extras[i].safety).badgeLabel);
  }
  return badges;
}

// Index of the first row whose title equals `name` exactly, or -1 when there is none; recycle uses
// -1 both to fail early and to see the file leave the list.
int rowNamed(const LargeFilesScreen& screen, const QString& name) {
  const auto& rows = screen.list()->rowModel().rows();
  for (size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].title == name) return static_cast<int>(i);
  }
  return -1;
}

// Only a visible bar starting with "Moved " or "Failed" counts, so other messages never end the
// recycle's wait; an empty result means no outcome yet.
QString snackBarText(const QWidget* window) {
  for (const SnackBar* bar : window->findChildren<SnackBar*>()) {
    if (bar->isVisible() && (bar->text().startsWith("Moved ") || bar->text().startsWith("Failed"))) return bar->text();
  }
  return {};
}

// Visible, non-empty labels anywhere below `widget`, in findChildren order.
QStringList labelsOf(const QWidget* widget) {
  QStringList texts;
  for (const QLabel* label : widget->findChildren<QLabel*>()) {
    if (label->isVisible() && !label->text().isEmpty()) texts << label->text();
  }
  return texts;
}

class LargeFilesSteps {
 public:
  // FILE is read once here; an empty or unknown name makes the recycle step fail on its row
  // lookup.
  explicit LargeFilesSteps(Driver& driver) : driver_(driver), fileToRecycle_(Driver::parameter("FILE")) {}

  // The order matters: showAllSizes compares against the "status" that search stores, and the file
  // to recycle may only be listed once every size is shown.
  void run() {
    LargeFilesScreen* screen = driver_.openRoute<LargeFilesScreen>("/large-files");
    driver_.done("opened large files");
    search(*screen);
    showCachesAndTemp(*screen);
    showAllSizes(*screen);
    driver_.saveInBothThemes("large-files-list");
    recycle(*screen);
  }

 private:
  QJsonObject& report() { return driver_.report(); }

  void search(LargeFilesScreen& screen) {
    // The scan button is enabled again only once the search has finished, so all three conditions
    // together mean the rows are final.
    waitFor("the first search's rows", [&] {
      return screen.bodyName() == "list" && screen.scanButton()->isEnabled() && screen.list()->isVisible();
    });
    // Lets queued updates reach the rows, chips and status line before they are read.
    letPendingEventsRun();
    report()["status"] = screen.statusLine();
    report()["rows"] = toJson(rowsOf(screen));
    report()["driveChips"] = toJson(screen.driveChipLabels());
    report()["categoryChips"] = toJson(screen.categoryChipLabels());
    report()["badges"] = toJson(badgesOf(screen));
    driver_.done("searched");
  }

  // Chooses the "Caches & Temp" chip, notes what it lists, and goes back to every file.
  void showCachesAndTemp(LargeFilesScreen& screen) {
    // The status line of every file is the baseline; both waits go by its text, so a category
    // whose status matched it would time out.
    const QString everything = screen.statusLine();
    screen.clickCategoryChip(LargeFileCategory::safeToClear);
    waitFor("the caches and temporary files", [&] { return screen.statusLine() != everything; });
    letPendingEventsRun();
    report()["statusCaches"] = screen.statusLine();
    report()["rowsCaches"] = toJson(rowsOf(screen));
    screen.clickCategoryChip(LargeFileCategory::all);
    // Waits for the exact baseline text, so the next step starts from the same status that search
    // stored.
    waitFor("every file again", [&] { return screen.statusLine() == everything; });
    letPendingEventsRun();
    driver_.done("showed caches and temp");
  }

  void showAllSizes(LargeFilesScreen& screen) {
    QComboBox* sizes = screen.sizeFilterBox();
    const int all = sizes->findText("All Sizes");
    // StepFailed ends the whole run here.
    if (all < 0) throw StepFailed("no \"All Sizes\" choice");
    // What choosing an entry from the open list does.
    sizes->setCurrentIndex(all);
    // setCurrentIndex emits only currentIndexChanged, so activated, the signal a user's pick
    // sends, is emitted by hand.
    emit sizes->activated(all);
    // The previous step restored the status stored by search, so any change means the wider size
    // filter has been applied.
    waitFor("every size shown", [&] { return screen.statusLine() != report()["status"].toString(); });
    letPendingEventsRun();
    report()["rowsAllSizes"] = toJson(rowsOf(screen));
    report()["categoryChipsAllSizes"] = toJson(screen.categoryChipLabels());
    driver_.done("showed all sizes");
  }

  void recycle(LargeFilesScreen& screen) {
    RowListView* list = screen.list();
    const int row = rowNamed(screen, fileToRecycle_);
    if (row < 0) throw StepFailed("no row for " + fileToRecycle_.toStdString());
    // Scrolls the row into the viewport first; a click at an action rectangle outside it would
    // miss.
    list->scrollTo(list->rowModel().index(row));
    letPendingEventsRun();
    // Clicks the centre of the row's action at index 1, in viewport coordinates.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(row, 1).center());
    ConfirmDialog* dialog = nullptr;
    waitFor("the confirmation", [&] {
      dialog = driver_.window().findChild<ConfirmDialog*>();
      // Visible is not enough: the dialog must also take clicks before its confirm button is
      // pressed.
      return dialog != nullptr && dialog->isVisible() && dialog->takesClicks();
    });
    letPendingEventsRun();
    report()["confirmation"] = toJson(labelsOf(dialog));
    driver_.saveScreenshot("large-files-confirm.png");
    click(dialog->confirmButton());
    QString message;
    // Waits for either outcome, so a failed move is reported with its message instead of running
    // into the time limit.
    waitFor("the outcome of the recycle", [&] {
      message = snackBarText(&driver_.window());
      return !message.isEmpty();
    });
    report()["snackBar"] = message;
    // The message is stored in the report before a failure is thrown, so the test can show it.
    if (!message.startsWith("Moved ")) throw StepFailed("the recycle failed: " + message.toStdString());
    // The row goes only after the list has been updated, which may come after the snack bar.
    waitFor("the list without the file", [&] { return rowNamed(screen, fileToRecycle_) < 0; });
    letPendingEventsRun();
    report()["rowsAfterRecycle"] = toJson(rowsOf(screen));
    report()["statusAfterRecycle"] = screen.statusLine();
    driver_.saveScreenshot("large-files-recycled.png");
    driver_.done("recycled file");
  }

  Driver& driver_;
  QString fileToRecycle_;
};

}  // namespace

// One LargeFilesSteps per run; it holds only the driver and the file's name.
void drive(Driver& driver) { LargeFilesSteps(driver).run(); }

}  // namespace volmera::e2e
