/*
 * Holds the search screen's state and the actions on it. This covers the filter presets with their
 * labels and bounds, and SearchState with its copyWith patching and its filtered, sorted view of
 * the hits. SearchNotifier runs searches through the native bridge, recycles hits through the
 * recycle service, and records each recycle as a cleanup activity. Every change goes through
 * setState(state().copyWith(...)), and the coroutines check a liveness token after each await
 * before touching state. A generation counter lets only the latest search store its hits.
 */
#include "app/features/search/search_provider.h"

#include <algorithm>
#include <unordered_set>

#include "app/core/errors/app_exception.h"
#include "app/core/utils/path_key.h"
#include "app/features/file_tools/recycle_selection.h"
#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"
#include "app/services/recycle_service.h"

namespace volmera {
namespace {

// Binary units: the presets' MB and GB are 1024-based.
constexpr int64_t kMiB = 1024 * 1024;
constexpr int64_t kGiB = 1024 * kMiB;

// The drive a path lies on ("c:"), or the whole key for a path without a drive letter.
std::string driveOf(const QString& path) {
  const std::string key = pathComparisonKey(path.toStdString());
  // For a key starting "c:" this gives "c:". Two paths without a drive letter count as one drive
  // only when their whole keys are equal.
  return key.size() >= 2 && key[1] == ':' ? key.substr(0, 2) : key;
}

// Sums the sizes of the hits whose paths are in the set; paths not among the hits add nothing.
int64_t sizeOf(const std::vector<DiskSearchResult>& results, const OrderedPathSet& paths) {
  int64_t bytes = 0;
  for (const DiskSearchResult& result : results) {
    if (paths.contains(result.path)) bytes += result.sizeBytes;
  }
  return bytes;
}

// Copies every hit whose path is not in the set, keeping their order.
std::vector<DiskSearchResult> without(const std::vector<DiskSearchResult>& results, const OrderedPathSet& paths) {
  std::vector<DiskSearchResult> kept;
  for (const DiskSearchResult& result : results) {
    if (!paths.contains(result.path)) kept.push_back(result);
  }
  return kept;
}

// Every search cleanup is filed as a manual recycle, with one breakdown entry of the given kind
// holding all its bytes and items.
CleanupActivity searchCleanup(QString title, QString description, QString kind, int64_t bytes, int64_t items) {
  CleanupActivity cleanup;
  cleanup.category = ActivityCategory::manualRecycle;
  cleanup.title = std::move(title);
  cleanup.description = std::move(description);
  cleanup.bytes = bytes;
  cleanup.items = items;
  cleanup.breakdown = {ActivityBreakdownItem{std::move(kind), bytes, items}};
  return cleanup;
}

}  // namespace

QString label(SearchSizePreset preset) {
  switch (preset) {
    case SearchSizePreset::any: return QStringLiteral("Any Size");
    case SearchSizePreset::small: return QStringLiteral("< 1 MB");
    case SearchSizePreset::medium: return QStringLiteral("1 MB \u2013 100 MB");
    case SearchSizePreset::large: return QStringLiteral("100 MB \u2013 1 GB");
    case SearchSizePreset::huge: return QStringLiteral("> 1 GB");
  }
  return {};
}

// Zero means no bound, so small has no lower bound and any and huge have no upper one. The bounds
// are inclusive in filteredResults, so a file of exactly 100 MiB passes both medium and large.
int64_t lowerBound(SearchSizePreset preset) {
  switch (preset) {
    case SearchSizePreset::medium: return kMiB;
    case SearchSizePreset::large: return 100 * kMiB;
    case SearchSizePreset::huge: return kGiB;
    default: return 0;
  }
}

int64_t upperBound(SearchSizePreset preset) {
  switch (preset) {
    case SearchSizePreset::small: return kMiB;
    case SearchSizePreset::medium: return 100 * kMiB;
    case SearchSizePreset::large: return kGiB;
    default: return 0;
  }
}

QString label(SearchDatePreset preset) {
  switch (preset) {
    case SearchDatePreset::any: return QStringLiteral("Any Time");
    case SearchDatePreset::today: return QStringLiteral("Today");
    case SearchDatePreset::past7Days: return QStringLiteral("Past 7 Days");
    case SearchDatePreset::past30Days: return QStringLiteral("Past 30 Days");
    case SearchDatePreset::thisYear: return QStringLiteral("This Year");
  }
  return {};
}

std::optional<QDateTime> threshold(SearchDatePreset preset, const QDateTime& now) {
  // Cut-offs are in local time. Today and this year start at midnight, while the past-N-day
  // presets count whole 24-hour spans back from now.
  const QDateTime local = now.toLocalTime();
  switch (preset) {
    case SearchDatePreset::any: return std::nullopt;
    case SearchDatePreset::today: return QDateTime(local.date(), QTime(0, 0));
    case SearchDatePreset::past7Days: return local.addSecs(-7 * 24 * 3600);
    case SearchDatePreset::past30Days: return local.addSecs(-30 * 24 * 3600);
    case SearchDatePreset::thisYear: return QDateTime(QDate(local.date().year(), 1, 1), QTime(0, 0));
  }
  return std::nullopt;
}

QString label(SearchSort sort) {
  switch (sort) {
    case SearchSort::nameAsc: return QStringLiteral("Name (A-Z)");
    case SearchSort::nameDesc: return QStringLiteral("Name (Z-A)");
    case SearchSort::sizeDesc: return QStringLiteral("Size (Largest first)");
    case SearchSort::sizeAsc: return QStringLiteral("Size (Smallest first)");
    case SearchSort::dateDesc: return QStringLiteral("Date (Newest first)");
    case SearchSort::dateAsc: return QStringLiteral("Date (Oldest first)");
    case SearchSort::typeAsc: return QStringLiteral("Type / Extension");
  }
  return {};
}

SearchState SearchState::copyWith(Patch patch) const {
  // Fields absent from the patch keep their values, except error, which is always replaced. Any
  // patch without an error therefore clears the previous one.
  SearchState next = *this;
  if (patch.isSearching) next.isSearching = *patch.isSearching;
  if (patch.hasSearched) next.hasSearched = *patch.hasSearched;
  if (patch.rootPath) next.rootPath = std::move(*patch.rootPath);
  if (patch.query) next.query = std::move(*patch.query);
  if (patch.extension) next.extension = std::move(*patch.extension);
  if (patch.selectedCategory) next.selectedCategory = *patch.selectedCategory;
  if (patch.sizePreset) next.sizePreset = *patch.sizePreset;
  if (patch.datePreset) next.datePreset = *patch.datePreset;
  if (patch.sortBy) next.sortBy = *patch.sortBy;
  if (patch.results) {
    // UI thread only, as the states are, so a plain counter does.
    static uint64_t lastResultsGeneration = 0;
    next.results = std::move(*patch.results);
    next.resultsGeneration = ++lastResultsGeneration;
  }
  if (patch.selectedPaths) next.selectedPaths = std::move(*patch.selectedPaths);
  if (patch.searchDurationMs) next.searchDurationMs = *patch.searchDurationMs;
  if (patch.isRecycling) next.isRecycling = *patch.isRecycling;
  next.error = std::move(patch.error);
  return next;
}

std::vector<DiskSearchResult> SearchState::filteredResults(const QDateTime& now) const {
  const int64_t least = lowerBound(sizePreset);
  const int64_t most = upperBound(sizePreset);
  const std::optional<QDateTime> since = threshold(datePreset, now);
  // The hits that pass, each with the lower-cased texts its order compares (made once per hit
  // rather than once per comparison, and only for an order by text); a hit is copied only once,
  // into its place in the answer.
  const bool byName = sortBy == SearchSort::nameAsc || sortBy == SearchSort::nameDesc || sortBy == SearchSort::typeAsc;
  const bool byType = sortBy == SearchSort::typeAsc;
  struct Keyed {
    QString name;
    QString extension;
    const DiskSearchResult* hit;
  };
  std::vector<Keyed> keyed;
  keyed.reserve(results.size());
  for (const DiskSearchResult& hit : results) {
    // A hit must match the category, lie within the size bounds and not be older than the cut-off.
    // A hit modified exactly at the cut-off passes.
    if (selectedCategory != SearchCategory::all && hit.detectedCategory() != selectedCategory) continue;
    if (least > 0 && hit.sizeBytes < least) continue;
    if (most > 0 && hit.sizeBytes > most) continue;
    if (since && hit.modifiedDateTime() < *since) continue;
    keyed.push_back({byName ? hit.name.toLower() : QString(), byType ? hit.extension.toLower() : QString(), &hit});
  }
  const auto order = [this](const Keyed& a, const Keyed& b) {
    switch (sortBy) {
      case SearchSort::nameAsc: return a.name < b.name;
      case SearchSort::nameDesc: return a.name > b.name;
      case SearchSort::sizeDesc: return a.hit->sizeBytes > b.hit->sizeBytes;
      case SearchSort::sizeAsc: return a.hit->sizeBytes < b.hit->sizeBytes;
      case SearchSort::dateDesc: return a.hit->modifiedTime > b.hit->modifiedTime;
      case SearchSort::dateAsc: return a.hit->modifiedTime < b.hit->modifiedTime;
      // Example: "B.png" comes before "a.txt" because "png" < "txt". Two hits with the same
      // extension fall back to their lower-cased names. Text compares by QString code units, not
      // by locale.
      case SearchSort::typeAsc: return a.extension != b.extension ? a.extension < b.extension : a.name < b.name;
    }
    return false;
  };
  // A stable sort keeps the hits' incoming order among equals, such as files of one size.
  std::stable_sort(keyed.begin(), keyed.end(), order);
  std::vector<DiskSearchResult> sorted;
  sorted.reserve(keyed.size());
  for (const Keyed& entry : keyed) sorted.push_back(*entry.hit);
  return sorted;
}

int64_t SearchState::totalFilteredSizeBytes(const QDateTime& now) const {
  int64_t bytes = 0;
  // Builds the whole filtered, sorted list just to sum it.
  for (const DiskSearchResult& hit : filteredResults(now)) bytes += hit.sizeBytes;
  return bytes;
}

// Sums over all results, not only the filtered ones, so a ticked hit hidden by a filter still
// counts.
int64_t SearchState::selectedSizeBytes() const { return sizeOf(results, selectedPaths); }

SearchNotifier::SearchNotifier(NativeBridgeService& bridge, const RecycleService& recycler,
                               ActivityService& activity)
    : StateNotifier(SearchState{}), bridge_(bridge), recycler_(recycler), activity_(activity) {}

Future<void> SearchNotifier::performSearch(QString query, QString extension, QString rootPath,
                                           std::optional<SearchCategory> category,
                                           std::optional<SearchSizePreset> sizePreset) {
  // An omitted category or size falls back to the one already in the state, and the state is then
  // set to the chosen values.
  const SearchCategory chosenCategory = category.value_or(state().selectedCategory);
  const SearchSizePreset chosenSize = sizePreset.value_or(state().sizePreset);
  // A typed extension always wins over the category's list.
  QString filter = extension.trimmed();
  // With no typed extension and a category other than all, the filter is the category's extensions
  // joined by commas.
  if (filter.isEmpty() && chosenCategory != SearchCategory::all) filter = extensions(chosenCategory).join(',');

  const LivenessToken alive = aliveToken();
  // The generation is taken before the first await. A later call raises it, so this call's answer
  // is dropped further down.
  const uint64_t generation = ++searchGeneration_;
  // The selection is cleared at the start, but the old results stay on show until the answer
  // comes.
  setState(state().copyWith({.isSearching = true,
                             .hasSearched = true,
                             .rootPath = rootPath,
                             .query = query,
                             .extension = extension,
                             .selectedCategory = chosenCategory,
                             .sizePreset = chosenSize,
                             .selectedPaths = OrderedPathSet{}}));

  const auto started = std::chrono::steady_clock::now();
  std::vector<DiskSearchResult> hits;
  std::exception_ptr failure;
  try {
    // The bridge gets the lower size bound, the result cap kMaxResults and the upper bound, in
    // that order.
    const auto replies = co_await bridge_.searchFiles(rootPath.toStdString(), query.toStdString(), filter.toStdString(),
                                                      lowerBound(chosenSize), kMaxResults, upperBound(chosenSize));
    std::unordered_set<std::string> seen;
    for (const auto& reply : replies) {
      DiskSearchResult hit = DiskSearchResult::fromMap(reply);
      // The hit keeps its path as sent; the key only recognises a second spelling of it.
      std::string key = pathComparisonKey(hit.path.toStdString());
      // A hit with an empty key is dropped. Of several hits with one key, only the first is kept.
      if (key.empty() || !seen.insert(std::move(key)).second) continue;
      hits.push_back(std::move(hit));
    }
  } catch (...) {
    failure = std::current_exception();
  }
  const int64_t elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count();
  // A newer search owns the hits now; this older answer must not replace them.
  if (!alive.alive() || generation != searchGeneration_) co_return;

  if (failure) {
    // Hits of another drive must not stay on show as if they were found on this one.
    std::optional<std::vector<DiskSearchResult>> kept;
    if (!listedRoot_ || driveOf(*listedRoot_) != driveOf(rootPath)) {
      kept = std::vector<DiskSearchResult>{};
      listedRoot_.reset();
    }
    setState(state().copyWith({.isSearching = false,
                               .results = std::move(kept),
                               .searchDurationMs = elapsedMs,
                               .error = QStringLiteral("Search failed: ") + QString::fromStdString(describeError(failure))}));
    co_return;
  }
  // Remembers the root whose hits are now on show, for the drive check after a later failure.
  listedRoot_ = rootPath;
  setState(state().copyWith({.isSearching = false, .results = std::move(hits), .searchDurationMs = elapsedMs}));
}

// These setters only patch the state and do not search again. Through copyWith, each one also
// clears error.
void SearchNotifier::setCategory(SearchCategory category) { setState(state().copyWith({.selectedCategory = category})); }

void SearchNotifier::setSizePreset(SearchSizePreset preset) { setState(state().copyWith({.sizePreset = preset})); }

void SearchNotifier::setDatePreset(SearchDatePreset preset) { setState(state().copyWith({.datePreset = preset})); }

void SearchNotifier::setSortBy(SearchSort sort) { setState(state().copyWith({.sortBy = sort})); }

void SearchNotifier::setRootPath(const QString& rootPath) { setState(state().copyWith({.rootPath = rootPath})); }

void SearchNotifier::toggleSelectPath(const QString& path) {
  // The setter works on a copy of the selection and stores the copy, leaving the old state
  // unchanged.
  OrderedPathSet selection = state().selectedPaths;
  selection.toggle(path);
  setState(state().copyWith({.selectedPaths = std::move(selection)}));
}

void SearchNotifier::selectAll() {
  OrderedPathSet selection;
  // Selects exactly the hits that pass the current filters, replacing any earlier selection,
  // including ticks on hidden hits.
  for (const DiskSearchResult& hit : state().filteredResults()) selection.insert(hit.path);
  setState(state().copyWith({.selectedPaths = std::move(selection)}));
}

void SearchNotifier::clearSelection() { setState(state().copyWith({.selectedPaths = OrderedPathSet{}})); }

Future<bool> SearchNotifier::deleteResult(QString path) {
  const LivenessToken alive = aliveToken();
  std::vector<QString> paths(1, path);
  const RecycleReport report = co_await recycleSelection(recycler_, std::move(paths));
  // A refused move leaves the hit where it is and records nothing.
  if (report.moved.empty()) co_return false;
  // The move happened but the notifier is gone, so this reports success without touching state.
  if (!alive.alive()) co_return true;

  const auto& results = state().results;
  // The activity record is read from the hit before it leaves the list. A path not among the hits
  // is still removed, but with no record.
  const auto found = std::find_if(results.begin(), results.end(), [&](const auto& hit) { return hit.path == path; });
  if (found != results.end()) {
    activity_.recordCleanup(searchCleanup(QStringLiteral("Recycled ") + found->name,
                                          QStringLiteral("Recycled search result item"),
                                          found->isDirectory ? QStringLiteral("Folder") : QStringLiteral("File"),
                                          found->sizeBytes, 1));
  }
  // Drops whatever the report lists as moved and unticks the path.
  const OrderedPathSet gone(report.moved);
  OrderedPathSet selection = state().selectedPaths;
  selection.erase(path);
  setState(state().copyWith({.results = without(results, gone), .selectedPaths = std::move(selection)}));
  co_return true;
}

Future<RecycleReport> SearchNotifier::deleteSelected() {
  // With an empty selection, or while a batch is already running, nothing happens and an empty
  // report is returned.
  if (state().selectedPaths.empty() || state().isRecycling) co_return RecycleReport{};
  const LivenessToken alive = aliveToken();
  setState(state().copyWith({.isRecycling = true}));
  // The hits' sizes are taken as each answer comes, before those hits leave the list.
  int64_t bytes = 0;
  // Named, not a temporary of the awaited call: g++ 12 destroys such temporaries twice.
  std::function<void(const std::vector<QString>&)> dropNow = [this, alive, &bytes](const std::vector<QString>& moved) {
    // Each batch of moved paths is summed and dropped from the list as it arrives, so the list
    // shrinks during the run. bytes is held by reference and lives in this coroutine frame until
    // the await ends.
    if (!alive.alive()) return;
    const OrderedPathSet gone(moved);
    bytes += sizeOf(state().results, gone);
    setState(state().copyWith({.results = without(state().results, gone)}));
  };
  // The selected paths are handed over in the selection's own order.
  RecycleReport report = co_await recycleSelection(recycler_, state().selectedPaths.inOrder(), std::move(dropNow));
  if (!alive.alive()) co_return report;
  // When nothing moved, only the recycling flag is reset and the selection stays as it was.
  if (report.moved.empty()) {
    setState(state().copyWith({.isRecycling = false}));
    co_return report;
  }

  const auto count = static_cast<int64_t>(report.moved.size());
  // Example: three moved hits give "Recycled 3 search items", with bytes as summed by dropNow.
  activity_.recordCleanup(searchCleanup(QStringLiteral("Recycled ") + QString::number(count) +
                                            QStringLiteral(" search items"),
                                        QStringLiteral("Batch recycled items from instant search"),
                                        QStringLiteral("Files"), bytes, count));
  // The whole selection is cleared, even when only some of its paths moved.
  setState(state().copyWith({.selectedPaths = OrderedPathSet{}, .isRecycling = false}));
  co_return report;
}

Future<void> SearchNotifier::cancelSearch() {
  // Only a running search can be cancelled; otherwise this returns at once.
  if (!state().isSearching) co_return;
  const LivenessToken alive = aliveToken();
  try {
    co_await bridge_.cancelSearch();  // the bridge logs a refused cancel and returns
  } catch (...) {
    // No channel at all: the search cannot be reached either, so it counts as stopped.
  }
  if (alive.alive()) setState(state().copyWith({.isSearching = false}));
}

Future<std::optional<QString>> SearchNotifier::pickCustomFolder() {
  const LivenessToken alive = aliveToken();
  const std::optional<std::string> chosen = co_await bridge_.pickFolder();
  // A cancelled or empty pick returns none and leaves the root as it was.
  if (!chosen || chosen->empty()) co_return std::nullopt;
  const QString folder = QString::fromStdString(*chosen);
  // The folder is returned even when the notifier is gone, but stored only while it lives.
  if (alive.alive()) setState(state().copyWith({.rootPath = folder}));
  co_return folder;
}

// Builds the notifier on the service singletons.
const Provider<SearchNotifier> searchProvider{"searchProvider", [](ProviderScope&) {
  return std::make_shared<SearchNotifier>(NativeBridgeService::instance(), RecycleService::instance(),
                                          ActivityService::instance());
}};

void SearchQueryDebounce::restart() {
  // Each call stores a new one-shot in timer_, replacing the handle of any earlier one; the
  // one-shot calls fire_ after kDelay.
  timer_ = scheduler().oneShot(kDelay, [this] { fire_(); });
}

bool queryStartsSearch(const QString& queryText, bool hasSearched) {
  // Before the first search, a query needs at least two characters after trimming. Once a search
  // has run, any query starts one, even an empty one. Example: " a " does not start a first
  // search, but "ab" does.
  return hasSearched || queryText.trimmed().size() >= 2;
}

}  // namespace volmera
