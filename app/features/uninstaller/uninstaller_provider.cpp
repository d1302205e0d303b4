/*
 * Holds the uninstaller's state and the operations on it. Each new state is built from the current
 * one with copyWith. loadApps asks the native bridge for the installed programs and publishes
 * them, sorted by lower-cased name, or publishes an error. setQuery only stores the typed text;
 * the filtered views are computed on demand from apps and query. launchUninstaller starts a
 * program's uninstaller through the bridge and, once it has started, records a cleanup activity.
 * The provider creates one notifier and starts its first load.
 */
#include "app/features/uninstaller/uninstaller_provider.h"

#include <algorithm>

#include "app/core/errors/app_exception.h"
#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"

namespace volmera {

UninstallerState UninstallerState::copyWith(Patch patch) const {
  UninstallerState next = *this;
  if (patch.isLoading) next.isLoading = *patch.isLoading;
  if (patch.query) next.query = std::move(*patch.query);
  if (patch.apps) next.apps = std::move(*patch.apps);
  // The error is replaced on every patch, so any patch that carries no error (setQuery after a
  // failed load, for example) clears the shown one.
  next.error = std::move(patch.error);
  return next;
}

std::vector<InstalledApp> UninstallerState::filteredApps() const {
  // A blank query returns a copy of the whole list without building indices.
  if (query.trimmed().isEmpty()) return apps;
  std::vector<InstalledApp> shown;
  for (const size_t index : filteredIndices()) shown.push_back(apps[index]);
  return shown;
}

std::vector<size_t> UninstallerState::filteredIndices() const {
  std::vector<size_t> shown;
  const bool all = query.trimmed().isEmpty();
  // Only the emptiness test trims; the needle keeps its blanks. So "   " shows everything, while "
  // ab" matches only text that contains the leading space.
  const QString needle = query.toLower();
  for (size_t i = 0; i < apps.size(); ++i) {
    const InstalledApp& app = apps[i];
    if (all || app.displayName.toLower().contains(needle) || app.publisher.toLower().contains(needle)) {
      shown.push_back(i);
    }
  }
  return shown;
}

UninstallerNotifier::UninstallerNotifier(NativeBridgeService& bridge, ActivityService& activity)
    : StateNotifier(UninstallerState{}), bridge_(bridge), activity_(activity) {}

Future<void> UninstallerNotifier::loadApps() {
  // The token is taken before the first await, so the code after it can tell whether the notifier
  // still exists.
  const LivenessToken alive = aliveToken();
  // The previous apps stay in the state while loading; only the flag is set and the error cleared.
  setState(state().copyWith({.isLoading = true}));
  std::vector<InstalledApp> apps;
  std::exception_ptr failure;
  try {
    const auto replies = co_await bridge_.getInstalledApps();
    for (const auto& reply : replies) apps.push_back(InstalledApp::fromMap(reply));
    // The sort is stable, so programs whose names differ only in case keep the bridge's order.
    std::stable_sort(apps.begin(), apps.end(), [](const InstalledApp& a, const InstalledApp& b) {
      return a.displayName.toLower() < b.displayName.toLower();
    });
  } catch (...) {
    // A failure anywhere, including in InstalledApp::fromMap, discards the partly built list; the
    // state keeps its earlier apps.
    failure = std::current_exception();
  }
  // If the notifier is gone, the result is dropped without touching the state.
  if (!alive.alive()) co_return;
  if (failure) {
    setState(state().copyWith({.isLoading = false,
                               .error = QStringLiteral("Failed to load installed apps: ") +
                                        QString::fromStdString(describeError(failure))}));
    co_return;
  }
  setState(state().copyWith({.isLoading = false, .apps = std::move(apps)}));
}

void UninstallerNotifier::setQuery(const QString& query) { setState(state().copyWith({.query = query})); }

Future<bool> UninstallerNotifier::launchUninstaller(InstalledApp app) {
  // Nothing of the notifier is touched after the first await: a started uninstaller is
  // recorded even when the notifier has gone by the time the answer comes.
  ActivityService& activity = activity_;
  try {
    if (!co_await bridge_.launchUninstaller(app.uninstallString.toStdString())) co_return false;
    // Recorded once the uninstaller has started, whatever it then does.
    const int64_t bytes = std::max<int64_t>(0, app.estimatedSizeBytes);
    CleanupActivity cleanup;
    cleanup.category = ActivityCategory::uninstaller;
    cleanup.title = QStringLiteral("Uninstalled ") + app.displayName;
    cleanup.description = QStringLiteral("Launched official uninstaller for ") + app.displayName;
    if (!app.displayVersion.isEmpty()) {
      cleanup.description += QStringLiteral(" (v") + app.displayVersion + QStringLiteral(")");
    }
    cleanup.bytes = bytes;
    cleanup.items = 1;
    cleanup.breakdown = {ActivityBreakdownItem{QStringLiteral("Uninstalled Apps"), bytes, 1}};
    // A failure to record also lands in the catch, so the result is false even though the
    // uninstaller did start.
    co_await activity.recordCleanup(std::move(cleanup));
    co_return true;
  } catch (...) {
    co_return false;  // the bridge has logged a failed launch
  }
}

const Provider<UninstallerNotifier> uninstallerProvider{"uninstallerProvider", [](ProviderScope&) {
  auto notifier = std::make_shared<UninstallerNotifier>(NativeBridgeService::instance(), ActivityService::instance());
  // The first load starts when the notifier is created, and its Future is not kept.
  notifier->loadApps();
  return notifier;
}};

}  // namespace volmera
