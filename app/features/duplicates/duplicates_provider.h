// The duplicate finder: `DuplicatesNotifier` asks the native side for the sets of identical
// files under a folder, lets the user mark copies by hand or by a rule that keeps one copy per
// set, and moves the marked copies to the Recycle Bin, recording what moved. The last copy of a
// set is never sent, whatever is marked. `duplicatesProvider` keeps one controller for the run.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/state_notifier.h"
#include "app/features/file_tools/ordered_path_set.h"
#include "app/models/duplicate_group.h"

namespace volmera {

class ActivityService;
class NativeBridgeService;
class RecycleService;

// The folder searched until the user names another: the users' home folders.
QString defaultDuplicatesFolder();

struct DuplicatesState {
  bool isScanning = false;
  bool isCleaning = false;
  QString currentPath = defaultDuplicatesFolder();
  std::vector<DuplicateGroup> groups{};
  std::optional<QString> error{};
  std::optional<QString> statusMessage{};

  struct Patch {
    std::optional<bool> isScanning{};
    std::optional<bool> isCleaning{};
    std::optional<QString> currentPath{};
    std::optional<std::vector<DuplicateGroup>> groups{};
    std::optional<QString> error{};
    std::optional<QString> statusMessage{};
  };
  // Fields not given keep their values, except the two messages, which are cleared.
  DuplicatesState copyWith(Patch patch) const;

  // True when a removal sends copy `index` of `group`: it is marked, and it is not the first
  // copy of a set marked whole (removing every copy would lose the content).
  static bool sendsCopy(const DuplicateGroup& group, size_t index);
  // The copies a removal sends, in order.
  std::vector<QString> pathsToRecycle() const;
  // How many copies a removal sends, and the bytes they hold.
  int64_t selectedFilesCount() const;
  int64_t selectedWastedBytes() const;
  int64_t totalWastedBytes() const;
};

class DuplicatesNotifier : public StateNotifier<DuplicatesState> {
 public:
  DuplicatesNotifier(NativeBridgeService& bridge, const RecycleService& recycler, ActivityService& activity);

  // Never fails: a failure ends in `error`, with the previous sets kept. Only the newest
  // search's answer replaces the sets.
  Future<void> scanFolder(QString path);
  void toggleItem(const QString& hash, const QString& path);
  // "keep_newest", "keep_oldest" or "keep_shortest": marks every copy but one in each set.
  void applyAutoSelect(const QString& mode);
  // Never fails. Does nothing while a removal runs; the copies leave their sets as each answer
  // comes.
  Future<void> deleteSelected();

 private:
  int64_t dropMoved(const OrderedPathSet& moved);

  NativeBridgeService& bridge_;
  const RecycleService& recycler_;
  ActivityService& activity_;
  uint64_t searchGeneration_ = 0;
};

extern const Provider<DuplicatesNotifier> duplicatesProvider;

}  // namespace volmera
