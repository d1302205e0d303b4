// The texts, colours and proportions of the activity timeline and its statistics, apart from
// the widgets that show them, so they can be checked without a window.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <vector>

#include <QColor>
#include <QDate>
#include <QHash>
#include <QString>

#include "app/core/constants/app_icons.h"
#include "app/features/activity/activity_provider.h"
#include "app/models/activity_record.h"
#include "app/widgets/row_list.h"

namespace volmera::activity {

// ---- records ----

const AppIcon& categoryIcon(ActivityCategory category);
QColor categoryColor(ActivityCategory category);

// A duration as the timeline shows it: whole milliseconds / 1000 with one decimal ("12.3").
QString secondsText(std::chrono::milliseconds duration);
// The badge at a tile's right: "+1.5 GB Freed" for a cleanup, "120 GB Scanned" for a scan.
QString tileBadgeText(const ActivityRecord& record);
// Under the badge: "12.3s • 03:15 PM", or only the time without a duration.
QString tileDetailText(const ActivityRecord& record);

// ---- day groups ----

struct DayTotals {
  int64_t freedBytes = 0;  // over the day's cleanups
  int cleanups = 0;
  int scans = 0;
};
DayTotals dayTotals(const ActivityHistory& records);
// "2 Clean • 1 Scan": the two words never take a plural.
QString dayCountText(const DayTotals& totals);
// "Found 1 matching activity event", "Found 2 matching activity events".
QString foundText(size_t matches);

// How a row of the timeline is drawn beyond what its `ListRow` says.
struct TimelineLook {
  ActivityCategory category = ActivityCategory::other;
  bool isCleanup = false;
  bool firstOfDay = false;  // the day's first tile: the card's top edge
  bool lastOfDay = false;   // the day's last tile: the card's bottom edge
};

struct TimelineRows {
  std::vector<ListRow> rows;
  QHash<QString, TimelineLook> looks;  // by row key, for the tiles
  QHash<QString, ActivityRecord> records;  // by row key, for the details
};

// A heading row per day (its title, the freed badge, the counts), then a tile row per record.
// Row keys are the record ids, made unique where a history holds an id twice.
TimelineRows timelineRows(const std::vector<ActivityDay>& days, const QDate& today);

// ---- statistics ----

struct MonthNames {
  QString thisMonth;  // "March"
  QString lastMonth;  // "February"; December in January
};
MonthNames monthNames(const QDate& today);

// Whether the change counts as growth: present and at least 0.
bool isGrowth(std::optional<double> growthPercent);
// "+12.5%", "-25.0%"; none without a percentage.
std::optional<QString> growthBadgeText(std::optional<double> growthPercent);

struct ComparisonLine {
  QString text;  // "+1.0 GB more freed than last month", "512 MB less freed than last month"
  bool growth;
};
std::optional<ComparisonLine> comparisonLine(int64_t thisMonth, int64_t lastMonth,
                                             std::optional<double> growthPercent);

// Above this width the three figure cards stand in a row (with the change badge).
inline constexpr int kMetricsRowWidth = 780;
// Above this width the composition grid has two columns.
inline constexpr int kCompositionTwoColumnWidth = 700;

// A month's share of the larger month (at least 1 byte), kept in 0.02..1 so an empty month
// still shows a sliver.
double monthFill(int64_t bytes, int64_t thisMonth, int64_t lastMonth);
// A composition segment's weight: hundredths of a percent, in 1..10000.
int segmentWeight(double percent);
// A composition cell's bar: percent / 100 in 0.01..1.
double percentFill(double percent);
// "12.3%"
QString percentText(double percent);
// A category's share of the reclaimed space: "Cache: 1.0 KB (10.0%)".
QString shareLabel(const CategoryReclaimedStat& category);
// The composition colours, taken in turn by position.
QColor compositionColor(size_t index);

// The figure cards' subtitles: "120 total files cleaned", "3 cleanups • 2 scans".
QString lifetimeSubtitle(const ActivityStats& stats);
QString monthSubtitle(int64_t cleanups, int64_t scans);

}  // namespace volmera::activity
