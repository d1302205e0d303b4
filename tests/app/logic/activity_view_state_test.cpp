/*
 * Drives the activity controller and its view state over the fake clock and scheduler of
 * LogicTest. Records are written through the activity service with the clock set to each record's
 * time, and a notifier then loads them. The notifier starts loading when it is constructed and
 * holds the loaded records only after the scheduler runs; records added later still reach its
 * state. The filtered list, the day groups and the period filters are derived when read, against
 * the clock's current time. The tests cover type, category, search and period filters, grouping
 * and headers by calendar day, clearing the history and what a disposed controller still receives.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/features/activity/activity_provider.h"
#include "logic_test_support.h"

namespace volmera {
namespace {

using std::chrono::milliseconds;

class ActivityViewStateTest : public testing::LogicTest {
 protected:
  // Records a cleanup dated `when` (the clock stays there).
  void cleanupAt(const QDateTime& when, QString title, ActivityCategory category = ActivityCategory::systemCleaner,
                 std::optional<QString> drive = std::nullopt, std::vector<ActivityBreakdownItem> breakdown = {}) {
    // The clock is left at `when`, so a later check sees this time as "now" unless the test moves
    // it. Each cleanup counts 100 bytes and one item.
    clock.set(when);
    await(activity.recordCleanup({.category = category,
                                  .title = std::move(title),
                                  .description = "Space back",
                                  .bytes = 100,
                                  .items = 1,
                                  .breakdown = std::move(breakdown),
                                  .driveLetter = std::move(drive)}));
  }
  void scanAt(const QDateTime& when, QString drive) {
    clock.set(when);
    // Its title comes out as "Drive <letter>: Scan Completed", as the expectations below show.
    await(activity.recordScan(std::move(drive), milliseconds(1000), 10, 2, 1));
  }

  std::unique_ptr<ActivityNotifier> loadedNotifier() {
    // Running the scheduler once lets the load started by the constructor finish before the
    // notifier is returned.
    auto notifier = std::make_unique<ActivityNotifier>(activity);
    scheduler.runPending();
    return notifier;
  }

  static std::vector<std::string> titles(const ActivityHistory& records) {
    std::vector<std::string> result;
    for (const ActivityRecord& record : records) result.push_back(record.title.toStdString());
    return result;
  }
};

TEST_F(ActivityViewStateTest, LoadsThenFollowsEveryNewRecordUnderTheFilterInForce) {
  cleanupAt(local(2024, 3, 10), "Old cleanup");
  clock.set(local(2024, 3, 15));
  auto notifier = std::make_unique<ActivityNotifier>(activity);
  // Right after construction the records are not loaded yet, but the month's stats already count
  // the March 10 cleanup against the March 15 clock.
  EXPECT_TRUE(notifier->state().isLoading);
  EXPECT_TRUE(notifier->state().allRecords.empty());
  EXPECT_EQ(notifier->state().stats.bytesThisMonth, 100);  // there from the start

  scheduler.runPending();
  EXPECT_FALSE(notifier->state().isLoading);
  EXPECT_EQ(titles(notifier->state().allRecords), std::vector<std::string>{"Old cleanup"});

  // The filter is set before the new scan is recorded. The scan still joins allRecords, newest
  // first, and is the only record that passes "scans".
  notifier->setTypeFilter(ActivityTypeFilter::scans);
  scanAt(local(2024, 3, 15, 13), "D");
  const ActivityViewState& s = notifier->state();
  EXPECT_EQ(titles(s.allRecords), (std::vector<std::string>{"Drive D: Scan Completed", "Old cleanup"}));
  EXPECT_EQ(titles(s.filteredRecords()), std::vector<std::string>{"Drive D: Scan Completed"});
  EXPECT_EQ(s.filter.typeFilter, ActivityTypeFilter::scans);
  EXPECT_EQ(s.stats.scansThisMonth, 1);
}

TEST_F(ActivityViewStateTest, FiltersByTypeCategoryAndSearch) {
  cleanupAt(local(2024, 3, 1), "Large Files Cleanup", ActivityCategory::largeFiles, "D");
  cleanupAt(local(2024, 3, 2), "System & Junk Cleanup", ActivityCategory::systemCleaner, std::nullopt,
            {{"Browser Cache", 50, 1}, {"Thumbnail Cache", 50, 0}});
  scanAt(local(2024, 3, 3), "C");
  // The clock is moved past all three records so none of them falls outside the default period.
  clock.set(local(2024, 3, 15));
  auto notifier = loadedNotifier();

  // Titles are expected newest first. A whitespace-only query filters nothing. "d" matches the D
  // drive letter of the large-files cleanup and the "Drive" in the scan's title.
  struct Case {
    const char* what;
    ActivityFilterState filter;
    std::vector<std::string> titles;
  } cases[] = {
      {"everything", {}, {"Drive C: Scan Completed", "System & Junk Cleanup", "Large Files Cleanup"}},
      {"cleanups", {.typeFilter = ActivityTypeFilter::cleanups}, {"System & Junk Cleanup", "Large Files Cleanup"}},
      {"scans", {.typeFilter = ActivityTypeFilter::scans}, {"Drive C: Scan Completed"}},
      {"category", {.categoryFilter = ActivityCategory::largeFiles}, {"Large Files Cleanup"}},
      {"blanks only", {.searchQuery = "   "}, {"Drive C: Scan Completed", "System & Junk Cleanup", "Large Files Cleanup"}},
      // The drive letter C, and every text holding a c ("Scan Completed", "Cleanup", "Cache").
      {"c with blanks", {.searchQuery = " c "}, {"Drive C: Scan Completed", "System & Junk Cleanup", "Large Files Cleanup"}},
      {"drive letter", {.searchQuery = "d"}, {"Drive C: Scan Completed", "Large Files Cleanup"}},
      {"category label", {.searchQuery = "SYSTEM CLEAN"}, {"System & Junk Cleanup"}},
      {"breakdown name", {.searchQuery = "thumbnail"}, {"System & Junk Cleanup"}},
      {"no match", {.searchQuery = "nothing like it"}, {}},
      {"all at once", {.typeFilter = ActivityTypeFilter::cleanups, .searchQuery = "browser"}, {"System & Junk Cleanup"}},
  };
  for (const Case& c : cases) {
    // Each case starts from reset filters, so no filter from the case before leaks in, and then
    // sets all three fields from the case.
    notifier->resetFilters();
    notifier->setTypeFilter(c.filter.typeFilter);
    notifier->setCategoryFilter(c.filter.categoryFilter);
    notifier->setSearchQuery(c.filter.searchQuery);
    EXPECT_EQ(titles(notifier->state().filteredRecords()), c.titles) << c.what;
    // The query is stored as typed, blanks included; only the matching ignores them.
    EXPECT_EQ(notifier->state().filter.searchQuery, c.filter.searchQuery) << "kept as typed";
  }
}

TEST_F(ActivityViewStateTest, IsFilteredIgnoresABlankQueryAndClearingTheCategoryShowsAllAgain) {
  auto notifier = loadedNotifier();
  EXPECT_FALSE(notifier->state().filter.isFiltered());
  // Whitespace alone does not count as filtering; a single character does.
  notifier->setSearchQuery(" \t ");
  EXPECT_FALSE(notifier->state().filter.isFiltered());
  notifier->setSearchQuery("x");
  EXPECT_TRUE(notifier->state().filter.isFiltered());
  notifier->resetFilters();

  notifier->setCategoryFilter(ActivityCategory::duplicates);
  EXPECT_TRUE(notifier->state().filter.isFiltered());
  notifier->setPeriodFilter(ActivityPeriodFilter::today);
  // Clearing the category leaves the period filter in place.
  notifier->setCategoryFilter(std::nullopt);
  EXPECT_FALSE(notifier->state().filter.categoryFilter.has_value());
  EXPECT_EQ(notifier->state().filter.periodFilter, ActivityPeriodFilter::today);

  const ActivityFilterState withCategory{.categoryFilter = ActivityCategory::uninstaller};
  // copyWith with nothing set keeps the category. clearCategory wins over a category given in the
  // same call.
  EXPECT_EQ(withCategory.copyWith({}).categoryFilter, ActivityCategory::uninstaller);
  EXPECT_FALSE(withCategory.copyWith({.categoryFilter = ActivityCategory::other, .clearCategory = true})
                   .categoryFilter.has_value());
}

// Periods are calendar days in local time (Europe/Berlin here), also in the weeks in which the
// clocks change: 31 March 2024 had 23 hours, 27 October 2024 had 25.
TEST_F(ActivityViewStateTest, PeriodsFollowCalendarDaysAcrossDaylightSavingChanges) {
  struct Case {
    const char* what;
    QDateTime now;
    QDateTime record;
    ActivityPeriodFilter period;
    bool passes;
  } cases[] = {
      {"7 days ago at 00:00", local(2024, 3, 13, 9), local(2024, 3, 6, 0, 0), ActivityPeriodFilter::last7Days, true},
      {"8 days ago at 23:59", local(2024, 3, 13, 9), local(2024, 3, 5, 23, 59), ActivityPeriodFilter::last7Days, false},
      {"spring: 7 days ago at 00:00", local(2024, 4, 3, 9), local(2024, 3, 27, 0, 0), ActivityPeriodFilter::last7Days, true},
      {"spring: 8 days ago at 23:59", local(2024, 4, 3, 9), local(2024, 3, 26, 23, 59), ActivityPeriodFilter::last7Days, false},
      {"autumn: 7 days ago at 00:00", local(2024, 10, 30, 9), local(2024, 10, 23, 0, 0), ActivityPeriodFilter::last7Days, true},
      {"autumn: 7 days ago at 00:30", local(2024, 10, 30, 9), local(2024, 10, 23, 0, 30), ActivityPeriodFilter::last7Days, true},
      {"autumn: 8 days ago at 23:59", local(2024, 10, 30, 9), local(2024, 10, 22, 23, 59), ActivityPeriodFilter::last7Days, false},
      {"later today", local(2024, 3, 31, 1), local(2024, 3, 31, 23, 30), ActivityPeriodFilter::today, true},
      {"yesterday late", local(2024, 4, 1, 0, 10), local(2024, 3, 31, 23, 59), ActivityPeriodFilter::today, false},
      {"this month", local(2024, 3, 31, 9), local(2024, 3, 1, 0, 0), ActivityPeriodFilter::thisMonth, true},
      {"a year earlier", local(2024, 3, 31, 9), local(2023, 3, 15), ActivityPeriodFilter::thisMonth, false},
      {"January: December", local(2024, 1, 10), local(2023, 12, 31, 23, 59), ActivityPeriodFilter::lastMonth, true},
      {"January: last January", local(2024, 1, 10), local(2023, 1, 20), ActivityPeriodFilter::lastMonth, false},
      {"January: this January", local(2024, 1, 10), local(2024, 1, 2), ActivityPeriodFilter::lastMonth, false},
      {"all time", local(2024, 1, 10), local(2001, 1, 1), ActivityPeriodFilter::allTime, true},
  };
  for (const Case& c : cases) {
    const ActivityRecord record{.title = "r", .timestamp = c.record};
    const ActivityViewState state{.isLoading = false, .allRecords = {record}, .filter = {.periodFilter = c.period}};
    // The clock is set after the state is built, because filteredRecords compares against the
    // current time when it is called.
    clock.set(c.now);
    EXPECT_EQ(state.filteredRecords().size(), c.passes ? 1u : 0u) << c.what;
  }
}

TEST_F(ActivityViewStateTest, GroupsByCalendarDayNewestFirst) {
  // The 23-hour day of the spring change, its first and last hour included.
  cleanupAt(local(2024, 3, 30, 23, 30), "Saturday night");
  cleanupAt(local(2024, 3, 31, 0, 30), "Sunday first");
  cleanupAt(local(2024, 3, 31, 23, 30), "Sunday last");
  scanAt(local(2024, 4, 1, 8), "C");
  auto notifier = loadedNotifier();
  notifier->setTypeFilter(ActivityTypeFilter::cleanups);

  // The scan is hidden by the cleanups filter. Days run newest first and records within a day also
  // run newest first; "Sunday first" at 00:30 belongs to March 31 and "Saturday night" to March
  // 30.
  const std::vector<ActivityDay> days = notifier->state().recordsByDay();
  ASSERT_EQ(days.size(), 2u);
  EXPECT_EQ(days[0].day, QDate(2024, 3, 31));
  EXPECT_EQ(titles(days[0].records), (std::vector<std::string>{"Sunday last", "Sunday first"}));
  EXPECT_EQ(days[1].day, QDate(2024, 3, 30));
  EXPECT_EQ(titles(days[1].records), std::vector<std::string>{"Saturday night"});
}

TEST_F(ActivityViewStateTest, DayHeadersNameTodayAndYesterdayByCalendarDay) {
  struct Case {
    QDate day, today;
    const char* header;
  } cases[] = {
      {{2024, 3, 5}, {2024, 3, 5}, "Today \u2014 March 5, 2024"},
      {{2024, 3, 4}, {2024, 3, 5}, "Yesterday \u2014 March 4, 2024"},
      {{2024, 3, 31}, {2024, 4, 1}, "Yesterday \u2014 March 31, 2024"},  // the 23-hour day
      {{2024, 3, 30}, {2024, 4, 1}, "Saturday, March 30, 2024"},
      {{2024, 10, 27}, {2024, 10, 28}, "Yesterday \u2014 October 27, 2024"},  // the 25-hour day
      {{2023, 3, 4}, {2024, 3, 5}, "Saturday, March 4, 2023"},
  };
  // Today and yesterday are named by calendar date. Other days get their weekday and full date, a
  // year earlier included.
  for (const Case& c : cases) EXPECT_EQ(formatDayHeader(c.day, c.today), QString::fromUtf8(c.header));
}

TEST_F(ActivityViewStateTest, ClearingTheHistoryEmptiesRecordsAndStatistics) {
  cleanupAt(local(2024, 3, 10), "A cleanup");
  auto notifier = loadedNotifier();
  notifier->setSearchQuery("clean");
  ASSERT_EQ(notifier->state().allRecords.size(), 1u);

  // The returned future is ready only once the scheduler has run the clearing.
  Future<void> cleared = notifier->clearAllHistory();
  scheduler.runPending();
  EXPECT_TRUE(cleared.isReady());
  EXPECT_TRUE(notifier->state().allRecords.empty());
  EXPECT_EQ(notifier->state().stats, ActivityStats{});
  // Clearing keeps the filter as it was and empties the service's own records as well as the
  // notifier's.
  EXPECT_EQ(notifier->state().filter.searchQuery, "clean");
  EXPECT_TRUE(activity.records().empty());
}

TEST_F(ActivityViewStateTest, ADisposedControllerHearsNothingMore) {
  // A second service over the same preferences file. The early notifier's load on it is still
  // queued when the notifier is disposed and destroyed.
  ActivityService unloaded{[this] { return std::make_shared<PreferencesStore>(preferencesFile); }};
  cleanupAt(local(2024, 3, 10), "Recorded before");
  auto early = std::make_unique<ActivityNotifier>(unloaded);  // its load is still pending
  auto loaded = loadedNotifier();
  int published = 0;
  Subscription watch = loaded->listen([&](const ActivityViewState&) { ++published; });
  early->dispose();
  early.reset();
  // The loaded notifier is disposed while its subscription is still held.
  loaded->dispose();

  cleanupAt(local(2024, 3, 11), "Recorded after");
  // This run also executes the work the early notifier left queued. The disposed listener must not
  // be called, and the loaded state keeps its single record.
  scheduler.runPending();
  EXPECT_EQ(published, 0);
  EXPECT_EQ(loaded->state().allRecords.size(), 1u);
}

}  // namespace
}  // namespace volmera
