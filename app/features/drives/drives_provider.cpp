/*
 * Loads the drive list through the native bridge into an AsyncValue state and picks a default
 * selected drive from it. build runs each load as a coroutine and tags it with a generation
 * number, so only the newest answer is published. publish remembers each list that loaded, and
 * refresh shows that list together with its loading state. The selected-drive provider watches the
 * drive provider and hands every state to onDrives, which picks a drive only while none is
 * selected.
 */
#include "app/features/drives/drives_provider.h"

#include <algorithm>

#include "app/core/utils/channel_values.h"
#include "app/services/native_bridge_service.h"

namespace volmera {
namespace {

int displayRank(DriveType type) {
  switch (type) {
    // A lower rank sorts first; every type not listed here shares rank 3.
    case DriveType::fixed: return 0;
    case DriveType::removable: return 1;
    case DriveType::network: return 2;
    default: return 3;
  }
}

}  // namespace

DrivesNotifier::DrivesNotifier(NativeBridgeService& bridge)
    : StateNotifier(AsyncValue<DriveList>::loading()), bridge_(bridge) {
  build();
}

DriveList DrivesNotifier::inDisplayOrder(DriveList drives) {
  std::stable_sort(drives.begin(), drives.end(), [](const DriveInfo& a, const DriveInfo& b) {
    const int rankA = displayRank(a.driveType);
    const int rankB = displayRank(b.driveType);
    if (rankA != rankB) return rankA < rankB;
    return a.driveLetter < b.driveLetter;  // code-unit order
  });
  return drives;
}

void DrivesNotifier::publish(AsyncValue<DriveList> value) {
  // Loading and error states leave lastLoaded_ as it was, so a failed reload still keeps the last
  // list.
  if (value.hasValue()) lastLoaded_ = value.value();
  setState(std::move(value));
}

Future<void> DrivesNotifier::build() {
  // Taken before the await, so a notifier that is disposed while the bridge answers is never
  // written to.
  const LivenessToken alive = aliveToken();
  const uint64_t load = ++loadGeneration_;
  std::optional<DriveList> drives;
  std::exception_ptr failure;
  try {
    drives = co_await _loadDrives();
  } catch (...) {
    failure = std::current_exception();
  }
  // Answers may arrive out of order: only the newest load's answer is kept.
  if (!alive.alive() || load != loadGeneration_) co_return;
  // A load that threw publishes an error state holding the caught exception instead of rethrowing,
  // so build itself never fails.
  publish(drives ? AsyncValue<DriveList>::data(std::move(*drives)) : AsyncValue<DriveList>::error(failure));
}

Future<void> DrivesNotifier::refresh() {
  setState(lastLoaded_ ? AsyncValue<DriveList>::loading(*lastLoaded_) : AsyncValue<DriveList>::loading());
  co_await build();
}

Future<DriveList> DrivesNotifier::_loadDrives() {
  try {
    const NativeBridgeService::MapList maps = co_await bridge_.getDrives();
    DriveList drives;
    drives.reserve(maps.size());
    for (const engine::EncodableMap& map : maps) drives.push_back(DriveInfo::fromMap(map));
    drives = inDisplayOrder(std::move(drives));
    log_.info("Loaded " + std::to_string(drives.size()) + " drives");
    co_return drives;
  } catch (...) {
    log_.severe("Failed to load drives", std::current_exception());
    // Rethrown after logging so that build can turn it into an error state.
    throw;
  }
}

void SelectedDriveNotifier::onDrives(const AsyncValue<DriveList>& drives) {
  // Nothing happens while loading, on an error, on an empty list, or once a drive is selected, so
  // a later reload never overrides the user's choice.
  if (!drives.hasValue() || state().has_value() || drives.value().empty()) return;
  const DriveList& list = drives.value();
  auto fixed = std::find_if(list.begin(), list.end(), [](const DriveInfo& d) { return d.driveType == DriveType::fixed; });
  setState(fixed != list.end() ? *fixed : list.front());
}

void SelectedDriveNotifier::dispose() {
  drivesWatch_.cancel();
  StateNotifier::dispose();
}

DriveInfo withCurrentFigures(const DriveInfo& selected, const DriveList& drives) {
  auto same = std::find(drives.begin(), drives.end(), selected);
  // The match uses DriveInfo's operator==; with no match, the old selection comes back unchanged.
  return same != drives.end() ? *same : selected;
}

const Provider<DrivesNotifier> drivesProvider{
    "drivesProvider", [](ProviderScope&) { return std::make_shared<DrivesNotifier>(NativeBridgeService::instance()); }};

const Provider<SelectedDriveNotifier> selectedDriveProvider{"selectedDriveProvider", [](ProviderScope& scope) {
  auto selected = std::make_shared<SelectedDriveNotifier>();
  // The watcher holds only a weak pointer, so the subscription stored in the notifier does not
  // keep the notifier alive, and a call that arrives after it is gone does nothing.
  std::weak_ptr<SelectedDriveNotifier> weak = selected;
  selected->followDrives(scope.watch(drivesProvider, [weak](const AsyncValue<DriveList>& drives) {
    if (auto notifier = weak.lock()) notifier->onDrives(drives);
  }));
  return selected;
}};

}  // namespace volmera
