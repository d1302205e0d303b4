/*
 * Filters, groups and loads the activity history. ActivityFilterState::admits checks type,
 * category, local-date period and search query in turn. ActivityViewState derives the filtered
 * records and the day groups from allRecords anew on each call, judging periods against today's
 * date from clock(). ActivityNotifier fills the records and statistics from ActivityService once
 * its initialize finishes, refreshes on every stream event, and replaces the whole filter through
 * copyWith on each setter. Liveness tokens keep a coroutine resumed after disposal from touching
 * the notifier.
 */
#include "app/features/activity/activity_provider.h"

#include <algorithm>

#include "app/core/state/clock.h"
#include "app/core/utils/date_format.h"

namespace volmera {
namespace {

// Converting to local time first puts a record near midnight UTC on its local calendar day.
QDate localDate(const QDateTime& time) { return time.toLocalTime().date(); }

bool sameMonth(const QDate& a, const QDate& b) { return a.year() == b.year() && a.month() == b.month(); }

bool inPeriod(ActivityPeriodFilter period, const QDate& day, const QDate& today) {
  switch (period) {
    case ActivityPeriodFilter::allTime: return true;
    case ActivityPeriodFilter::today: return day == today;
    // Today and the seven calendar days before it, whatever their length in hours.
    case ActivityPeriodFilter::last7Days: return day >= today.addDays(-7);
    case ActivityPeriodFilter::thisMonth: return sameMonth(day, today);
    // Qt clamps the day when adding months: on 2024-03-31 this gives 2024-02-29, so February is
    // still the month matched.
    case ActivityPeriodFilter::lastMonth: return sameMonth(day, today.addMonths(-1));
  }
  // A value outside the enum admits every record.
  return true;
}

// Expects `query` already trimmed and lower-cased, as admits supplies it; each field is
// lower-cased here, so the substring match ignores case.
bool matchesQuery(const ActivityRecord& record, const QString& query) {
  const auto holds = [&](const QString& text) { return text.toLower().contains(query); };
  if (holds(record.title) || holds(record.description) || holds(label(record.category))) return true;
  if (record.driveLetter && holds(*record.driveLetter)) return true;
  for (const ActivityBreakdownItem& item : record.breakdown) {
    if (holds(item.categoryName)) return true;
  }
  return false;
}

}  // namespace

QString label(ActivityTypeFilter filter) {
  switch (filter) {
    case ActivityTypeFilter::all: return QStringLiteral("All Events");
    case ActivityTypeFilter::cleanups: return QStringLiteral("Cleanups");
    case ActivityTypeFilter::scans: return QStringLiteral("Scans");
  }
  // A value outside the enum gets an empty label.
  return {};
}

QString label(ActivityPeriodFilter filter) {
  switch (filter) {
    case ActivityPeriodFilter::allTime: return QStringLiteral("All Time");
    case ActivityPeriodFilter::today: return QStringLiteral("Today");
    case ActivityPeriodFilter::last7Days: return QStringLiteral("Last 7 Days");
    case ActivityPeriodFilter::thisMonth: return QStringLiteral("This Month");
    case ActivityPeriodFilter::lastMonth: return QStringLiteral("Last Month");
  }
  return {};
}

// Fields left unset in the patch keep their current values.
ActivityFilterState ActivityFilterState::copyWith(Patch patch) const {
  ActivityFilterState next = *this;
  if (patch.typeFilter) next.typeFilter = *patch.typeFilter;
  // clearCategory is checked first, so a patch carrying both a category and clearCategory ends
  // with no category.
  if (patch.clearCategory) {
    next.categoryFilter.reset();
  } else if (patch.categoryFilter) {
    next.categoryFilter = patch.categoryFilter;
  }
  if (patch.periodFilter) next.periodFilter = *patch.periodFilter;
  if (patch.searchQuery) next.searchQuery = std::move(*patch.searchQuery);
  return next;
}

// A query of only blanks trims to empty and so does not count as a filter.
bool ActivityFilterState::isFiltered() const {
  return typeFilter != ActivityTypeFilter::all || categoryFilter.has_value() ||
         periodFilter != ActivityPeriodFilter::allTime || !searchQuery.trimmed().isEmpty();
}

bool ActivityFilterState::admits(const ActivityRecord& record, const QDate& today) const {
  if (typeFilter == ActivityTypeFilter::cleanups && record.type != ActivityType::cleanup) return false;
  if (typeFilter == ActivityTypeFilter::scans && record.type != ActivityType::scan) return false;
  if (categoryFilter && record.category != *categoryFilter) return false;
  if (!inPeriod(periodFilter, localDate(record.timestamp), today)) return false;
  // The query is trimmed and lower-cased again for every record checked.
  const QString query = searchQuery.trimmed().toLower();
  return query.isEmpty() || matchesQuery(record, query);
}

ActivityViewState ActivityViewState::copyWith(Patch patch) const {
  ActivityViewState next = *this;
  if (patch.isLoading) next.isLoading = *patch.isLoading;
  if (patch.allRecords) next.allRecords = std::move(*patch.allRecords);
  if (patch.filter) next.filter = std::move(*patch.filter);
  if (patch.stats) next.stats = std::move(*patch.stats);
  return next;
}

ActivityHistory ActivityViewState::filteredRecords() const {
  // Today is read once, so every record is judged against the same date even across midnight.
  const QDate today = localDate(clock().now());
  ActivityHistory passed;
  for (const ActivityRecord& record : allRecords) {
    if (filter.admits(record, today)) passed.push_back(record);
  }
  return passed;
}

std::vector<ActivityDay> ActivityViewState::recordsByDay() const {
  std::vector<ActivityDay> days;
  // Iterating the temporary by reference lets each record be moved into its group instead of
  // copied.
  for (ActivityRecord& record : filteredRecords()) {
    const QDate day = localDate(record.timestamp);
    // The search is linear over the groups, so two records of one day join the same group even
    // when they are not adjacent; groups keep the order in which their days first appear.
    auto found = std::find_if(days.begin(), days.end(), [&](const ActivityDay& d) { return d.day == day; });
    if (found == days.end()) found = days.insert(days.end(), ActivityDay{day, {}});
    found->records.push_back(std::move(record));
  }
  return days;
}

QString formatDayHeader(const QDate& day, const QDate& today) {
  const QDateTime start = day.startOfDay();
  // The em dash separates the relative word from the date: "Today — March 5, 2024".
  if (day == today) return QStringLiteral("Today \u2014 ") + formatDate(start, "MMMM d, y");
  if (day == today.addDays(-1)) return QStringLiteral("Yesterday \u2014 ") + formatDate(start, "MMMM d, y");
  return formatDate(start, "EEEE, MMMM d, y");
}

ActivityNotifier::ActivityNotifier(ActivityService& service)
    : StateNotifier(ActivityViewState{.stats = service.calculateStats()}), service_(service) {
  load();
}

Future<void> ActivityNotifier::load() {
  // The token is taken before the await because the notifier may be disposed while initialize is
  // still pending.
  const LivenessToken alive = aliveToken();
  co_await service_.initialize();
  if (!alive.alive()) co_return;
  refresh();
  // The snapshot itself is not used: the records are read anew, with the statistics.
  recordsSubscription_ = service_.recordsStream().listen([this, alive](const ActivityHistory&) {
    if (alive.alive()) refresh();
  });
}

void ActivityNotifier::refresh() {
  // Records and statistics are replaced together, and loading ends on the first refresh.
  setState(state().copyWith({.isLoading = false, .allRecords = service_.records(), .stats = service_.calculateStats()}));
}

void ActivityNotifier::setFilter(ActivityFilterState filter) { setState(state().copyWith({.filter = std::move(filter)})); }

void ActivityNotifier::setTypeFilter(ActivityTypeFilter filter) {
  setFilter(state().filter.copyWith({.typeFilter = filter}));
}

void ActivityNotifier::setCategoryFilter(std::optional<ActivityCategory> category) {
  // No category sets clearCategory, because an empty categoryFilter alone would leave the current
  // one in place.
  setFilter(state().filter.copyWith({.categoryFilter = category, .clearCategory = !category.has_value()}));
}

void ActivityNotifier::setPeriodFilter(ActivityPeriodFilter filter) {
  setFilter(state().filter.copyWith({.periodFilter = filter}));
}

void ActivityNotifier::setSearchQuery(QString query) {
  setFilter(state().filter.copyWith({.searchQuery = std::move(query)}));
}

// A default filter state is all types, no category, all time and an empty query.
void ActivityNotifier::resetFilters() { setFilter(ActivityFilterState{}); }

Future<void> ActivityNotifier::clearAllHistory() {
  const LivenessToken alive = aliveToken();
  co_await service_.clearHistory();
  // The refresh runs only if the notifier still lives after the history is cleared.
  if (alive.alive()) refresh();
}

void ActivityNotifier::dispose() {
  // Cancelling before the base dispose keeps the stream callback from arriving afterwards.
  recordsSubscription_.cancel();
  StateNotifier::dispose();
}

// Every scope builds its notifier on the ActivityService singleton.
const Provider<ActivityNotifier> activityProvider{
    "activityProvider", [](ProviderScope&) { return std::make_shared<ActivityNotifier>(ActivityService::instance()); }};

}  // namespace volmera
