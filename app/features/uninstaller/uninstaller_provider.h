// The program list of the uninstaller: `UninstallerNotifier` reads the installed programs,
// filters them by the typed text, and starts a program's own uninstaller, recording each
// launch. `uninstallerProvider` reads the list once when first used and keeps it for the run.
//
// UI thread only.
#pragma once

#include <optional>
#include <vector>

#include <QString>

#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/state_notifier.h"
#include "app/models/installed_app.h"

namespace volmera {

class ActivityService;
class NativeBridgeService;

struct UninstallerState {
  bool isLoading = false;
  QString query{};                // as typed
  std::vector<InstalledApp> apps{};  // sorted by name
  std::optional<QString> error{};

  struct Patch {
    std::optional<bool> isLoading{};
    std::optional<QString> query{};
    std::optional<std::vector<InstalledApp>> apps{};
    std::optional<QString> error{};
  };
  // Fields not given keep their values, except `error`, which is cleared.
  UninstallerState copyWith(Patch patch) const;

  // Every program while the query is blank; else those whose name or publisher holds the
  // query (as typed, blanks included), ignoring case.
  std::vector<InstalledApp> filteredApps() const;
  // The same programs as their places in `apps`.
  std::vector<size_t> filteredIndices() const;
};

class UninstallerNotifier : public StateNotifier<UninstallerState> {
 public:
  UninstallerNotifier(NativeBridgeService& bridge, ActivityService& activity);

  // Never fails: a failure ends in `error`, with the previous list kept.
  Future<void> loadApps();
  void setQuery(const QString& query);
  // True when the uninstaller started (and the launch was recorded); false otherwise.
  Future<bool> launchUninstaller(InstalledApp app);

 private:
  NativeBridgeService& bridge_;
  ActivityService& activity_;
};

extern const Provider<UninstallerNotifier> uninstallerProvider;

}  // namespace volmera
