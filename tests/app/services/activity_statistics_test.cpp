#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <limits>

#include <nlohmann/json.hpp>

#include "app/services/activity_service.h"
#include "services_test_support.h"

namespace volmera {
namespace {

using Json = nlohmann::ordered_json;

class ActivityStatsTest : public testing::ServiceTest {
 protected:
  std::filesystem::path file = folder / "shared_preferences.json";

  // A service whose stored history is `records` (kept in the order given).
  ActivityStats statsOf(const std::vector<ActivityRecord>& records) {
    Json list = Json::array();
    for (const auto& r : records) list.push_back(r.toMap());
    PreferencesStore(file).setString("volmera_activity_history_v1", list.dump());
    ActivityService service([this] { return openStore(file); });
    await(service.initialize());
    return service.calculateStats();
  }

  static ActivityRecord cleanup(QDateTime when, int64_t bytes, ActivityCategory category = ActivityCategory::systemCleaner,
                                std::vector<ActivityBreakdownItem> breakdown = {}) {
    return {.id = "c", .type = ActivityType::cleanup, .category = category, .timestamp = when,
            .bytesAffected = bytes, .itemCount = 1, .breakdown = std::move(breakdown)};
  }
  static ActivityRecord scan(QDateTime when) {
    return {.id = "s", .type = ActivityType::scan, .category = ActivityCategory::driveScan, .timestamp = when,
            .bytesAffected = 999, .itemCount = 9, .breakdown = {{"Indexed Drive C:", 999, 9}}};
  }
};

TEST_F(ActivityStatsTest, EmptyHistory) {
  EXPECT_EQ(statsOf({}), ActivityStats{});
}

TEST_F(ActivityStatsTest, Growth) {
  const struct {
    int64_t lastMonth;
    int64_t thisMonth;
    std::optional<double> growth;
  } cases[] = {{0, 1, 100.0}, {0, 0, std::nullopt}, {200, 100, -50.0}, {100, 250, 150.0}, {3, 0, -100.0}};
  for (const auto& c : cases) {
    std::vector<ActivityRecord> records;
    if (c.thisMonth) records.push_back(cleanup(local(2024, 3, 2), c.thisMonth));
    if (c.lastMonth) records.push_back(cleanup(local(2024, 2, 2), c.lastMonth));
    EXPECT_EQ(statsOf(records).growthPercent, c.growth) << c.lastMonth << " -> " << c.thisMonth;
  }
}

// In January, last month is December of the year before; the January a year ago is neither,
// and neither is a record dated after the current month, though both count all time.
TEST_F(ActivityStatsTest, MonthsAcrossTheYearBoundary) {
  clock.set(local(2025, 1, 10));
  const ActivityStats stats = statsOf({
      cleanup(local(2025, 2, 1, 0, 0, 1), 1),  // later than now
      cleanup(local(2025, 1, 1, 0, 0, 0), 10),
      scan(local(2025, 1, 5)),
      cleanup(local(2024, 12, 31, 23, 59, 59), 100),
      scan(local(2024, 12, 1)),
      scan(local(2024, 12, 2)),
      cleanup(local(2024, 1, 20), 1000),
  });
  EXPECT_EQ(stats.bytesThisMonth, 10);
  EXPECT_EQ(stats.cleanupsThisMonth, 1);
  EXPECT_EQ(stats.scansThisMonth, 1);
  EXPECT_EQ(stats.bytesLastMonth, 100);
  EXPECT_EQ(stats.cleanupsLastMonth, 1);
  EXPECT_EQ(stats.scansLastMonth, 2);
  EXPECT_EQ(stats.totalBytesReclaimed, 1111);
}

// Months are calendar months of local time: right on both sides of midnight at the turn of a
// month, also when daylight saving changed that weekend (Berlin: 31 March and 27 October 2024).
TEST_F(ActivityStatsTest, MonthTurnAroundDaylightSavingChanges) {
  const char* previous = std::getenv("TZ");
  const std::string saved = previous ? previous : "";
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  const struct {
    QDateTime now;
    QDateTime lastMonthEnd;
    QDateTime thisMonthStart;
  } cases[] = {
      {local(2024, 4, 1, 0, 30), local(2024, 3, 31, 23, 59, 59), local(2024, 4, 1, 0, 0, 0)},
      {local(2024, 11, 1, 0, 30), local(2024, 10, 31, 23, 59, 59), local(2024, 11, 1, 0, 0, 0)},
      {local(2024, 3, 31, 23, 30), local(2024, 2, 29, 23, 59, 59), local(2024, 3, 1, 0, 0, 0)},
  };
  for (const auto& c : cases) {
    clock.set(c.now);
    const ActivityStats stats = statsOf({cleanup(c.thisMonthStart, 1), cleanup(c.lastMonthEnd, 2)});
    EXPECT_EQ(stats.bytesThisMonth, 1) << c.now.toString(Qt::ISODate).toStdString();
    EXPECT_EQ(stats.bytesLastMonth, 2) << c.now.toString(Qt::ISODate).toStdString();
  }
  if (previous) setenv("TZ", saved.c_str(), 1); else unsetenv("TZ");
  tzset();
}

// The month figures use bytesAffected; the composition uses the breakdown when there is one
// and the category label otherwise, merging equal names from both sources, over all time.
TEST_F(ActivityStatsTest, Composition) {
  const ActivityStats stats = statsOf({
      cleanup(local(2024, 3, 10), 50, ActivityCategory::systemCleaner,
              {{"Temp Files", 30, 3}, {"Manual Recycle", 10, 1}}),
      cleanup(local(2024, 3, 9), 40, ActivityCategory::manualRecycle),
      scan(local(2024, 3, 8)),
      cleanup(local(2023, 6, 1), 10, ActivityCategory::duplicates),
      cleanup(local(2024, 3, 7), 0, ActivityCategory::uninstaller),
  });
  EXPECT_EQ(stats.bytesThisMonth, 90);
  EXPECT_EQ(stats.totalBytesReclaimed, 100);
  const std::vector<CategoryReclaimedStat> expected = {
      {"Manual Recycle", 50, 2, 50.0 / 90.0 * 100.0},
      {"Temp Files", 30, 3, 30.0 / 90.0 * 100.0},
      {"Duplicates", 10, 1, 10.0 / 90.0 * 100.0},
      {"Uninstaller", 0, 1, 0.0},
  };
  EXPECT_EQ(stats.categories, expected);
}

// Equal sizes keep the order in which their names first appeared, newest record first.
TEST_F(ActivityStatsTest, EqualSizesKeepFirstSeenOrder) {
  const ActivityStats stats = statsOf({
      cleanup(local(2024, 3, 3), 5, ActivityCategory::uninstaller),
      cleanup(local(2024, 3, 2), 9, ActivityCategory::largeFiles),
      cleanup(local(2024, 3, 1), 5, ActivityCategory::duplicates),
  });
  std::vector<QString> names;
  for (const auto& c : stats.categories) names.push_back(c.name);
  EXPECT_EQ(names, (std::vector<QString>{"Large Files", "Uninstaller", "Duplicates"}));
}

// A hand-edited history may hold any 64-bit figure: its sums stop at the ends of the range
// instead of wrapping to a figure of the other sign.
TEST_F(ActivityStatsTest, FiguresOfAnEditedHistoryNeverWrap) {
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  const ActivityStats large = statsOf({
      cleanup(local(2024, 3, 3), kMax, ActivityCategory::systemCleaner, {{"Temp Files", kMax, kMax}}),
      cleanup(local(2024, 3, 2), kMax, ActivityCategory::systemCleaner, {{"Temp Files", kMax, 1}}),
      cleanup(local(2024, 2, 2), kMax, ActivityCategory::largeFiles),
      cleanup(local(2024, 2, 1), kMax, ActivityCategory::largeFiles),
  });
  EXPECT_EQ(large.bytesThisMonth, kMax);
  EXPECT_EQ(large.bytesLastMonth, kMax);
  EXPECT_EQ(large.totalBytesReclaimed, kMax);
  EXPECT_EQ(large.growthPercent, 0.0);
  const std::vector<CategoryReclaimedStat> expected = {{"Temp Files", kMax, kMax, 100.0},
                                                       {"Large Files", kMax, 2, 100.0}};
  EXPECT_EQ(large.categories, expected);

  const ActivityStats small = statsOf({
      cleanup(local(2024, 3, 3), kMin),
      cleanup(local(2024, 3, 2), kMin),
      cleanup(local(2024, 2, 2), 1),
  });
  EXPECT_EQ(small.bytesThisMonth, kMin);
  EXPECT_EQ(small.totalBytesReclaimed, kMin + 1);  // the sum stopped at the bottom, then last month's 1
  ASSERT_TRUE(small.growthPercent.has_value());
  EXPECT_LT(*small.growthPercent, 0.0);
}

TEST_F(ActivityStatsTest, NothingReclaimedGivesZeroPercent) {
  const ActivityStats stats = statsOf({cleanup(local(2024, 3, 3), 0, ActivityCategory::other)});
  ASSERT_EQ(stats.categories.size(), 1u);
  EXPECT_EQ(stats.categories[0].percent, 0.0);
}

}  // namespace
}  // namespace volmera
