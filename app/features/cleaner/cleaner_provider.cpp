/*
 * Holds the cleaner's state and drives it through the native bridge. Construction starts a scan,
 * toggles change which categories are ticked, and a cleanup deletes the chosen ones, records the
 * result in the activity log and measures again. Only categories whose group appears in
 * `kCleanerGroups` count toward the totals, can be toggled or can be deleted. Each asynchronous
 * step takes a liveness token before its first await and drops its result if the notifier has gone
 * in the meantime. Ticks survive re-measuring by matching category ids.
 */
#include "app/features/cleaner/cleaner_provider.h"

#include <algorithm>
#include <exception>

#include "app/core/errors/app_exception.h"
#include "app/core/extensions/file_size_extension.h"
#include "app/features/drives/drives_provider.h"
#include "app/services/activity_service.h"
#include "app/services/cleanup_breakdown.h"
#include "app/services/native_bridge_service.h"

namespace volmera {
namespace {

QString describe(const std::exception& error) { return QString::fromStdString(error.what()); }

bool counts(const CleanupCategoryItem& category) { return isShownGroup(category.group); }

// A category is deleted only if it is shown, ticked and has bytes, so a ticked empty one is
// skipped.
bool chosen(const CleanupCategoryItem& category) {
  return counts(category) && category.isSelected && category.totalBytes > 0;
}

// The measured categories with the ticks of those already known by id; one that is new keeps the
// tick it came with.
std::vector<CleanupCategoryItem> keepingChoices(std::vector<CleanupCategoryItem> measured,
                                                const std::vector<CleanupCategoryItem>& known) {
  for (CleanupCategoryItem& category : measured) {
    const auto before = std::find_if(known.begin(), known.end(),
                                     [&](const CleanupCategoryItem& seen) { return seen.id == category.id; });
    // Hidden categories are not matched, so they keep the unticked state that `measure` gave them.
    if (before != known.end() && counts(category)) category = category.copyWith(before->isSelected);
  }
  return measured;
}

}  // namespace

// Compares `group` against each entry of `kCleanerGroups` in turn. A group that matches none of
// them is not shown.
bool isShownGroup(const QString& group) {
  return std::any_of(kCleanerGroups.begin(), kCleanerGroups.end(),
                     [&](const CleanerGroup& shown) { return group == QLatin1String(shown.group); });
}

// The scanning and cleaning flags and the category list carry over unless patched. `lastResult`
// and `error`, however, take only what the patch holds, so any update without them clears a
// previous result or error, a toggle for example.
CleanerState CleanerState::copyWith(Patch patch) const {
  CleanerState next;
  next.isScanning = patch.isScanning.value_or(isScanning);
  next.isCleaning = patch.isCleaning.value_or(isCleaning);
  next.categories = patch.categories ? std::move(*patch.categories) : categories;
  next.lastResult = std::move(patch.lastResult);
  next.error = std::move(patch.error);
  return next;
}

// Totals skip hidden groups. With shown A at 100 bytes ticked, shown B at 50 unticked and hidden C
// at 30, the total is 150 and the selected amount 100.
int64_t CleanerState::totalCleanableBytes() const {
  int64_t total = 0;
  for (const CleanupCategoryItem& category : categories) {
    if (counts(category)) total += category.totalBytes;
  }
  return total;
}

int64_t CleanerState::selectedCleanableBytes() const {
  int64_t total = 0;
  for (const CleanupCategoryItem& category : categories) {
    if (counts(category) && category.isSelected) total += category.totalBytes;
  }
  return total;
}

int64_t CleanerState::selectedItemCount() const {
  int64_t total = 0;
  for (const CleanupCategoryItem& category : categories) {
    if (counts(category) && category.isSelected) total += category.itemCount;
  }
  return total;
}

// Scanning takes precedence, then the clean message when no shown category has bytes. Otherwise it
// reports the ticked size and item count, even when nothing is ticked.
QString cleanerSubtitle(const CleanerState& state) {
  if (state.isScanning) return QStringLiteral("Analyzing system temp, caches, and browser storage...");
  if (state.totalCleanableBytes() <= 0) return QStringLiteral("Your system is clean and optimized!");
  return toReadableFileSize(state.selectedCleanableBytes()) +
         QStringLiteral(" ready to clean (%1 items)").arg(state.selectedItemCount());
}

QString cleanerResultText(const CleanupSummaryResult& result) {
  return QStringLiteral("Freed ") + toReadableFileSize(result.bytesCleaned) +
         QStringLiteral(" (%1 files)").arg(result.itemsDeleted);
}

CleanerNotifier::CleanerNotifier(NativeBridgeService& bridge, ActivityService& activity, ProviderScope& scope)
    : StateNotifier(CleanerState{}), bridge_(bridge), activity_(activity), scope_(scope) {
  scan();
}

Future<std::vector<CleanupCategoryItem>> CleanerNotifier::measure() {
  const NativeBridgeService::MapList maps = co_await bridge_.scanCleanableCategories();
  std::vector<CleanupCategoryItem> categories;
  for (const engine::EncodableMap& map : maps) {
    CleanupCategoryItem category = CleanupCategoryItem::fromMap(map);
    // A category the screen does not show is never chosen for deletion.
    if (!isShownGroup(category.group)) category.isSelected = false;
    categories.push_back(std::move(category));
  }
  co_return categories;
}

Future<void> CleanerNotifier::scan() {
  const LivenessToken alive = aliveToken();
  // Setting the flag through `copyWith` also clears any previous error and result.
  setState(state().copyWith({.isScanning = true}));
  std::optional<QString> failure;
  std::vector<CleanupCategoryItem> categories;
  try {
    categories = co_await measure();
  } catch (const std::exception& error) {
    failure = QStringLiteral("Failed to analyze cleanup items: ") + describe(error);
  }
  if (!alive.alive()) co_return;
  // After a failure the old categories stay, and the scanning flag is reset along with the error
  // being set.
  if (failure) {
    setState(state().copyWith({.isScanning = false, .error = failure}));
  } else {
    setState(state().copyWith(
        {.isScanning = false, .categories = keepingChoices(std::move(categories), state().categories)}));
  }
}

void CleanerNotifier::toggleCategory(const QString& id) {
  std::vector<CleanupCategoryItem> categories = state().categories;
  for (CleanupCategoryItem& category : categories) {
    if (category.id == id && counts(category)) category = category.copyWith(!category.isSelected);
  }
  setState(state().copyWith({.categories = std::move(categories)}));
}

Future<void> CleanerNotifier::performCleanup() {
  std::vector<CleanupCategoryItem> cleaned;
  std::copy_if(state().categories.begin(), state().categories.end(), std::back_inserter(cleaned), chosen);
  // With nothing chosen it returns before touching the state, so no flag is set.
  if (cleaned.empty()) co_return;

  const LivenessToken alive = aliveToken();
  setState(state().copyWith({.isCleaning = true}));
  std::vector<std::string> ids;
  for (const CleanupCategoryItem& category : cleaned) ids.push_back(category.id.toStdString());

  std::optional<QString> failure;
  CleanupSummaryResult result;
  std::vector<CleanupCategoryItem> remeasured;
  try {
    Future<engine::EncodableMap> cleaning = bridge_.performCategoryCleanup(std::move(ids));
    result = CleanupSummaryResult::fromMap(co_await cleaning);
    // The activity log gets an entry only when something was freed. If recording or re-measuring
    // fails, it ends in the same error state, and the cleanup result is not kept.
    if (result.bytesCleaned > 0 || result.itemsDeleted > 0) {
      const std::vector<ActivityBreakdownItem> breakdown = cleanupBreakdown(result, cleaned);
      CleanupActivity cleanup{
          .category = ActivityCategory::systemCleaner,
          .title = QStringLiteral("System & Junk Cleanup"),
          .description = QStringLiteral("Cleaned ") + breakdownNames(breakdown),
          .bytes = result.bytesCleaned,
          .items = result.itemsDeleted,
          .breakdown = breakdown,
      };
      co_await activity_.recordCleanup(std::move(cleanup));
    }
    remeasured = co_await measure();
  } catch (const std::exception& error) {
    failure = QStringLiteral("Cleanup encountered an error: ") + describe(error);
  }
  if (!alive.alive()) co_return;
  if (failure) {
    setState(state().copyWith({.isCleaning = false, .error = failure}));
    co_return;
  }
  // Ticks carry over to the fresh measurement. The drives are refreshed only on this success path.
  setState(state().copyWith(
      {.isCleaning = false, .categories = keepingChoices(std::move(remeasured), state().categories), .lastResult = result}));
  // The drives' free space has changed.
  scope_.invalidate(drivesProvider);
}

// Creating the notifier starts a scan, because the constructor calls `scan`.
const Provider<CleanerNotifier> cleanerProvider{
    "cleanerProvider", [](ProviderScope& scope) {
      return std::make_shared<CleanerNotifier>(NativeBridgeService::instance(), ActivityService::instance(), scope);
    }};

}  // namespace volmera
