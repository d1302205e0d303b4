// ActivityService::calculateStats: the history condensed into the figures of the reclaimed-space
// summaries. Computed on demand; nothing is cached.
#include <QDate>
#include <QHash>

#include <algorithm>

#include "app/core/state/clock.h"
#include "app/services/activity_service.h"
#include "engine/saturating_numbers.h"

namespace volmera {

namespace {

// A calendar month of local time. Months are compared by year and month number, never by
// subtracting days or seconds, so daylight-saving changes and month lengths cannot shift a
// record into the wrong month.
struct Month {
  int year;
  int month;

  static Month of(const QDateTime& time) {
    const QDate date = time.toLocalTime().date();
    return {date.year(), date.month()};
  }
  Month previous() const { return month == 1 ? Month{year - 1, 12} : Month{year, month - 1}; }
  friend bool operator==(const Month&, const Month&) = default;
};

// The reclaimed space of one category name, summed over the whole history.
struct CompositionAccumulator {
  QString name;
  int64_t bytes = 0;
  int64_t itemCount = 0;
};

// Accumulators in the order their names first appear.
class Composition {
 public:
  void add(const QString& name, int64_t bytes, int64_t itemCount) {
    auto found = index_.constFind(name);
    if (found == index_.constEnd()) {
      found = index_.insert(name, accumulators_.size());
      accumulators_.push_back({name});
    }
    CompositionAccumulator& accumulator = accumulators_[*found];
    // The history is a file a user may edit: its figures are summed without wrapping.
    accumulator.bytes = engine::SaturatingAdd(accumulator.bytes, bytes);
    accumulator.itemCount = engine::SaturatingAdd(accumulator.itemCount, itemCount);
  }

  // Largest first; equal sizes keep the order of first appearance.
  std::vector<CategoryReclaimedStat> stats() const {
    int64_t total = 0;
    for (const auto& accumulator : accumulators_) total = engine::SaturatingAdd(total, accumulator.bytes);
    std::vector<CategoryReclaimedStat> result;
    result.reserve(accumulators_.size());
    for (const auto& accumulator : accumulators_) {
      const double percent =
          total < 1 ? 0.0 : static_cast<double>(accumulator.bytes) / static_cast<double>(total) * 100.0;
      result.push_back({accumulator.name, accumulator.bytes, accumulator.itemCount, percent});
    }
    std::stable_sort(result.begin(), result.end(),
                     [](const auto& a, const auto& b) { return a.bytes > b.bytes; });
    return result;
  }

 private:
  std::vector<CompositionAccumulator> accumulators_;
  QHash<QString, size_t> index_;
};

std::optional<double> growth(int64_t lastMonth, int64_t thisMonth) {
  if (lastMonth < 1) return thisMonth >= 1 ? std::optional(100.0) : std::nullopt;
  return (static_cast<double>(thisMonth) - static_cast<double>(lastMonth)) / static_cast<double>(lastMonth) * 100.0;
}

}  // namespace

ActivityStats ActivityService::calculateStats() const {
  const Month thisMonth = Month::of(clock().now());
  const Month lastMonth = thisMonth.previous();
  ActivityStats stats;
  Composition composition;
  for (const ActivityRecord& record : records_) {
    const Month month = Month::of(record.timestamp);
    if (record.type == ActivityType::scan) {
      if (month == thisMonth) {
        ++stats.scansThisMonth;
      } else if (month == lastMonth) {
        ++stats.scansLastMonth;
      }
      continue;
    }
    const int64_t bytes = record.bytesAffected;
    if (month == thisMonth) {
      ++stats.cleanupsThisMonth;
      stats.bytesThisMonth = engine::SaturatingAdd(stats.bytesThisMonth, bytes);
    } else if (month == lastMonth) {
      ++stats.cleanupsLastMonth;
      stats.bytesLastMonth = engine::SaturatingAdd(stats.bytesLastMonth, bytes);
    }
    if (record.breakdown.empty()) {
      composition.add(label(record.category), bytes, record.itemCount);
    } else {
      for (const ActivityBreakdownItem& item : record.breakdown) {
        composition.add(item.categoryName, item.bytes, item.itemCount);
      }
    }
    stats.totalBytesReclaimed = engine::SaturatingAdd(stats.totalBytesReclaimed, bytes);
  }
  stats.growthPercent = growth(stats.bytesLastMonth, stats.bytesThisMonth);
  stats.categories = composition.stats();
  return stats;
}

}  // namespace volmera
