// Moving the user's chosen items to the Recycle Bin, for every screen that deletes files (the
// storage map, large files, duplicates, search). One call asks the native side (kRecyclePaths),
// answers what it really moved, and records the cleanup in the activity history when anything
// moved; a refused or locked item is a count in the answer, not an error.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "app/core/state/future.h"
#include "app/services/activity_service.h"
#include "engine/sequence_checker.h"

namespace volmera {

class NativeBridgeService;

// What the native side counted, and which paths it moved.
struct RecycleOutcome {
  int64_t movedCount = 0;   // paths that went to the Recycle Bin
  int64_t failedCount = 0;  // paths refused or left where they were
  int64_t freedBytes = 0;   // sizes of the moved files; a moved folder counts 0
  std::vector<QString> movedPaths{};  // those that went, as they were sent, in the order sent
  bool movedAny() const { return movedCount > 0; }
  bool operator==(const RecycleOutcome&) const = default;
};

class RecycleService {
 public:
  // The cleanup to record for what moved; asked only when something did.
  using DescribeCleanup = std::function<CleanupActivity(const RecycleOutcome&)>;

  // On the app's bridge and history.
  static RecycleService& instance();

  // Both services must outlive every call (the app's own live for the whole run); the
  // RecycleService itself may go while a call is under way.
  RecycleService(NativeBridgeService& bridge, ActivityService& activity);

  // Moves `paths` to the Recycle Bin. The record is started without waiting: its failures
  // stay in the activity service. Fails only when the call itself failed (the bridge's
  // FileOperationException); then nothing is recorded.
  Future<RecycleOutcome> recycle(std::vector<QString> paths, DescribeCleanup describe) const;

 private:
  NativeBridgeService& bridge_;
  ActivityService& activity_;
  engine::SequenceChecker sequence_;
};

}  // namespace volmera
