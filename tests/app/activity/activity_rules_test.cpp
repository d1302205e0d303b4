/*
 * Checks the activity feature's pure rules on hand-built records: the badge and detail of each
 * tile, the "Found" line, per-day totals, the timeline rows with their keys and looks, the month
 * comparison, and the proportions of bars and segments. The helpers give every cleanup and scan
 * fixed titles, categories and descriptions, so only ids, times, bytes and durations vary between
 * cases.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "app/features/activity/activity_rules.h"

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace volmera::activity {
namespace {

using std::chrono::milliseconds;

// A local wall-clock time, as day headings are local calendar days.
QDateTime local(int year, int month, int day, int hour = 12, int minute = 0) {
  return QDateTime(QDate(year, month, day), QTime(hour, minute));
}

// With no duration the detail shows the time alone, as the first tile case expects.
ActivityRecord cleanup(QString id, QDateTime when, int64_t bytes, std::optional<milliseconds> duration = {}) {
  return {.id = std::move(id), .type = ActivityType::cleanup, .category = ActivityCategory::systemCleaner,
          .title = "Cleanup", .description = "Junk", .timestamp = std::move(when), .bytesAffected = bytes,
          .duration = duration};
}

// Every scan lasts 2000 ms, which its detail shows as "2.0s".
ActivityRecord scan(QString id, QDateTime when, int64_t bytes) {
  return {.id = std::move(id), .type = ActivityType::scan, .category = ActivityCategory::driveScan,
          .title = "Scan", .description = "Drive", .timestamp = std::move(when), .bytesAffected = bytes,
          .duration = milliseconds(2000)};
}

TEST(ActivityRulesTest, TileFiguresAndTime) {
  struct Case {
    const char* what;
    ActivityRecord record;
    const char* badge;
    const char* detail;
  } cases[] = {
      {"no duration: the time alone", cleanup("a", local(2024, 3, 5, 15, 7), 1536), "+1.5 KB Freed", "03:07 PM"},
      {"12,345 ms", cleanup("b", local(2024, 3, 5, 0, 30), 0, milliseconds(12345)), "+0 B Freed",
       "12.3s \u2022 12:30 AM"},
      {"a half rounds up", cleanup("c", local(2024, 3, 5, 12, 0), 10, milliseconds(1250)), "+10 B Freed",
       "1.3s \u2022 12:00 PM"},
      {"scan", scan("d", local(2024, 3, 5, 9, 5), 120LL << 30), "120 GB Scanned", "2.0s \u2022 09:05 AM"},
  };
  // Worked cases: 1536 bytes is 1.5 × 1024, giving "1.5 KB". 12345 ms gives "12.3s". 1250 ms gives
  // "1.3s", as a half rounds up. 120 << 30 bytes is exactly "120 GB". Cleanups read "Freed" with a
  // "+"; scans read "Scanned" without one.
  for (const Case& c : cases) {
    EXPECT_EQ(tileBadgeText(c.record), QString::fromUtf8(c.badge)) << c.what;
    EXPECT_EQ(tileDetailText(c.record), QString::fromUtf8(c.detail)) << c.what;
  }
}

TEST(ActivityRulesTest, FoundLineAndDayCounts) {
  // Only a count of exactly 1 takes the singular "event"; 0 is plural.
  EXPECT_EQ(foundText(0), "Found 0 matching activity events");
  EXPECT_EQ(foundText(1), "Found 1 matching activity event");
  EXPECT_EQ(foundText(2), "Found 2 matching activity events");

  const DayTotals scansOnly = dayTotals({scan("a", local(2024, 3, 5), 500), scan("b", local(2024, 3, 5), 700)});
  EXPECT_EQ(scansOnly.freedBytes, 0);  // a scan frees nothing, whatever it measured
  EXPECT_EQ(dayCountText(scansOnly), QString::fromUtf8("0 Clean \u2022 2 Scan"));
  // Only cleanups add to freedBytes: 300 + 724 = 1024, and the scan's 9000 is left out.
  const DayTotals mixed = dayTotals({cleanup("a", local(2024, 3, 5), 300), cleanup("b", local(2024, 3, 5), 724),
                                     scan("c", local(2024, 3, 5), 9000)});
  EXPECT_EQ(mixed.freedBytes, 1024);
  EXPECT_EQ(dayCountText(mixed), QString::fromUtf8("2 Clean \u2022 1 Scan"));
}

// Day headings are calendar days in local time (Europe/Berlin): the day after the 23-hour day
// of the spring change still calls that day "Yesterday".
TEST(ActivityRulesTest, TimelineRowsHeadEachDayAndKeepEveryRecordApart) {
  // Days are given newest first, and so are the records in each day; the rows keep that order.
  const std::vector<ActivityDay> days = {
      {QDate(2024, 4, 1), {cleanup("x", local(2024, 4, 1, 8), 2048), scan("y", local(2024, 4, 1, 7), 99)}},
      {QDate(2024, 3, 31), {scan("s1", local(2024, 3, 31, 23, 59), 5), scan("s2", local(2024, 3, 31, 0, 30), 5)}},
      // The same id again, as a hand-edited or merged history may hold it.
      {QDate(2023, 4, 1), {cleanup("x", local(2023, 4, 1), 1)}},
  };
  // Eight rows for five records. Row 0 heads 1 April and rows 1 and 2 are its tiles. Row 3 heads
  // 31 March and rows 4 and 5 are its scans. Row 6 heads 2023 and row 7 is its cleanup.
  const TimelineRows timeline = timelineRows(days, QDate(2024, 4, 1));

  std::vector<std::string> shown;
  for (const ListRow& row : timeline.rows) {
    std::string line = (row.isHeading ? "# " : "  ") + row.title.toStdString() + " | " + row.trailing.text().toStdString();
    if (row.badge) line += " | " + row.badge->text.toStdString();
    shown.push_back(line);
  }
  // A heading carries the day's counts as trailing text, and a "Freed" badge only when the day
  // freed bytes, so 31 March with scans alone has none. A day a year back is headed by its weekday
  // instead of "Today" or "Yesterday".
  EXPECT_EQ(shown, (std::vector<std::string>{
                       "# Today \u2014 April 1, 2024 | 1 Clean \u2022 1 Scan | 2.0 KB Freed",
                       "  Cleanup | +2.0 KB Freed | System Cleaner",
                       "  Scan | 99 B Scanned | Drive Scan",
                       "# Yesterday \u2014 March 31, 2024 | 0 Clean \u2022 2 Scan",
                       "  Scan | 5 B Scanned | Drive Scan",
                       "  Scan | 5 B Scanned | Drive Scan",
                       "# Saturday, April 1, 2023 | 1 Clean \u2022 0 Scan | 1 B Freed",
                       "  Cleanup | +1 B Freed | System Cleaner",
                   }));

  QStringList keys;
  for (const ListRow& row : timeline.rows) keys << row.key;
  // Both records with id "x" still get distinct row keys, so records keeps all five, none
  // overwritten.
  EXPECT_EQ(keys.size(), QSet<QString>(keys.begin(), keys.end()).size()) << keys.join(", ").toStdString();
  ASSERT_EQ(timeline.records.size(), 5);
  // rows[7] is the 2023 cleanup and rows[1] today's: the same id reaches two different records
  // through their keys.
  EXPECT_EQ(timeline.records.value(timeline.rows[7].key).timestamp, local(2023, 4, 1));
  EXPECT_EQ(timeline.records.value(timeline.rows[1].key).timestamp, local(2024, 4, 1, 8));

  // The card of a day: its first tile opens it, its last closes it.
  const TimelineLook first = timeline.looks.value(timeline.rows[1].key);
  const TimelineLook second = timeline.looks.value(timeline.rows[2].key);
  const TimelineLook alone = timeline.looks.value(timeline.rows[7].key);
  EXPECT_TRUE(first.firstOfDay && !first.lastOfDay && first.isCleanup);
  EXPECT_TRUE(!second.firstOfDay && second.lastOfDay && !second.isCleanup);
  // A day with a single tile both opens and closes its card.
  EXPECT_TRUE(alone.firstOfDay && alone.lastOfDay);
  EXPECT_EQ(second.category, ActivityCategory::driveScan);
}

TEST(ActivityRulesTest, MonthNamesAndTheChange) {
  EXPECT_EQ(monthNames(QDate(2024, 3, 31)).thisMonth, "March");
  EXPECT_EQ(monthNames(QDate(2024, 3, 31)).lastMonth, "February");
  // January's last month wraps back to December.
  EXPECT_EQ(monthNames(QDate(2024, 1, 1)).lastMonth, "December");

  struct Case {
    std::optional<double> growth;
    int64_t thisMonth, lastMonth;
    std::optional<std::string> badge;
    std::optional<std::string> line;
    bool growing;
  } cases[] = {
      {std::nullopt, 0, 0, std::nullopt, std::nullopt, false},
      {100.0, 1024, 0, "+100.0%", "+1.0 KB more freed than last month", true},
      {0.0, 512, 512, "+0.0%", "+0 B more freed than last month", true},
      {12.25, 1, 1, "+12.3%", "+0 B more freed than last month", true},
      {-25.0, 768, 1024, "-25.0%", "256 B less freed than last month", false},
  };
  // No growth figure gives neither badge nor line. 0.0 still counts as growth, with "+0.0%". 12.25
  // rounds to "+12.3%". For -25.0, 768 against 1024 reads "256 B less", the difference without its
  // sign.
  for (const Case& c : cases) {
    const std::optional<QString> badge = growthBadgeText(c.growth);
    EXPECT_EQ(badge ? std::optional(badge->toStdString()) : std::nullopt, c.badge);
    const std::optional<ComparisonLine> line = comparisonLine(c.thisMonth, c.lastMonth, c.growth);
    EXPECT_EQ(line ? std::optional(line->text.toStdString()) : std::nullopt, c.line);
    if (line) {
      EXPECT_EQ(line->growth, c.growing);
    }
    EXPECT_EQ(isGrowth(c.growth), c.growing);
  }
}

TEST(ActivityRulesTest, ProportionsKeepASliver) {
  // A fill never drops below 0.02, so an empty or tiny month still shows a sliver: 1 against
  // 1,000,000 gives 0.02.
  EXPECT_DOUBLE_EQ(monthFill(0, 0, 0), 0.02);  // both months empty
  EXPECT_DOUBLE_EQ(monthFill(1000, 1000, 0), 1.0);
  EXPECT_DOUBLE_EQ(monthFill(0, 1000, 0), 0.02);
  EXPECT_DOUBLE_EQ(monthFill(250, 1000, 250), 0.25);
  EXPECT_DOUBLE_EQ(monthFill(1, 1000000, 1), 0.02);

  struct Case {
    double percent;
    int weight;
    double fill;
  } cases[] = {{0.004, 1, 0.01}, {0.0, 1, 0.01}, {12.345, 1234, 0.12345}, {100.0, 10000, 1.0}, {250.0, 10000, 1.0}};
  // Weights are hundredths of a percent. 12.345 gives 1234. 0.004 and 0 are raised to 1. 250 is
  // held at 10000. Fills are percent / 100, kept between 0.01 and 1.0.
  for (const Case& c : cases) {
    EXPECT_EQ(segmentWeight(c.percent), c.weight) << c.percent;
    EXPECT_DOUBLE_EQ(percentFill(c.percent), c.fill) << c.percent;
  }
  // One decimal: 0.004 reads "0.0%", though its segment still has weight 1.
  EXPECT_EQ(percentText(0.004), "0.0%");
  EXPECT_EQ(percentText(12.25), "12.3%");

  EXPECT_EQ(compositionColor(0), QColor(0x10, 0xB9, 0x81));
  EXPECT_EQ(compositionColor(8), QColor(0x84, 0xCC, 0x16));
  // Colours go by position and repeat after nine.
  EXPECT_EQ(compositionColor(9), compositionColor(0));  // the tenth starts again
}

TEST(ActivityRulesTest, FigureCardSubtitles) {
  const ActivityStats stats{.categories = {{.name = "Cache", .itemCount = 120}, {.name = "Logs", .itemCount = 3}}};
  // The item counts of the categories are added, 120 + 3 = 123; no categories give 0.
  EXPECT_EQ(lifetimeSubtitle(stats), "123 total files cleaned");
  EXPECT_EQ(lifetimeSubtitle({}), "0 total files cleaned");
  EXPECT_EQ(monthSubtitle(3, 1), QString::fromUtf8("3 cleanups \u2022 1 scans"));
}

}  // namespace
}  // namespace volmera::activity
