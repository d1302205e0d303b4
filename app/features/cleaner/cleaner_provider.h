// The junk cleaner: `CleanerNotifier` measures the junk categories of the system drive, keeps
// the user's choice of them, deletes the chosen ones through the host, records what was freed
// and measures again. `cleanerProvider` keeps one controller for the whole run, so the list
// survives navigation.
//
// Only categories of the groups the screen shows (kCleanerGroups) are ever selected or sent:
// the host may list others, and nothing the user cannot see is deleted. Every measurement keeps
// the tick the user left on each category (by its id); a category seen for the first time is
// ticked.
//
// UI thread only.
#pragma once

#include <array>
#include <optional>
#include <vector>

#include <QString>

#include "app/core/logging/logger.h"
#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/state_notifier.h"
#include "app/models/cleanup_category_item.h"

namespace volmera {

class ActivityService;
class NativeBridgeService;

// The groups the cleaner screen shows, in its order, each with its section heading.
struct CleanerGroup {
  const char* group;
  const char* heading;
};
inline constexpr std::array<CleanerGroup, 4> kCleanerGroups = {{
    {"System", "System Temporary & Diagnostics"},
    {"Browsers", "Web Browser Caches"},
    {"Apps", "Application & Media Caches"},
    {"RecycleBin", "Recycle Bin"},
}};
bool isShownGroup(const QString& group);

struct CleanerState {
  bool isScanning = false;
  bool isCleaning = false;
  std::vector<CleanupCategoryItem> categories{};  // in the host's order
  std::optional<CleanupSummaryResult> lastResult{};  // the last finished cleanup
  std::optional<QString> error{};

  struct Patch {
    std::optional<bool> isScanning{};
    std::optional<bool> isCleaning{};
    std::optional<std::vector<CleanupCategoryItem>> categories{};
    std::optional<CleanupSummaryResult> lastResult{};
    std::optional<QString> error{};
  };
  // isScanning, isCleaning and categories keep their values when not given; lastResult and
  // error become none, so every change clears the result banner and the error.
  CleanerState copyWith(Patch patch) const;

  // Over the categories the screen shows.
  int64_t totalCleanableBytes() const;
  int64_t selectedCleanableBytes() const;
  int64_t selectedItemCount() const;
};

// The header's line: "Analyzing system temp, caches, and browser storage...", "Your system is
// clean and optimized!" or "1.5 GB ready to clean (120 items)".
QString cleanerSubtitle(const CleanerState& state);
// The result banner: "Freed 1.5 GB (120 files)".
QString cleanerResultText(const CleanupSummaryResult& result);

class CleanerNotifier : public StateNotifier<CleanerState> {
 public:
  // Starts measuring at once. `scope` is where the drive list lives, reloaded after a cleanup.
  CleanerNotifier(NativeBridgeService& bridge, ActivityService& activity, ProviderScope& scope);

  // Measures the categories again, each keeping its tick. Never fails: a failure sets `error`.
  Future<void> scan();
  // Flips the selection of the categories with this id.
  void toggleCategory(const QString& id);
  // Deletes the chosen categories (selected, above 0 bytes, shown), records what was freed,
  // measures again (the ticks as the user has left them meanwhile) and reloads the drive list.
  // Never fails: a failure sets `error`.
  Future<void> performCleanup();

 private:
  Future<std::vector<CleanupCategoryItem>> measure();

  NativeBridgeService& bridge_;
  ActivityService& activity_;
  ProviderScope& scope_;
  Logger log_{"CleanerNotifier"};
};

extern const Provider<CleanerNotifier> cleanerProvider;

}  // namespace volmera
