// The app-wide view of the activity history: the records, the user's filters, the records that
// pass them, grouped by day, and the statistics. `ActivityNotifier` loads from
// `ActivityService` and follows its stream, so a record added anywhere in the app shows on the
// dashboard and the timeline at once. Days and periods are calendar days in local time, so a
// daylight-saving change never moves a record into the wrong day.
//
// UI thread only.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QDate>
#include <QString>

#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/state_notifier.h"
#include "app/core/state/subscription.h"
#include "app/models/activity_record.h"
#include "app/models/activity_stats.h"
#include "app/services/activity_service.h"

namespace volmera {

enum class ActivityTypeFilter { all, cleanups, scans };
inline constexpr std::array<ActivityTypeFilter, 3> kActivityTypeFilters = {
    ActivityTypeFilter::all, ActivityTypeFilter::cleanups, ActivityTypeFilter::scans};
// "All Events", "Cleanups", "Scans".
QString label(ActivityTypeFilter filter);

enum class ActivityPeriodFilter { allTime, today, last7Days, thisMonth, lastMonth };
inline constexpr std::array<ActivityPeriodFilter, 5> kActivityPeriodFilters = {
    ActivityPeriodFilter::allTime, ActivityPeriodFilter::today, ActivityPeriodFilter::last7Days,
    ActivityPeriodFilter::thisMonth, ActivityPeriodFilter::lastMonth};
// "All Time", "Today", "Last 7 Days", "This Month", "Last Month".
QString label(ActivityPeriodFilter filter);

struct ActivityFilterState {
  ActivityTypeFilter typeFilter = ActivityTypeFilter::all;
  std::optional<ActivityCategory> categoryFilter{};
  ActivityPeriodFilter periodFilter = ActivityPeriodFilter::allTime;
  QString searchQuery{};  // as typed

  struct Patch {
    std::optional<ActivityTypeFilter> typeFilter{};
    std::optional<ActivityCategory> categoryFilter{};
    std::optional<ActivityPeriodFilter> periodFilter{};
    std::optional<QString> searchQuery{};
    bool clearCategory = false;  // wins over categoryFilter
  };
  ActivityFilterState copyWith(Patch patch) const;

  // Whether any filter narrows the history (a query of blanks does not).
  bool isFiltered() const;
  // Whether `record` passes every filter, with `today` as the current local date.
  bool admits(const ActivityRecord& record, const QDate& today) const;

  friend bool operator==(const ActivityFilterState&, const ActivityFilterState&) = default;
};

// One calendar day of the timeline and its records, newest first.
struct ActivityDay {
  QDate day;
  ActivityHistory records;

  friend bool operator==(const ActivityDay&, const ActivityDay&) = default;
};

struct ActivityViewState {
  bool isLoading = true;
  ActivityHistory allRecords{};  // newest first
  ActivityFilterState filter{};
  ActivityStats stats{};

  struct Patch {
    std::optional<bool> isLoading{};
    std::optional<ActivityHistory> allRecords{};
    std::optional<ActivityFilterState> filter{};
    std::optional<ActivityStats> stats{};
  };
  ActivityViewState copyWith(Patch patch) const;

  // The records that pass the filter today (read from the clock), newest first.
  ActivityHistory filteredRecords() const;
  // The filtered records by local calendar day, newest day first.
  std::vector<ActivityDay> recordsByDay() const;
};

// A day group's title: "Today — March 5, 2024", "Yesterday — March 4, 2024", or
// "Monday, March 3, 2024".
QString formatDayHeader(const QDate& day, const QDate& today);

class ActivityNotifier : public StateNotifier<ActivityViewState> {
 public:
  // Starts loading at once; the statistics of the history already loaded are there from the
  // start.
  explicit ActivityNotifier(ActivityService& service);

  void setTypeFilter(ActivityTypeFilter filter);
  // None shows every category again.
  void setCategoryFilter(std::optional<ActivityCategory> category);
  void setPeriodFilter(ActivityPeriodFilter filter);
  void setSearchQuery(QString query);
  void resetFilters();
  Future<void> clearAllHistory();

  void dispose() override;

 private:
  Future<void> load();
  void refresh();
  void setFilter(ActivityFilterState filter);

  ActivityService& service_;
  Subscription recordsSubscription_;
};

extern const Provider<ActivityNotifier> activityProvider;

}  // namespace volmera
