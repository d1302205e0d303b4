// Drives the activity timeline the way a user would: opens it from the rail over the fixture
// history, narrows it to cleanups, types a search, opens the one record left and closes it
// again, then resets the filters. Every step waits, within a time limit, for the state it needs.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>

#include "app/features/activity/activity_screen.h"
#include "app/features/activity/activity_stats_sections.h"
#include "app/widgets/chips.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

// The timeline's rows: "# heading" or the tile's title.
QStringList timelineTitles(const ActivityScreen& screen) {
  QStringList titles;
  if (!screen.timeline()->isVisible()) return titles;
  for (const ListRow& row : screen.timeline()->rowModel().rows()) titles << (row.isHeading ? "# " : "") + row.title;
  return titles;
}

QStringList labelTexts(QWidget& root, const char* objectName) {
  QStringList texts;
  for (QLabel* label : root.findChildren<QLabel*>(objectName)) texts << label->text();
  return texts;
}

}  // namespace

void drive(Driver& driver) {
  auto* screen = driver.openRoute<ActivityScreen>("/activity");
  waitFor("the fixture history", [&] { return screen->contentName() == "content" && !timelineTitles(*screen).isEmpty(); });
  letPendingEventsRun();
  driver.report()["timeline"] = toJson(timelineTitles(*screen));
  QStringList cards;
  for (const KpiMetricCard* card : screen->metrics()->cards()) cards << card->title() + "|" + card->value();
  driver.report()["cards"] = toJson(cards);
  driver.report()["found"] = screen->foundText();
  driver.saveInBothThemes("activity-timeline");
  driver.done("showed the timeline");

  click(screen->typeSegments().at(1));  // "Cleanups"
  waitFor("only the cleanups", [&] { return !screen->foundText().isEmpty(); });
  letPendingEventsRun();
  driver.report()["cleanups"] = toJson(timelineTitles(*screen));
  driver.report()["cleanupsFound"] = screen->foundText();
  driver.done("filtered to cleanups");

  QLineEdit* search = screen->searchBox();
  // The offscreen platform activates no window by itself; a user's window is active while they type.
  QApplication::setActiveWindow(&driver.window());
  click(search);
  waitFor("the search box's focus", [&] { return QApplication::focusWidget() == search; });
  for (const QChar c : QStringLiteral("junk")) {
    QTest::keyClick(search, c.toLatin1());
    if (QApplication::focusWidget() != search) {
      const QWidget* focus = QApplication::focusWidget();
      throw StepFailed("the search box lost the focus while typing, to " +
                       (focus ? QString(focus->metaObject()->className()) : QString("nothing")).toStdString());
    }
  }
  waitFor("the search's match", [&] { return screen->foundText() == "Found 1 matching activity event"; });
  letPendingEventsRun();
  driver.report()["searched"] = toJson(timelineTitles(*screen));
  driver.report()["searchFocused"] = QApplication::focusWidget() == search;
  driver.done("searched");
  // Down to the timeline, below the statistics.
  QScrollBar* page = screen->page()->verticalScrollBar();
  page->setValue(page->maximum());
  letPendingEventsRun();
  driver.saveInBothThemes("activity-search");

  RowListView* timeline = screen->timeline();
  const QRect tile = timeline->visualRect(timeline->model()->index(1, 0));
  QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, tile.center());
  ModalOverlay* details = nullptr;
  waitFor("the record's details", [&] {
    details = driver.window().findChild<ModalOverlay*>("recordDetails");
    return details != nullptr && details->isVisible();
  });
  letPendingEventsRun();
  driver.report()["detailsTitle"] = toJson(labelTexts(*details, "detailsTitle"));
  driver.report()["detailsCaptions"] = toJson(labelTexts(*details, "figureCaption"));
  driver.report()["detailsValues"] = toJson(labelTexts(*details, "figureValue"));
  driver.saveInBothThemes("activity-details");
  driver.done("opened the details");

  QPushButton* close = require(details->findChild<QPushButton*>("detailsClose"), "the details' Close button");
  waitFor("the dialog to take clicks", [&] { return details->takesClicks(); });
  click(close);
  waitFor("the details to close", [&] { return driver.window().findChild<ModalOverlay*>("recordDetails") == nullptr; });
  click(screen->resetLink());
  waitFor("every record again", [&] { return screen->foundText().isEmpty(); });
  driver.report()["afterReset"] = toJson(timelineTitles(*screen));
  driver.report()["searchAfterReset"] = search->text();
  driver.done("reset the filters");
}

}  // namespace volmera::e2e
