/*
 * Turns activity records and statistics into the texts, icons, colours and bar proportions that
 * the activity screen shows. The timeline path starts in timelineRows: for each day it sums the
 * records with dayTotals, then emits a heading row followed by one tile row per record. Each
 * tile's key links the row, its TimelineLook and its record in the returned hashes. The statistics
 * helpers are independent pure functions over byte counts and percentages, and each clamps its
 * result into the range the widgets draw.
 */
#include "app/features/activity/activity_rules.h"

#include <algorithm>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/utils/date_format.h"
#include "app/core/utils/decimal_format.h"

namespace volmera::activity {

// An unlisted enum value falls out of the switch to the history icon below, the same icon as
// ActivityCategory::other.
const AppIcon& categoryIcon(ActivityCategory category) {
  switch (category) {
    case ActivityCategory::systemCleaner: return AppIcons::cleaningServices;
    // The large-files tool's own icon in the side rail.
    case ActivityCategory::largeFiles: return AppIcons::fitnessCenter;
    case ActivityCategory::duplicates: return AppIcons::contentCopy;
    case ActivityCategory::uninstaller: return AppIcons::apps;
    case ActivityCategory::manualRecycle: return AppIcons::deleteSweep;
    case ActivityCategory::driveScan: return AppIcons::radar;
    case ActivityCategory::other: return AppIcons::history;
  }
  return AppIcons::history;
}

QColor categoryColor(ActivityCategory category) { return QColor::fromRgb(colorRgb(category)); }

QString secondsText(std::chrono::milliseconds duration) {
  return QString::fromStdString(formatFixed(static_cast<double>(duration.count()) / 1000.0, 1));
}

QString tileBadgeText(const ActivityRecord& record) {
  const QString size = toReadableFileSize(record.bytesAffected);
  // Any type other than cleanup is worded as a scan, matching how dayTotals counts it.
  return record.type == ActivityType::cleanup ? "+" + size + " Freed" : size + " Scanned";
}

namespace {

// What stands before a tile's time: "12.3s • ", or nothing without a duration.
QString durationLead(const ActivityRecord& record) {
  return record.duration ? secondsText(*record.duration) + QStringLiteral("s \u2022 ") : QString();
}

QString detailAt(int64_t msecs, const QString& lead) {
  // The time alone uses the "hh:mm a" pattern; the date is left to the day's heading.
  return lead + formatDate(QDateTime::fromMSecsSinceEpoch(msecs), "hh:mm a");
}

// The detail made when the tile is first painted.
RowText tileDetail(const ActivityRecord& record) {
  // The timestamp is passed in epoch milliseconds, and the duration lead is built now, alongside
  // the function that joins them.
  return RowText::later(detailAt, record.timestamp.toMSecsSinceEpoch(), durationLead(record));
}

}  // namespace

QString tileDetailText(const ActivityRecord& record) { return tileDetail(record).text(); }

DayTotals dayTotals(const ActivityHistory& records) {
  DayTotals totals;
  // Each record counts once: cleanups add their bytes to freedBytes, and every other type adds
  // only to scans. An empty history gives all zeros.
  for (const ActivityRecord& record : records) {
    if (record.type == ActivityType::cleanup) {
      ++totals.cleanups;
      totals.freedBytes += record.bytesAffected;
    } else {
      ++totals.scans;
    }
  }
  return totals;
}

QString dayCountText(const DayTotals& totals) {
  return QString::number(totals.cleanups) + QStringLiteral(" Clean \u2022 ") + QString::number(totals.scans) +
         QStringLiteral(" Scan");
}

QString foundText(size_t matches) {
  // The plural hangs only on the count: 0 gives "events", 1 gives "event".
  return "Found " + QString::number(matches) + " matching activity event" + (matches == 1 ? "" : "s");
}

TimelineRows timelineRows(const std::vector<ActivityDay>& days, const QDate& today) {
  TimelineRows result;
  // QHash::operator[] inserts 0 for an unseen id, so the post-increment below returns how many
  // times the id came before this one.
  QHash<QString, int> seen;  // ids met so far, for the rare history that repeats one
  for (const ActivityDay& day : days) {
    const DayTotals totals = dayTotals(day.records);
    ListRow heading;
    // The ISO date keeps heading keys apart from record keys and from other days, e.g.
    // "day:2024-03-05" (the date used here is only an example).
    heading.key = "day:" + day.day.toString(Qt::ISODate);
    heading.isHeading = true;
    heading.icon = AppIcons::calendarToday;
    heading.title = formatDayHeader(day.day, today);
    heading.trailing = dayCountText(totals);
    // A day with only scans, or with cleanups that freed nothing, gets no freed badge.
    if (totals.freedBytes > 0) {
      heading.badge = RowBadge{toReadableFileSize(totals.freedBytes) + " Freed", &AppPalette::success};
    }
    result.rows.push_back(std::move(heading));
    for (size_t i = 0; i < day.records.size(); ++i) {
      const ActivityRecord& record = day.records[i];
      const int repeat = seen[record.id]++;
      QString key = "record:" + record.id;
      // First sighting keeps "record:abc"; a second "abc" becomes "record:abc#1" and a third
      // "record:abc#2", so every key in looks and records stays unique.
      if (repeat > 0) key += "#" + QString::number(repeat);
      ListRow tile;
      tile.key = key;
      tile.icon = categoryIcon(record.category);
      tile.title = record.title;
      tile.subtitle = record.description;
      tile.trailing = tileBadgeText(record);
      tile.trailingDetail = tileDetail(record);
      tile.badge = RowBadge{label(record.category)};
      // firstOfDay and lastOfDay come from the position within the day, so a day with one record
      // sets both on the same tile.
      result.looks.insert(key, TimelineLook{.category = record.category,
                                            .isCleanup = record.type == ActivityType::cleanup,
                                            .firstOfDay = i == 0,
                                            .lastOfDay = i + 1 == day.records.size()});
      result.records.insert(key, record);
      result.rows.push_back(std::move(tile));
    }
  }
  return result;
}

MonthNames monthNames(const QDate& today) {
  const QDate first(today.year(), today.month(), 1);
  // Anchoring on day 1 before stepping back one month gives the previous month's name, which in
  // January is December of the year before.
  return {formatDate(first.startOfDay(), "MMMM"), formatDate(first.addMonths(-1).startOfDay(), "MMMM")};
}

// Zero counts as growth, so an unchanged month is shown with "+" and in the growth styling.
bool isGrowth(std::optional<double> growthPercent) { return growthPercent && *growthPercent >= 0; }

std::optional<QString> growthBadgeText(std::optional<double> growthPercent) {
  if (!growthPercent) return std::nullopt;
  const QString percent = QString::fromStdString(formatFixed(*growthPercent, 1)) + "%";
  // Only values that are present and non-negative get a "+" prefix; 12.5 gives "+12.5%".
  return isGrowth(growthPercent) ? "+" + percent : percent;
}

std::optional<ComparisonLine> comparisonLine(int64_t thisMonth, int64_t lastMonth,
                                             std::optional<double> growthPercent) {
  if (!growthPercent) return std::nullopt;
  if (isGrowth(growthPercent)) {
    // With growth the difference is floored at 0, so a percentage that says growth while thisMonth
    // < lastMonth reads "+0 ... more freed" rather than a negative size.
    return ComparisonLine{"+" + toReadableFileSize(std::max<int64_t>(thisMonth - lastMonth, 0)) +
                              " more freed than last month",
                          true};
  }
  return ComparisonLine{toReadableFileSize(lastMonth - thisMonth) + " less freed than last month", false};
}

double monthFill(int64_t bytes, int64_t thisMonth, int64_t lastMonth) {
  // The scale is the larger month, at least 1 byte. Both months at 0 gives a scale of 1, so 0/1
  // clamps up to 0.02. With this=600 and last=1200, this month fills 0.5 and last month fills 1.0.
  const int64_t scale = std::max({thisMonth, lastMonth, int64_t{1}});
  return std::clamp(static_cast<double>(bytes) / static_cast<double>(scale), 0.02, 1.0);
}

int segmentWeight(double percent) {
  // Clamped before the cut, so no percentage can overflow the integer.
  return static_cast<int>(std::clamp(percent * 100, 1.0, 10000.0));
}

// 0.5% gives 0.01 as the minimum sliver, and 150% is capped at a full bar.
double percentFill(double percent) { return std::clamp(percent / 100, 0.01, 1.0); }

QString percentText(double percent) { return QString::fromStdString(formatFixed(percent, 1)) + "%"; }

QString shareLabel(const CategoryReclaimedStat& category) {
  return category.name + ": " + toReadableFileSize(category.bytes) + " (" + percentText(category.percent) + ")";
}

QColor compositionColor(size_t index) {
  static const std::array<QRgb, 9> colors = {0x10B981, 0x6366F1, 0xA855F7, 0x06B6D4, 0xF59E0B,
                                             0xEC4899, 0x3B82F6, 0x14B8A6, 0x84CC16};
  // The index wraps modulo the table size, so position 9 reuses the first colour.
  return QColor::fromRgb(colors[index % colors.size()]);
}

QString lifetimeSubtitle(const ActivityStats& stats) {
  int64_t files = 0;
  // Sums itemCount over the categories; with no categories the subtitle reads "0 total files
  // cleaned".
  for (const CategoryReclaimedStat& category : stats.categories) files += category.itemCount;
  return QString::number(files) + " total files cleaned";
}

QString monthSubtitle(int64_t cleanups, int64_t scans) {
  return QString::number(cleanups) + QStringLiteral(" cleanups \u2022 ") + QString::number(scans) + " scans";
}

}  // namespace volmera::activity
