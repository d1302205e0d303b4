/*
 * Holds the duplicate finder's state and the controller that changes it. `DuplicatesState` is a
 * value snapshot that every change replaces through `copyWith`. Its figures (paths, count, bytes)
 * all walk `sendsCopy` through `forEachCopyToRecycle`, so the list's badges, the delete button and
 * the removal agree on which copies go. `DuplicatesNotifier` scans through the native bridge,
 * re-marks copies by hand or by rule, and removes through `recycleSelection`, shrinking the sets
 * through `dropMoved` as copies move. A generation counter and a liveness token make late scan
 * answers change nothing.
 */
#include "app/features/duplicates/duplicates_provider.h"

#include <algorithm>

#include "app/core/errors/app_exception.h"
#include "app/features/file_tools/ordered_path_set.h"
#include "app/features/file_tools/recycle_selection.h"
#include "app/features/file_tools/user_folders.h"
#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"
#include "app/services/recycle_service.h"

namespace volmera {
namespace {

QString errorText(const std::exception_ptr& error) { return QString::fromStdString(describeError(error)); }

// Calls `visit(group, item)` for every copy a removal sends.
template <typename Visit>
void forEachCopyToRecycle(const std::vector<DuplicateGroup>& groups, Visit visit) {
  // Sets are walked in order and copies in set order, so the paths handed to a removal keep the
  // order shown on screen.
  for (const DuplicateGroup& group : groups) {
    for (size_t i = 0; i < group.items.size(); ++i) {
      if (DuplicatesState::sendsCopy(group, i)) visit(group, group.items[i]);
    }
  }
}

}  // namespace

QString defaultDuplicatesFolder() { return presentedPath("/home"); }

DuplicatesState DuplicatesState::copyWith(Patch patch) const {
  DuplicatesState next;
  next.isScanning = patch.isScanning.value_or(isScanning);
  next.isCleaning = patch.isCleaning.value_or(isCleaning);
  next.currentPath = patch.currentPath ? std::move(*patch.currentPath) : currentPath;
  // Copied only when kept: tens of thousands of copies are not copied twice.
  next.groups = patch.groups ? std::move(*patch.groups) : groups;
  // Taken straight from the patch, so any later change, even a toggle, clears a shown error or
  // status.
  next.error = std::move(patch.error);
  next.statusMessage = std::move(patch.statusMessage);
  return next;
}

bool DuplicatesState::sendsCopy(const DuplicateGroup& group, size_t index) {
  if (index >= group.items.size() || !group.items[index].isSelected) return false;
  if (index > 0) return true;
  // Only the first copy is ever held back. With three copies all marked, index 0 finds no unmarked
  // copy after it and stays, while 1 and 2 are sent. With copies 0 and 1 marked and 2 not, all
  // marked ones go. A set of one marked copy keeps it, because the range after it is empty.
  return std::any_of(group.items.begin() + 1, group.items.end(), [](const DuplicateItem& item) { return !item.isSelected; });
}

std::vector<QString> DuplicatesState::pathsToRecycle() const {
  std::vector<QString> paths;
  forEachCopyToRecycle(groups, [&](const DuplicateGroup&, const DuplicateItem& item) { paths.push_back(item.path); });
  return paths;
}

int64_t DuplicatesState::selectedFilesCount() const {
  int64_t count = 0;
  forEachCopyToRecycle(groups, [&](const DuplicateGroup&, const DuplicateItem&) { ++count; });
  return count;
}

int64_t DuplicatesState::selectedWastedBytes() const {
  int64_t bytes = 0;
  // Every copy in a set has the set's size, so two sent copies of a 5 MB set add 10 MB.
  forEachCopyToRecycle(groups, [&](const DuplicateGroup& group, const DuplicateItem&) { bytes += group.fileSize; });
  return bytes;
}

int64_t DuplicatesState::totalWastedBytes() const {
  int64_t bytes = 0;
  // Sums the stored figure of each set, not the marks; `dropMoved` keeps that figure current after
  // a removal.
  for (const DuplicateGroup& group : groups) bytes += group.wastedBytes;
  return bytes;
}

DuplicatesNotifier::DuplicatesNotifier(NativeBridgeService& bridge, const RecycleService& recycler,
                                       ActivityService& activity)
    : StateNotifier(DuplicatesState{}), bridge_(bridge), recycler_(recycler), activity_(activity) {}

Future<void> DuplicatesNotifier::scanFolder(QString path) {
  const LivenessToken alive = aliveToken();
  // The value taken here is compared again once the bridge answers, so an older scan's answer is
  // dropped.
  const uint64_t generation = ++searchGeneration_;
  // The old sets stay while the scan runs; the screen shows its loading view from `isScanning`.
  setState(state().copyWith({.isScanning = true, .currentPath = path}));

  std::vector<DuplicateGroup> groups;
  std::exception_ptr failure;
  try {
    const auto replies = co_await bridge_.findDuplicates(path.toStdString());
    // A reply that `fromMap` rejects is caught below like a bridge failure, so a scan never yields
    // part of its sets.
    for (const auto& reply : replies) groups.push_back(DuplicateGroup::fromMap(reply));
  } catch (...) {
    failure = std::current_exception();
  }
  // A stale answer leaves everything as the newer scan set it, including its `isScanning`.
  if (!alive.alive() || generation != searchGeneration_) co_return;
  if (failure) {
    setState(state().copyWith(
        {.isScanning = false, .error = QStringLiteral("Duplicate scan failed: ") + errorText(failure)}));
    co_return;
  }
  setState(state().copyWith({.isScanning = false, .groups = std::move(groups)}));
}

// Flips each copy with this path in every set with this hash. An unknown hash or path changes no
// mark but still publishes a new state.
void DuplicatesNotifier::toggleItem(const QString& hash, const QString& path) {
  std::vector<DuplicateGroup> groups = state().groups;
  for (DuplicateGroup& group : groups) {
    if (group.hash != hash) continue;
    for (DuplicateItem& item : group.items) {
      if (item.path == path) item = item.copyWith(!item.isSelected);
    }
  }
  setState(state().copyWith({.groups = std::move(groups)}));
}

void DuplicatesNotifier::applyAutoSelect(const QString& mode) {
  std::vector<DuplicateGroup> groups = state().groups;
  for (DuplicateGroup& group : groups) {
    if (group.items.empty()) continue;
    // Only the ranked copy is sorted; the set keeps its order, which the first-copy rule in
    // `sendsCopy` depends on.
    std::vector<DuplicateItem> ranked = group.items;
    // Stable, so among equal candidates the earliest copy of the set is kept.
    if (mode == QLatin1String("keep_newest")) {
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const auto& a, const auto& b) { return a.modifiedTime > b.modifiedTime; });
    } else if (mode == QLatin1String("keep_oldest")) {
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const auto& a, const auto& b) { return a.modifiedTime < b.modifiedTime; });
    } else if (mode == QLatin1String("keep_shortest")) {
      std::stable_sort(ranked.begin(), ranked.end(),
                       [](const auto& a, const auto& b) { return a.path.size() < b.path.size(); });
    }
    // The keeper is named by path. With times 100, 300 and 200 under "keep_newest", the copy at
    // 300 is kept and the other two are marked. An unknown mode sorts nothing and keeps the first
    // copy.
    const QString keeper = ranked.front().path;
    for (DuplicateItem& item : group.items) item = item.copyWith(item.path != keeper);
  }
  setState(state().copyWith({.groups = std::move(groups)}));
}

