// The computer's drives, shared by every feature: `drivesProvider` loads them in display order
// (fixed, removable, network, then the rest; by letter within each) and reloads on demand;
// `selectedDriveProvider` holds the drive the user works on, picking a default once when the
// first list arrives and otherwise changed only by the user.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "app/core/logging/logger.h"
#include "app/core/state/async_value.h"
#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/state_notifier.h"
#include "app/core/state/subscription.h"
#include "app/models/drive_info.h"

namespace volmera {

class NativeBridgeService;

using DriveList = std::vector<DriveInfo>;

class DrivesNotifier : public StateNotifier<AsyncValue<DriveList>> {
 public:
  // Starts the first load at once.
  explicit DrivesNotifier(NativeBridgeService& bridge);

  // Publishes loading (carrying the last loaded list, if any), then the new list or the error.
  // Never fails.
  Future<void> refresh();

  // The list of the last load that succeeded: kept while a reload runs and after one fails.
  const std::optional<DriveList>& lastLoaded() const { return lastLoaded_; }

  // Sorts drives into display order (stable, so equal drives keep their reply order).
  static DriveList inDisplayOrder(DriveList drives);

 private:
  Future<void> build();
  Future<DriveList> _loadDrives();
  void publish(AsyncValue<DriveList> value);

  NativeBridgeService& bridge_;
  std::optional<DriveList> lastLoaded_;
  uint64_t loadGeneration_ = 0;  // bumped by every load, so an older one's late answer is dropped
  Logger log_{"DrivesNotifier"};
};

// The selected drive, or none. Screens set it with setState.
class SelectedDriveNotifier : public StateNotifier<std::optional<DriveInfo>> {
 public:
  SelectedDriveNotifier() : StateNotifier(std::nullopt) {}

  // Follows the drive list from now on: the first list that arrives while nothing is selected
  // selects its first fixed drive (or its first drive).
  void followDrives(Subscription watch) { drivesWatch_ = std::move(watch); }
  void onDrives(const AsyncValue<DriveList>& drives);

  void dispose() override;

 private:
  Subscription drivesWatch_;
};

// `selected` with the sizes of the same drive (by letter) in `drives`, which are newer than the
// ones read when it was selected; `selected` itself when the list no longer holds it.
DriveInfo withCurrentFigures(const DriveInfo& selected, const DriveList& drives);

extern const Provider<DrivesNotifier> drivesProvider;
extern const Provider<SelectedDriveNotifier> selectedDriveProvider;

}  // namespace volmera
