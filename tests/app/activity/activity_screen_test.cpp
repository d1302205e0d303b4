/*
 * Drives the whole activity screen over the real ActivityService and provider, with a manual clock
 * and a manual scheduler. Each record thus gets a chosen time, and queued updates run only when
 * runPending is called. Each test keeps its history in its own wiped settings folder, records
 * cleanups and scans, opens the screen, and checks the timeline, filters, dialogs and scrolling as
 * a user meets them, saving screenshots on the way. The last tests build the statistics sections
 * on their own from stats given directly.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QAbstractItemView>
#include <QAccessible>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <QToolButton>

#include "app/core/state/clock.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_theme.h"
#include "app/features/activity/activity_screen.h"
#include "app/features/activity/activity_stats_sections.h"
#include "app/services/activity_service.h"
#include "app/widgets/chips.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/state_views.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using std::chrono::milliseconds;

// Seconds matter only to the details dialog, whose time line shows them.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
}

// Runs the deletions that closed dialogs asked for.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// The screen over the real activity provider and history (in the test's own settings folder),
// at a fixed local time: Monday 1 April 2024, 10:00 in Berlin, the day after the 23-hour day.
class ActivityScreenTest : public ::testing::Test {
 protected:
  // The manual clock is installed before anything reads the time; the previous one is kept for the
  // destructor to restore.
  ActivityScreenTest() : previousClock_(setClock(&clock_)) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // One folder per suite and test, wiped first, so no history carries over from an earlier run
    // or test.
    const auto folder = std::filesystem::path(VOLMERA_TEST_SCRATCH) / "config" / test->test_suite_name() / test->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Set before initialize, so the service works over this test's folder.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.string()));
    ActivityService::instance().initialize();
    // The initialization's queued work runs now, so each test starts from a loaded history.
    scheduler_.runPending();
  }
  ~ActivityScreenTest() override {
    // The screen goes before the scope it was built over, and its deferred deletions before the
    // scope too; the clock is restored last.
    screen_.reset();
    flushDeletes();
    scope_.reset();
    setClock(previousClock_);
  }

  void cleanupAt(const QDateTime& when, QString title, ActivityCategory category = ActivityCategory::systemCleaner,
                 CleanupActivity details = {}) {
    // Recording reads the clock, so it is moved to the record's time and back to kNow after; the
    // screen then always sees 1 April 10:00 as now.
    clock_.set(when);
    details.category = category;
    details.title = std::move(title);
    // Gaps a test leaves are filled with a description and 1024 bytes; a byte count of 0 is
    // replaced too, so this helper never records an empty cleanup.
    if (details.description.isEmpty()) details.description = QStringLiteral("Space back");
    if (details.bytes == 0) details.bytes = 1024;
    ActivityService::instance().recordCleanup(std::move(details));
    clock_.set(kNow);
    scheduler_.runPending();
  }
  void scanAt(const QDateTime& when, QString drive, milliseconds duration = milliseconds(2000), int64_t files = 10) {
    clock_.set(when);
    // Every scan measures 5LL << 30 bytes, shown as "5.0 GB" in its details.
    ActivityService::instance().recordScan(std::move(drive), duration, 5LL << 30, files, 2);
    clock_.set(kNow);
    scheduler_.runPending();
  }

  ActivityScreen& open(int width = 1200, int height = 900) {
    // The old screen and its deferred deletions go first. The scope is kept, so filters set on one
    // screen still hold on the next.
    screen_.reset();
    flushDeletes();
    if (!scope_) scope_ = std::make_unique<ProviderScope>();
    screen_ = std::make_unique<ActivityScreen>(*scope_);
    applyTheme(screen_.get(), AppTheme::dark());
    screen_->resize(width, height);
    screen_->show();
    // Made the active window so that key clicks and focus checks behave as in a real window.
    QApplication::setActiveWindow(screen_.get());
    // The screen's first load completes here; before it, the screen shows "loading".
    scheduler_.runPending();
    return *screen_;
  }

  const ActivityViewState& state() { return scope_->read(activityProvider)->state(); }

  // The timeline's rows: "# heading" or the tile's title.
  QStringList timelineTitles() const {
    QStringList titles;
    // A "# " prefix tells headings apart from tiles in one list.
    for (const ListRow& row : screen_->timeline()->rowModel().rows()) titles << (row.isHeading ? "# " : "") + row.title;
    return titles;
  }

  void typeInSearch(const QString& text) {
    for (QChar c : text) {
      // Each key goes to the search box itself; the check after it catches a refresh that took the
      // focus away.
      QTest::keyClick(screen_->searchBox(), c.toLatin1());
      EXPECT_EQ(QApplication::focusWidget(), screen_->searchBox()) << "after typing " << c.toLatin1();
    }
  }

  template <typename Dialog>
  Dialog* openDialog(const char* name = nullptr) const {
    // Searched among the window's children; a dialog that has closed but is not yet deleted is
    // skipped as hidden.
    for (Dialog* dialog : screen_->window()->findChildren<Dialog*>()) {
      if (dialog->isVisible() && (name == nullptr || dialog->objectName() == name)) return dialog;
    }
    return nullptr;
  }

  static QStringList texts(QWidget* root, const char* objectName) {
    QStringList found;
    // Labels come in child order, so expected lists follow layout order.
    for (QLabel* label : root->findChildren<QLabel*>(objectName)) found << label->text();
    return found;
  }

  // Monday 1 April 2024 at 10:00, the day after Berlin's 23-hour day.
  const QDateTime kNow = local(2024, 4, 1, 10);
  ManualClock clock_{kNow};
  Clock* previousClock_;
  std::filesystem::path folder_ = std::filesystem::path(VOLMERA_TEST_SCRATCH);
  testing::ScanServices services_{folder_ / "activity_store.json"};
  ManualScheduler scheduler_;
  testing::ScreenTestHost host_{services_, scheduler_};
  // Created on the first open and kept across reopenings.
  std::unique_ptr<ProviderScope> scope_;
  std::unique_ptr<ActivityScreen> screen_;
};

TEST_F(ActivityScreenTest, AnEmptyHistoryShowsItsCardWithoutResetAndTheFilterBarWithoutFound) {
  scope_ = std::make_unique<ProviderScope>();
  screen_ = std::make_unique<ActivityScreen>(*scope_);
  // Until the scheduler runs, the screen shows its loading state; one runPending moves it to its
  // content.
  EXPECT_EQ(screen_->contentName(), "loading");
  scheduler_.runPending();
  EXPECT_EQ(screen_->contentName(), "content");

  // Opened again over the empty history: its card has no action and the filter bar is still there.
  ActivityScreen& screen = open();
  ASSERT_NE(screen.emptyState(), nullptr);
  EXPECT_EQ(screen.emptyState()->title(), "No recorded activity yet");
  EXPECT_EQ(screen.emptyState()->message(),
            "Perform a disk scan or run a cleanup to start building your storage history.");
  EXPECT_EQ(screen.emptyState()->actionButton(), nullptr);
  EXPECT_FALSE(screen.timeline()->isVisibleTo(&screen));
  EXPECT_TRUE(screen.searchBox()->isVisibleTo(&screen));
  EXPECT_EQ(screen.foundText(), "");
  EXPECT_EQ(screen.composition(), nullptr);  // nothing reclaimed yet
}

TEST_F(ActivityScreenTest, TheFoundLineCountsMatchesWhileTheSearchBoxKeepsTheFocus) {
  scanAt(local(2024, 3, 30, 9), "C");
  cleanupAt(local(2024, 4, 1, 8), "Junk Cleanup");
  cleanupAt(local(2024, 4, 1, 9), "Duplicate Cleanup", ActivityCategory::duplicates);
  ActivityScreen& screen = open();
  screen.searchBox()->setFocus();

  typeInSearch("cleanup");
  EXPECT_EQ(state().filter.searchQuery, "cleanup");
  EXPECT_EQ(screen.foundText(), "Found 2 matching activity events");
  typeInSearch(" ");  // kept as typed, matched trimmed
  EXPECT_EQ(state().filter.searchQuery, "cleanup ");
  EXPECT_EQ(screen.foundText(), "Found 2 matching activity events");
  // Selected so the next keys replace the query instead of adding to it.
  screen.searchBox()->selectAll();
  typeInSearch("junk");
  EXPECT_EQ(screen.foundText(), "Found 1 matching activity event");
  EXPECT_EQ(timelineTitles(), (QStringList{QString::fromUtf8("# Today \u2014 April 1, 2024"), "Junk Cleanup"}));

  typeInSearch("zzz");
  ASSERT_NE(screen.emptyState(), nullptr);
  EXPECT_EQ(screen.emptyState()->title(), "No activity matched your filter");
  EXPECT_EQ(screen.emptyState()->message(), "Try broadening your search query or changing the date filter.");
  EXPECT_FALSE(screen.timeline()->isVisibleTo(&screen));
  ASSERT_NE(screen.emptyState()->actionButton(), nullptr);
  EXPECT_FALSE(screen.emptyState()->actionButton()->icon().isNull());
  std::filesystem::create_directories(VOLMERA_SCREENSHOTS_DIR);
  QApplication::processEvents();  // the layouts the last keystroke asked for
  EXPECT_TRUE(screen.grab().save(VOLMERA_SCREENSHOTS_DIR "/activity_no_match_dark.png"));
  // The empty state's button clears the search and every filter at once.
  screen.emptyState()->actionButton()->click();
  EXPECT_EQ(screen.searchBox()->text(), "");
  EXPECT_EQ(state().filter, ActivityFilterState{});
  EXPECT_EQ(screen.foundText(), "");
  EXPECT_EQ(screen.emptyState(), nullptr);
  // Five rows: the headings of today and 30 March, today's two cleanups and the scan.
  EXPECT_EQ(timelineTitles().size(), 5);

  // The segments, and the link on the "Found" line.
  screen.typeSegments()[2]->click();
  EXPECT_EQ(state().filter.typeFilter, ActivityTypeFilter::scans);
  EXPECT_TRUE(screen.typeSegments()[2]->isChecked());
  EXPECT_FALSE(screen.typeSegments()[0]->isChecked());
  EXPECT_EQ(screen.foundText(), "Found 1 matching activity event");
  typeInSearch("drive");
  // The link on the "Found" line clears both the typed search and the scan filter, and the first
  // segment is checked again.
  screen.resetLink()->click();
  EXPECT_EQ(screen.searchBox()->text(), "");
  EXPECT_EQ(state().filter, ActivityFilterState{});
  EXPECT_TRUE(screen.typeSegments()[0]->isChecked());
}

TEST_F(ActivityScreenTest, ComingBackShowsAnEmptyBoxWithTheFoundLineAndResetClearsBoth) {
  cleanupAt(local(2024, 4, 1, 8), "Junk Cleanup");
  scanAt(local(2024, 4, 1, 9), "C");
  open().searchBox()->setFocus();
  typeInSearch("junk");

  // Reopening keeps the scope and its "junk" query but builds a new box, which starts empty; the
  // "Found" line still reports the query in force.
  ActivityScreen& again = open();
  EXPECT_EQ(again.searchBox()->text(), "");
  EXPECT_EQ(state().filter.searchQuery, "junk");
  EXPECT_EQ(again.foundText(), "Found 1 matching activity event");
  again.resetLink()->click();
  EXPECT_EQ(state().filter.searchQuery, "");
  EXPECT_EQ(again.foundText(), "");
}

TEST_F(ActivityScreenTest, TheDropDownsSetAndClearTheirFilters) {
  cleanupAt(local(2024, 3, 20, 8), "Junk Cleanup");
  cleanupAt(local(2024, 4, 1, 8), "Big Files", ActivityCategory::largeFiles);
  ActivityScreen& screen = open();
  QComboBox* category = screen.categoryBox();
  // Eight entries: "All Categories" at 0 and "Other" last at 7.
  ASSERT_EQ(category->count(), 8);
  EXPECT_EQ(category->itemText(0), "All Categories");
  EXPECT_EQ(category->itemText(2), "Large Files");
  EXPECT_EQ(category->itemText(7), "Other");

  // Emitted directly, as a user's choice would be, without opening the popup.
  emit category->activated(2);
  EXPECT_EQ(state().filter.categoryFilter, ActivityCategory::largeFiles);
  EXPECT_EQ(category->currentText(), "Large Files");
  EXPECT_EQ(timelineTitles(), (QStringList{QString::fromUtf8("# Today \u2014 April 1, 2024"), "Big Files"}));
  emit category->activated(0);
  EXPECT_FALSE(state().filter.categoryFilter.has_value());
  EXPECT_EQ(category->currentText(), "All Categories");

  QComboBox* period = screen.periodBox();
  EXPECT_EQ(period->currentText(), "All Time");
  // Index 1 is "Today"; only the 1 April cleanup matches.
  emit period->activated(1);
  EXPECT_EQ(state().filter.periodFilter, ActivityPeriodFilter::today);
  EXPECT_EQ(period->currentText(), "Today");
  EXPECT_EQ(screen.foundText(), "Found 1 matching activity event");
  emit period->activated(-1);  // a choice of nothing
  EXPECT_EQ(state().filter.periodFilter, ActivityPeriodFilter::today);
}

// Berlin's clocks went forward on 31 March 2024, a day of 23 hours; the day after, that day is
// still "Yesterday", and a record a year back is under its full date.
TEST_F(ActivityScreenTest, DayGroupsAreLocalCalendarDays) {
  scanAt(local(2023, 4, 1, 9), "D");
  // 23:30 on 30 March falls under that Saturday and 0:30 on 31 March under Yesterday.
  scanAt(local(2024, 3, 30, 23, 30), "C");
  scanAt(local(2024, 3, 31, 0, 30), "C");
  scanAt(local(2024, 3, 31, 23, 59), "E");
  cleanupAt(local(2024, 4, 1, 0, 1), "Just after midnight");
  open();
  // Within a day the newest comes first: E at 23:59 before C at 0:30.
  EXPECT_EQ(timelineTitles(), (QStringList{
                                  QString::fromUtf8("# Today \u2014 April 1, 2024"),
                                  "Just after midnight",
                                  QString::fromUtf8("# Yesterday \u2014 March 31, 2024"),
                                  "Drive E: Scan Completed",
                                  "Drive C: Scan Completed",
                                  "# Saturday, March 30, 2024",
                                  "Drive C: Scan Completed",
                                  "# Saturday, April 1, 2023",
                                  "Drive D: Scan Completed",
                              }));
  // Row 2 is Yesterday's heading: two scans and nothing freed, so no badge.
  const ListRow& yesterday = screen_->timeline()->rowModel().rowAt(2);
  EXPECT_EQ(yesterday.trailing, QString::fromUtf8("0 Clean \u2022 2 Scan"));
  EXPECT_FALSE(yesterday.badge.has_value());
}

// The timeline is one page with the statistics above it: the page scrolls, the list inside it
// never does; new records and keystrokes keep the page where it was, and the arrows bring the
// current row into view.
TEST_F(ActivityScreenTest, TheTimelineIsOnePageThatKeepsItsScrollPosition) {
  // Three cleanups a day from 1 March: i / 3 gives days 1 to 27 and i % 3 gives hours 8 to 10, so
  // 27 headings over 80 tiles.
  for (int i = 0; i < 80; ++i) cleanupAt(local(2024, 3, 1 + i / 3, 8 + i % 3), "Cleanup " + QString::number(i));
  ActivityScreen& screen = open(1200, 800);
  QApplication::processEvents();  // the page's new height is laid out
  RowListView* timeline = screen.timeline();
  QScrollBar* page = screen.page()->verticalScrollBar();
  EXPECT_EQ(timeline->verticalScrollBar()->maximum(), 0) << "the timeline scrolls itself";
  EXPECT_EQ(timeline->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  const QModelIndex last = timeline->model()->index(timeline->model()->rowCount() - 1, 0);
  EXPECT_LE(timeline->visualRect(last).bottom(), timeline->viewport()->height()) << "every row is laid out on the page";
  // More than 4800 pixels of page for 80 tiles; the page does all the scrolling.
  ASSERT_GT(page->maximum(), 80 * 60);
  page->setValue(600);
  screen.searchBox()->setFocus();

  // The new record adds a day heading and a row at the top, yet the page must stay at 600.
  cleanupAt(local(2024, 4, 1, 9), "A new one");  // a new row and a new day at the top
  EXPECT_EQ(timelineTitles().first(), QString::fromUtf8("# Today \u2014 April 1, 2024"));
  EXPECT_EQ(page->value(), 600);
  typeInSearch("clean");
  EXPECT_EQ(page->value(), 600);

  page->setValue(0);
  timeline->setFocus();
  timeline->setCurrentIndex(timeline->model()->index(1, 0));
  // Forty Down presses from row 1 move the current row well below the first screenful; the page
  // must follow it.
  for (int i = 0; i < 40; ++i) QTest::keyClick(timeline, Qt::Key_Down);
  const QRect current = timeline->visualRect(timeline->currentIndex());
  // Mapped into the page's viewport, where a top at 0 or more and a bottom within its height mean
  // the row is in view.
  const QPoint top = timeline->viewport()->mapTo(screen.page()->viewport(), current.topLeft());
  EXPECT_GT(page->value(), 0);
  EXPECT_GE(top.y(), 0);
  EXPECT_LE(top.y() + current.height(), screen.page()->viewport()->height()) << "the current row is in view";
}

// One notch of a mouse's wheel turned down over `widget`: as the application hands it on, to
// the widget under the pointer and then to each one round it until one takes it.
void turnWheelOver(QWidget* widget) {
  QPoint at = widget->rect().center();
  // Walks up to the window, mapping the point into each parent, and stops at the first widget that
  // accepts.
  for (QWidget* to = widget; to != nullptr; to = to->isWindow() ? nullptr : to->parentWidget()) {
    // An angle delta of -120 on y is one notch of the wheel turned down.
    QWheelEvent wheel(at, to->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(to, &wheel);
    if (wheel.isAccepted()) return;
    at = to->mapToParent(at);
  }
}

// A wheel turned over a drop-down on its way down the page scrolls the page and leaves the
// drop-down's choice, as long as the drop-down has not been given the focus.
TEST_F(ActivityScreenTest, AWheelOverADropDownScrollsThePageAndLeavesTheFilter) {
  // Forty cleanups over 14 days, enough to make a 600-high page scroll.
  for (int i = 0; i < 40; ++i) cleanupAt(local(2024, 3, 1 + i / 3, 8 + i % 3), "Cleanup " + QString::number(i));
  ActivityScreen& screen = open(1200, 600);
  QApplication::processEvents();
  QScrollBar* page = screen.page()->verticalScrollBar();
  ASSERT_GT(page->maximum(), 0);
  const QStringList listed = timelineTitles();
  // The focus is kept off the drop-downs, as the wheel leaves only an unfocused drop-down's choice
  // alone.
  screen.searchBox()->setFocus();
  for (QComboBox* box : {screen.categoryBox(), screen.periodBox()}) {
    SCOPED_TRACE(box->currentText().toStdString());
    page->setValue(0);
    const QString chosen = box->currentText();
    for (int turn = 0; turn < 3; ++turn) turnWheelOver(box);
    EXPECT_GT(page->value(), 0) << "the page scrolled";
    EXPECT_EQ(box->currentText(), chosen);
    EXPECT_FALSE(box->hasFocus());
  }
  // Any filter change the wheel queued would take effect here; none may.
  scheduler_.runPending();
  EXPECT_EQ(state().filter.categoryFilter, std::nullopt);
  EXPECT_EQ(state().filter.periodFilter, ActivityPeriodFilter::allTime);
  EXPECT_EQ(timelineTitles(), listed) << "every record is still listed";
}

TEST_F(ActivityScreenTest, AClickedScanShowsWhatItIndexed) {
  // 12345 ms and 09:15:30 give the "12.3s" of the detail and the seconds in the dialog's time.
  scanAt(local(2024, 4, 1, 9, 15, 30), "C", milliseconds(12345), 40);
  ActivityScreen& screen = open();
  RowListView* timeline = screen.timeline();
  // One heading and one tile.
  ASSERT_EQ(timeline->rowModel().rows().size(), 2u);
  EXPECT_EQ(timeline->rowModel().rowAt(1).trailingDetail, QString::fromUtf8("12.3s \u2022 09:15 AM"));
  // Clicking the tile in row 1 opens its details as the overlay named "recordDetails".
  QTest::mouseClick(timeline->viewport(), Qt::LeftButton, {}, timeline->visualRect(timeline->model()->index(1, 0)).center());

  ModalOverlay* details = openDialog<ModalOverlay>("recordDetails");
  ASSERT_NE(details, nullptr);
  EXPECT_EQ(texts(details, "detailsTitle"), QStringList{"Drive C: Scan Completed"});
  EXPECT_EQ(texts(details, "detailsTime"), QStringList{QString::fromUtf8("Monday, April 1, 2024 \u2022 09:15:30 AM")});
  EXPECT_EQ(texts(details, "figureCaption"), (QStringList{"Space Scanned", "Items Indexed", "Duration", "Target Drive"}));
  EXPECT_EQ(texts(details, "figureValue"), (QStringList{"5.0 GB", "42", "12.3s", "C:"}));
  // The QPointer goes null once the closed dialog is deleted, which flushDeletes forces.
  QPointer<ModalOverlay> closing = details;
  details->findChild<QPushButton*>("detailsClose")->click();
  flushDeletes();
  EXPECT_TRUE(closing.isNull());
}

TEST_F(ActivityScreenTest, ACleanupsDetailsShowOnlyTheFiguresItHas) {
  cleanupAt(local(2024, 4, 1, 8), "Junk Cleanup", ActivityCategory::systemCleaner,
            {.bytes = 3072, .items = 5, .breakdown = {{"Browser Cache", 2048, 3}, {"Thumbnails", 1024, 0}}});
  // Newest first: "Bare" at 9:00 is row 1 and the junk cleanup row 2.
  cleanupAt(local(2024, 4, 1, 9), "Bare", ActivityCategory::other, {.bytes = 10});
  ActivityScreen& screen = open();

  ModalOverlay* bare = screen.showRecordDetails(screen.timeline()->rowModel().rowAt(1).key);
  ASSERT_NE(bare, nullptr);
  // With no items and no breakdown, only "Space Freed" is shown.
  EXPECT_EQ(texts(bare, "figureCaption"), QStringList{"Space Freed"});
  bare->reject();
  flushDeletes();

  ModalOverlay* full = screen.showRecordDetails(screen.timeline()->rowModel().rowAt(2).key);
  ASSERT_NE(full, nullptr);
  EXPECT_EQ(texts(full, "figureCaption"), (QStringList{"Space Freed", "Items Deleted"}));
  EXPECT_EQ(texts(full, "figureValue"), (QStringList{"3.0 KB", "5"}));
  QFrame* box = full->findChild<QFrame*>("breakdownBox");
  ASSERT_NE(box, nullptr);
  QStringList lines;
  for (QLabel* label : box->findChildren<QLabel*>()) lines << label->text();
  // One line per breakdown entry. Browser Cache's 3 items get a count label, Thumbnails' 0 items
  // get none, so three labels in all.
  EXPECT_EQ(lines, (QStringList{QString::fromUtf8("3 items  \u2022  "), "2.0 KB", "1.0 KB"}));
  // An unknown key opens nothing.
  EXPECT_EQ(screen.showRecordDetails("record:no such id"), nullptr);
}

// The options button sits at the window's right edge: its menu opens leftwards, inside the
// window, its right edge under the button's.
TEST_F(ActivityScreenTest, TheOptionsMenuOpensInsideTheWindow) {
  ActivityScreen& screen = open(700, 500);  // inside the test's screen, which is 800 wide
  QToolButton* button = screen.optionsButton();
  QMenu* menu = button->menu();
  QRect shown;
  // Looked at once it has shown and settled, from inside the loop the open menu runs.
  QTimer::singleShot(50, menu, [&] {
    shown = menu->geometry();
    menu->close();
  });
  button->showMenu();
  // Allows up to 10 seconds for the timer to record a geometry.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !shown.isEmpty(); }, 10'000));
  const QRect window(screen.mapToGlobal(QPoint(0, 0)), screen.size());
  EXPECT_TRUE(window.contains(shown)) << shown.x() << "+" << shown.width() << " in " << window.width();
  // The right edges line up, so the menu opened leftwards from the button.
  EXPECT_EQ(shown.right(), button->mapToGlobal(QPoint(button->width() - 1, 0)).x());
}

TEST_F(ActivityScreenTest, ClearingTheLogAsksFirstAndLeavesTheFilters) {
  cleanupAt(local(2024, 4, 1, 8), "Junk Cleanup");
  ActivityScreen& screen = open();
  screen.searchBox()->setFocus();
  typeInSearch("junk");
  ASSERT_NE(screen.optionsButton()->menu(), nullptr);
  EXPECT_EQ(screen.optionsButton()->toolTip(), "Activity Options");
  // The menu's first action clears the log.
  QAction* clear = screen.optionsButton()->menu()->actions().value(0);
  ASSERT_NE(clear, nullptr);
  EXPECT_EQ(clear->text(), "Clear Activity Log");

  clear->trigger();
  ConfirmDialog* question = openDialog<ConfirmDialog>();
  ASSERT_NE(question, nullptr);
  EXPECT_EQ(question->confirmButton()->text(), "Clear All");
  // Cancelling leaves the one record in place.
  question->cancelButton()->click();
  scheduler_.runPending();
  EXPECT_EQ(ActivityService::instance().records().size(), 1u);

  // The cancelled dialog is deleted first so that openDialog cannot find it again.
  flushDeletes();
  clear->trigger();
  question = openDialog<ConfirmDialog>();
  ASSERT_NE(question, nullptr);
  question->confirmButton()->click();
  scheduler_.runPending();
  EXPECT_TRUE(ActivityService::instance().records().empty());
  EXPECT_TRUE(state().allRecords.empty());
  // Clearing removes the records but not the filter. With "junk" still in force, the empty state
  // is the no-match one, not the no-history one.
  EXPECT_EQ(screen.searchBox()->text(), "junk");
  EXPECT_EQ(state().filter.searchQuery, "junk");
  ASSERT_NE(screen.emptyState(), nullptr);
  EXPECT_EQ(screen.emptyState()->title(), "No activity matched your filter");
}

// ---- the statistics sections, on their own ----

TEST(ActivityStatsSectionsTest, TheCardsStandInARowWithTheBadgeOnlyAbove780) {
  ReclaimedMetricsSection section;
  section.setStats({.totalBytesReclaimed = 4096, .bytesThisMonth = 1024, .growthPercent = 100.0, .cleanupsThisMonth = 2,
                .scansThisMonth = 1, .categories = {{.name = "Cache", .itemCount = 7}}},
               QDate(2024, 1, 15));
  section.show();
  // At 780 wide the cards stack and the month badge is hidden. One pixel more puts them in a row
  // and shows "+100.0%" on card 1, this month's.
  section.resize(780, 600);
  QCoreApplication::processEvents();
  EXPECT_FALSE(section.cardsInRow());
  EXPECT_EQ(section.cards()[1]->badgeText(), "");
  section.resize(781, 600);
  QCoreApplication::processEvents();
  EXPECT_TRUE(section.cardsInRow());
  EXPECT_EQ(section.cards()[1]->badgeText(), "+100.0%");
  EXPECT_EQ(section.cards()[0]->badgeText(), "");

  // Lifetime 4096 bytes is "4.0 KB", with 7 files from its one category. This month is January;
  // December, last month, was given nothing.
  QStringList cards;
  for (const KpiMetricCard* card : section.cards()) cards << card->title() + "|" + card->value() + "|" + card->subtitle();
  EXPECT_EQ(cards, (QStringList{"Total Lifetime Reclaimed|4.0 KB|7 total files cleaned",
                                QString::fromUtf8("January (This Month)|1.0 KB|2 cleanups \u2022 1 scans"),
                                QString::fromUtf8("December (Last Month)|0 B|0 cleanups \u2022 0 scans")}));
  EXPECT_EQ(section.comparison()->comparisonText(), "+1.0 KB more freed than last month");
  // Each bar reads month, bytes, fill: January's 1.0 KB fills 1, and December's 0 B keeps the 0.02
  // sliver.
  EXPECT_EQ(section.comparison()->barTexts(), (QStringList{"January|1.0 KB|1", "December|0 B|0.02"}));

  // A fall: 768 against 1024 shows "-25.0%" and "256 B less".
  section.setStats({.bytesThisMonth = 768, .bytesLastMonth = 1024, .growthPercent = -25.0}, QDate(2024, 3, 1));
  EXPECT_EQ(section.cards()[1]->badgeText(), "-25.0%");
  EXPECT_EQ(section.comparison()->comparisonText(), "256 B less freed than last month");

  section.setStats({}, QDate(2024, 3, 1));  // nothing freed in either month
  EXPECT_EQ(section.cards()[1]->badgeText(), "");
  EXPECT_EQ(section.comparison()->comparisonText(), "");
  EXPECT_EQ(section.comparison()->barTexts(), (QStringList{"March|0 B|0.02", "February|0 B|0.02"}));
}

TEST(ActivityStatsSectionsTest, TheCompositionKeepsEveryCategoryVisibleAndItsColourByPosition) {
  ActivityStats stats;
  for (int i = 0; i < 10; ++i) {
    stats.categories.push_back({.name = "Category " + QString::number(i), .bytes = 1024, .itemCount = i,
                                .percent = i == 9 ? 0.004 : 10.0});
  }
  SpaceCompositionCard card;
  card.setStats(stats);
  card.show();
  card.resize(741, 900);  // 701 for the grid inside the padding
  QCoreApplication::processEvents();
  // 741 wide gives two columns, 740 one.
  EXPECT_EQ(card.columns(), 2);
  card.resize(740, 900);
  QCoreApplication::processEvents();
  EXPECT_EQ(card.columns(), 1);

  // Ten categories of 1024 bytes each make "10 KB Cleaned".
  EXPECT_EQ(card.totalText(), "10 KB Cleaned");
  const std::vector<StackedBar::Segment>& segments = card.bar()->segments();
  ASSERT_EQ(segments.size(), 10u);
  // 10% is weight 1000. 0.004% is raised to weight 1, so its segment is still drawn. The tenth
  // colour repeats the first.
  EXPECT_EQ(segments[0].weight, 1000);
  EXPECT_EQ(segments[9].weight, 1);
  EXPECT_EQ(segments[9].color, segments[0].color);
  EXPECT_EQ(segments[1].label, "Category 1: 1.0 KB (10.0%)");
  // A screen reader finds the bar as a chart of the categories, each with its figures.
  QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(card.bar());
  ASSERT_NE(reader, nullptr);
  EXPECT_EQ(reader->role(), QAccessible::Chart);
  EXPECT_EQ(reader->text(QAccessible::Name), "Space reclaimed by category");
  EXPECT_TRUE(reader->text(QAccessible::Value).startsWith("Category 0: 1.0 KB (10.0%); Category 1: 1.0 KB (10.0%); "))
      << reader->text(QAccessible::Value).toStdString();
  const QStringList cells = card.cellTexts();
  ASSERT_EQ(cells.size(), 10);
  // Cells read name, percent, bytes, files, fill. 0 items leave the files field empty, and 0.004%
  // shows "0.0%" with fill 0.01.
  EXPECT_EQ(cells[0], "Category 0|10.0%|1.0 KB||0.1");  // no file count for none
  EXPECT_EQ(cells[9], "Category 9|0.0%|1.0 KB|9 files|0.01");
}

TEST_F(ActivityScreenTest, Screenshots) {
  // Recorded as they happened, oldest first.
  cleanupAt(local(2024, 2, 20, 16, 30), "Uninstalled Old Tool", ActivityCategory::uninstaller,
            {.description = "Launched the uninstaller", .bytes = 52428800, .items = 1});
  cleanupAt(local(2024, 3, 12, 11, 0), "Large Files Cleanup", ActivityCategory::largeFiles,
            {.description = "Recycled 3 large files", .bytes = 4294967296, .items = 3});
  cleanupAt(local(2024, 3, 31, 18, 5), "Duplicate Files Removed", ActivityCategory::duplicates,
            {.description = "Recycled 14 duplicate copies", .bytes = 1288490188, .items = 14});
  scanAt(local(2024, 4, 1, 7, 40), "C", milliseconds(42100), 182340);
  cleanupAt(local(2024, 4, 1, 8, 12), "System & Junk Cleanup", ActivityCategory::systemCleaner,
            {.description = "Removed temporary files and browser caches", .bytes = 734003200, .items = 1240,
             .breakdown = {{"Browser Cache", 524288000, 900}, {"Temporary Files", 209715200, 340}},
             .duration = milliseconds(8400)});
  std::filesystem::create_directories(VOLMERA_SCREENSHOTS_DIR);
  // 1500 high so that the whole page fits in one grab.
  ActivityScreen& screen = open(1280, 1500);
  QApplication::processEvents();
  EXPECT_TRUE(screen.grab().save(VOLMERA_SCREENSHOTS_DIR "/activity_dark.png"));
  // The same screen in the light theme, then with the details of row 1, the 8:12 cleanup, open
  // over it.
  applyTheme(&screen, AppTheme::light());
  EXPECT_TRUE(screen.grab().save(VOLMERA_SCREENSHOTS_DIR "/activity_light.png"));
  ASSERT_NE(screen.showRecordDetails(screen.timeline()->rowModel().rowAt(1).key), nullptr);
  EXPECT_TRUE(screen.grab().save(VOLMERA_SCREENSHOTS_DIR "/activity_details_light.png"));
}

}  // namespace
}  // namespace volmera
