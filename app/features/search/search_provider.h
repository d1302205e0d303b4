// The file search: `SearchNotifier` runs the native file search, keeps its de-duplicated hits,
// filters and sorts them on this side by category, size window, date and order, keeps a
// selection, and moves hits to the Recycle Bin, recording what moved. `searchProvider` keeps one
// controller for the run. `SearchQueryDebounce` holds back a search while the user types.
//
// UI thread only.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QString>

#include "app/core/state/clock.h"
#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/state/state_notifier.h"
#include "app/features/file_tools/ordered_path_set.h"
#include "app/features/file_tools/recycle_selection.h"
#include "app/models/disk_search_result.h"

namespace volmera {

class ActivityService;
class NativeBridgeService;
class RecycleService;

// A size window; a bound of 0 is no bound, both bounds are inclusive.
enum class SearchSizePreset { any, small, medium, large, huge };
inline constexpr std::array<SearchSizePreset, 5> kSearchSizePresets = {
    SearchSizePreset::any, SearchSizePreset::small, SearchSizePreset::medium, SearchSizePreset::large,
    SearchSizePreset::huge};
QString label(SearchSizePreset preset);
int64_t lowerBound(SearchSizePreset preset);
int64_t upperBound(SearchSizePreset preset);

enum class SearchDatePreset { any, today, past7Days, past30Days, thisYear };
inline constexpr std::array<SearchDatePreset, 5> kSearchDatePresets = {
    SearchDatePreset::any, SearchDatePreset::today, SearchDatePreset::past7Days, SearchDatePreset::past30Days,
    SearchDatePreset::thisYear};
QString label(SearchDatePreset preset);
// The earliest modification time that passes, seen from `now`; none for any.
std::optional<QDateTime> threshold(SearchDatePreset preset, const QDateTime& now);

enum class SearchSort { nameAsc, nameDesc, sizeDesc, sizeAsc, dateDesc, dateAsc, typeAsc };
inline constexpr std::array<SearchSort, 7> kSearchSorts = {SearchSort::nameAsc,  SearchSort::nameDesc,
                                                            SearchSort::sizeDesc, SearchSort::sizeAsc,
                                                            SearchSort::dateDesc, SearchSort::dateAsc,
                                                            SearchSort::typeAsc};
QString label(SearchSort sort);

struct SearchState {
  bool isSearching = false;
  bool hasSearched = false;
  QString rootPath = QStringLiteral("C:\\");
  QString query{};
  QString extension{};
  SearchCategory selectedCategory = SearchCategory::all;
  SearchSizePreset sizePreset = SearchSizePreset::any;
  SearchDatePreset datePreset = SearchDatePreset::any;
  SearchSort sortBy = SearchSort::nameAsc;
  std::vector<DiskSearchResult> results{};  // the last completed search's hits, in reply order
  // Another number whenever `results` is given anew, so a view can tell its hits are the same.
  uint64_t resultsGeneration = 0;
  OrderedPathSet selectedPaths{};
  int64_t searchDurationMs = 0;
  std::optional<QString> error{};
  bool isRecycling = false;  // a recycle of the selection is running

  struct Patch {
    std::optional<bool> isSearching{};
    std::optional<bool> hasSearched{};
    std::optional<QString> rootPath{};
    std::optional<QString> query{};
    std::optional<QString> extension{};
    std::optional<SearchCategory> selectedCategory{};
    std::optional<SearchSizePreset> sizePreset{};
    std::optional<SearchDatePreset> datePreset{};
    std::optional<SearchSort> sortBy{};
    std::optional<std::vector<DiskSearchResult>> results{};
    std::optional<OrderedPathSet> selectedPaths{};
    std::optional<int64_t> searchDurationMs{};
    std::optional<QString> error{};
    std::optional<bool> isRecycling{};
  };
  // Fields not given keep their values, except `error`, which is cleared.
  SearchState copyWith(Patch patch) const;

  // The hits that pass the filters, in the chosen order; dates are judged from `now`.
  std::vector<DiskSearchResult> filteredResults(const QDateTime& now = clock().now()) const;
  int64_t totalFilteredSizeBytes(const QDateTime& now = clock().now()) const;
  // Over every selected hit, also those the filters hide.
  int64_t selectedSizeBytes() const;
};

class SearchNotifier : public StateNotifier<SearchState> {
 public:
  static constexpr int64_t kMaxResults = 1000;

  SearchNotifier(NativeBridgeService& bridge, const RecycleService& recycler, ActivityService& activity);

  // Runs one search; the category and size preset default to the current ones. Never fails: a
  // failure ends in `error`. Only the newest search's answer replaces the hits.
  Future<void> performSearch(QString query, QString extension, QString rootPath,
                             std::optional<SearchCategory> category = std::nullopt,
                             std::optional<SearchSizePreset> sizePreset = std::nullopt);
  void setCategory(SearchCategory category);
  void setSizePreset(SearchSizePreset preset);
  void setDatePreset(SearchDatePreset preset);
  void setSortBy(SearchSort sort);
  void setRootPath(const QString& rootPath);
  void toggleSelectPath(const QString& path);
  void selectAll();
  void clearSelection();
  // Each moves what it can to the Recycle Bin; only hits that moved leave the list. Never fail.
  // True when the hit moved.
  Future<bool> deleteResult(QString path);
  // What moved and what stayed; empty when nothing was selected or a recycle of the selection
  // is still running. The hits leave the list as each answer comes.
  Future<RecycleReport> deleteSelected();
  Future<void> cancelSearch();
  // The chosen folder, now the root; none when the picker gave nothing.
  Future<std::optional<QString>> pickCustomFolder();

 private:
  NativeBridgeService& bridge_;
  const RecycleService& recycler_;
  ActivityService& activity_;
  uint64_t searchGeneration_ = 0;
  // The root the listed hits were found under (none before a search succeeded).
  std::optional<QString> listedRoot_;
};

extern const Provider<SearchNotifier> searchProvider;

// Holds back a search while the query is typed: every change restarts a 350 ms wait, after
// which `fire` runs once. The owner (the search screen) drops it when it goes.
class SearchQueryDebounce {
 public:
  static constexpr std::chrono::milliseconds kDelay{350};

  explicit SearchQueryDebounce(std::function<void()> fire) : fire_(std::move(fire)) {}
  void restart();
  void cancel() { timer_.cancel(); }
  bool pending() const { return timer_.active(); }

 private:
  std::function<void()> fire_;
  TimerHandle timer_;
};

// Whether a settled query starts a search: once any search ran, every change does; before that
// only a query of at least 2 characters (blanks around it not counted).
bool queryStartsSearch(const QString& queryText, bool hasSearched);

}  // namespace volmera