// Drops the copies in `moved` from the sets as they are now (marks changed meanwhile stay) and
// a set left with one copy; a kept set wastes all but one of its copies. Answers the bytes
// that the dropped copies took.
int64_t DuplicatesNotifier::dropMoved(const OrderedPathSet& moved) {
  int64_t freed = 0;
  std::vector<DuplicateGroup> groups;
  for (const DuplicateGroup& group : state().groups) {
    std::vector<DuplicateItem> kept;
    for (const DuplicateItem& item : group.items) {
      if (moved.contains(item.path)) {
        freed += group.fileSize;
      } else {
        kept.push_back(item);
      }
    }
    // A set with fewer than two copies left is no longer a duplicate set and leaves the list,
    // though only its moved copies count as freed.
    if (kept.size() < 2) continue;
    DuplicateGroup left = group.copyWith(std::move(kept));
    if (left.items.size() != group.items.size()) {
      // Four copies of 5 MB with one moved leaves three, wasting 10 MB.
      left.wastedBytes = static_cast<int64_t>(left.items.size() - 1) * left.fileSize;
    }
    groups.push_back(std::move(left));
  }
  // `isCleaning` stays set, since further answers of the same removal may still arrive.
  setState(state().copyWith({.isCleaning = true, .groups = std::move(groups)}));
  return freed;
}

Future<void> DuplicatesNotifier::deleteSelected() {
  std::vector<QString> paths = state().pathsToRecycle();
  // A second removal while one runs, or one with nothing to send, returns at once.
  if (paths.empty() || state().isCleaning) co_return;
  const LivenessToken alive = aliveToken();
  setState(state().copyWith({.isCleaning = true}));

  // Only the copies that really moved leave their sets and count as freed, as each answer comes.
  int64_t freed = 0;
  // Named, not a temporary of the awaited call: g++ 12 destroys such temporaries twice.
  std::function<void(const std::vector<QString>&)> dropNow = [this, alive, &freed](const std::vector<QString>& moved) {
    // An answer arriving after the controller is gone changes no state and frees nothing.
    if (alive.alive()) freed += dropMoved(OrderedPathSet(moved));
  };
  const RecycleReport report = co_await recycleSelection(recycler_, std::move(paths), std::move(dropNow));
  if (!alive.alive()) co_return;
  // With no answer at all, the sets are left as they were and only the first failure is reported.
  if (report.nothingAnswered()) {
    setState(state().copyWith(
        {.isCleaning = false, .error = QStringLiteral("Failed to delete duplicates: ") + errorText(report.firstFailure)}));
    co_return;
  }

  const auto count = static_cast<int64_t>(report.moved.size());
  // A removal that moved nothing records no activity.
  if (freed >= 1 || count > 0) {
    CleanupActivity cleanup;
    cleanup.category = ActivityCategory::duplicates;
    cleanup.title = QStringLiteral("Duplicate Files Cleanup");
    cleanup.description = QStringLiteral("Removed ") + QString::number(count) + QStringLiteral(" duplicate redundant files");
    cleanup.bytes = freed;
    cleanup.items = count;
    cleanup.breakdown = {ActivityBreakdownItem{QStringLiteral("Duplicate Copies"), freed, count}};
    activity_.recordCleanup(std::move(cleanup));
  }
  setState(state().copyWith(
      {.isCleaning = false,
       .statusMessage = QStringLiteral("Moved ") + QString::number(count) + QStringLiteral(" duplicate files to Recycle Bin.")}));
}

// One controller, built on the app's shared services, so the sets and marks outlive the screen.
const Provider<DuplicatesNotifier> duplicatesProvider{"duplicatesProvider", [](ProviderScope&) {
  return std::make_shared<DuplicatesNotifier>(NativeBridgeService::instance(), RecycleService::instance(),
                                              ActivityService::instance());
}};

}  // namespace volmera
