// The steps of the duplicates end-to-end test: open the duplicate finder from the rail, search
// the folder the test names, keep the copy with the shortest path, and move the other copy to
// the Recycle Bin through the confirmation.
#include <QLineEdit>
#include <QPushButton>

#include "app/features/duplicates/duplicates_screen.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

// One line per row of the list: a set's "size|hash badge|copies", a copy's "[x] path|badge".
QStringList rowTexts(const DuplicatesScreen& screen) {
  QStringList texts;
  for (const ListRow& row : screen.list()->rowModel().rows()) {
    if (row.isHeading) {
      texts << row.title + "|" + row.subtitle + "|" + row.trailing;
    } else {
      texts << QString(row.checked ? "[x] " : "[ ] ") + row.title + "|" + (row.badge ? row.badge->text : QString());
    }
  }
  return texts;
}

ConfirmDialog* openDialog(QWidget& window) {
  for (ConfirmDialog* dialog : window.findChildren<ConfirmDialog*>()) {
    if (dialog->isVisible()) return dialog;
  }
  return nullptr;
}

}  // namespace

void drive(Driver& driver) {
  auto* screen = driver.openRoute<DuplicatesScreen>("/duplicates");
  driver.report()["defaultFolder"] = screen->folderField()->text();
  driver.done("opened");

  QLineEdit* field = screen->folderField();
  field->setFocus();
  field->selectAll();
  QTest::keyClicks(field, driver.parameter("FOLDER"));
  click(screen->findButton());
  waitFor("the duplicate sets", [&] { return screen->bodyName() == "list"; });
  letPendingEventsRun();
  driver.report()["found"] = toJson(rowTexts(*screen));
  driver.report()["summary"] = screen->summaryText();
  driver.done("found");

  click(screen->keepShortestButton());
  letPendingEventsRun();
  driver.report()["marked"] = toJson(rowTexts(*screen));
  driver.report()["deleteButton"] = screen->deleteButton()->text();
  driver.saveInBothThemes("duplicates-sets");
  driver.done("marked");

  click(screen->deleteButton());
  ConfirmDialog* dialog = nullptr;
  waitFor("the confirmation", [&] { return (dialog = openDialog(driver.window())) && dialog->takesClicks(); });
  click(dialog->confirmButton());
  waitFor("the set to go", [&] { return screen->bodyName() == "empty"; });
  letPendingEventsRun();
  driver.report()["after"] = toJson(rowTexts(*screen));
  driver.saveScreenshot("duplicates-after.png");
  driver.done("recycled");
}

}  // namespace volmera::e2e
