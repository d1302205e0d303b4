// The drive scan as the storage screen sees it: `ScanNotifier` starts and cancels the native
// scan, has the streamed entries merged into the size tree (off the UI thread, scan_feed.h),
// publishes a new `ScanState` every 250 ms while the scan runs and once at its end, records
// finished scans, and moves single items to the Recycle Bin. `scanProvider` keeps one
// controller for the whole run, so the last scan's tree survives leaving the storage screen.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QString>

#include "app/core/logging/logger.h"
#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/state/state_notifier.h"
#include "app/core/state/subscription.h"
#include "app/features/storage/scan_feed.h"
#include "app/features/storage/scan_tree.h"
#include "app/features/storage/sliced_folder_query.h"
#include "app/models/file_node.h"
#include "app/services/recycle_service.h"
#include "engine/app_client.h"
#include "engine/encodable_value.h"

namespace volmera {

class NativeBridgeService;

enum class ScanPhase { idle, scanning, completed, cancelled, error };

struct ScanState {
  ScanPhase phase = ScanPhase::idle;
  std::optional<QString> driveLetter{};  // as given to startScan; none before the first scan
  int64_t totalFiles = 0;
  int64_t totalFolders = 0;
  int64_t totalBytes = 0;
  int64_t durationMs = 0;  // 0 until the scan completed
  std::optional<QString> errorMessage{};
  // The drive root's items with a size above 0, largest first: the first kRootChildrenShown;
  // views ask ScanNotifier::folderItems for more.
  std::vector<FileNode> children{};
  std::vector<FileNode> largestFiles{};  // largest first: at most 200 while scanning, else 500

  struct Patch {
    std::optional<ScanPhase> phase{};
    std::optional<int64_t> totalFiles{};
    std::optional<int64_t> totalFolders{};
    std::optional<int64_t> totalBytes{};
    std::optional<int64_t> durationMs{};
    std::optional<QString> errorMessage{};
    std::optional<std::vector<FileNode>> children{};
    std::optional<std::vector<FileNode>> largestFiles{};
  };
  // Fields not given keep their values; the drive letter always does, and so does a message
  // once set (until startScan builds a fresh state).
  ScanState copyWith(Patch patch) const;
};

class ScanNotifier : public StateNotifier<ScanState> {
 public:
  // The running counts reach the screen at least this often while a scan runs.
  static constexpr std::chrono::milliseconds kRefreshPeriod{250};
  // The refresh timer ticks a frame sooner: a tick that a busy frame of the event loop delays
  // still comes within kRefreshPeriod of the one before it.
  static constexpr std::chrono::milliseconds kRefreshTick = kRefreshPeriod - std::chrono::milliseconds(16);
  static constexpr size_t kLiveLargestFiles = 200;
  static constexpr size_t kFinalLargestFiles = 500;
  // A root may hold hundreds of thousands of items; the screen shows at most 100 of them.
  static constexpr size_t kRootChildrenShown = 100;

  // `events` is the app's end of the scan event channel.
  ScanNotifier(NativeBridgeService& bridge, ActivityService& activity,
               std::shared_ptr<engine::EventChannelClient> events);
  ~ScanNotifier() override;

  // Starts a new scan of `driveLetter` (stopping one that runs). Never fails: a failed start
  // ends in the error phase.
  Future<void> startScan(QString driveLetter);
  // Stops the refresh and the listening; a running scan is asked to stop and becomes cancelled.
  Future<void> cancelScan();
  // The items stored under the folder `path` with a size above 0, largest first; also mid-scan.
  std::vector<FileNode> getChildrenForPath(const QString& path) const;
  // The same for `folder` (none: the drive root) as a view asks for them: only those that pass
  // `keep`, their count and size, and the `limit` largest.
  FolderItems folderItems(const std::optional<QString>& folder, size_t limit, const ChildFilter& keep = {}) const;
  // The item of `path` as the tree now holds it; none when it holds none (removed, say).
  std::optional<FileNode> itemAt(const QString& path) const;
  // One more slice of `query` on the tree as it is now; the items once it has seen them all.
  std::optional<FolderItems> continueQuery(SlicedFolderQuery& query, size_t budget) const;
  // The scan's root folder, such as C:\.
  QString rootPath() const;
  // True when the item went to the Recycle Bin and left the tree; false when nothing moved.
  Future<bool> deleteItem(FileNode node);

  static QString normalizeKey(const QString& path);
  static QString getParentPath(const QString& path);

  void dispose() override;

  // Bytes held by the size tree, for measurements.
  size_t treeMemoryBytes() const;

 private:
  void _onStreamError(const std::string& code, const std::string& message);
  // A step of merging failed here (out of memory): the scan ends in error.
  void _onFeedFailed(const std::string& error);
  // "completed", "cancelled" or "error", once every batch before it is merged.
  void _onClosingEvent(const engine::EncodableMap& event);
  void _handleCompleted(const engine::EncodableMap& event);
  // Ends the run as cancelled with what the tree holds, which then stays as it is.
  void _publishCancelled();
  void _flushLiveUiUpdate();
  // The second half of deleteItem, once the Recycle Bin has answered; `sameRun` is false when a
  // newer scan started meanwhile, whose tree and totals the move must not change.
  bool _finishDelete(const FileNode& node, bool sameRun, const std::exception_ptr& failure,
                     const RecycleOutcome& outcome);
  void _startLiveRefresh();
  void _stopTimers();
  // The totals, the root's items and the `largestFiles` largest files, all of one moment.
  ScanState::Patch _treePatch(size_t largestFiles) const;
  std::string rootKey() const;

  NativeBridgeService& bridge_;
  ActivityService& activity_;
  RecycleService recycler_;
  std::shared_ptr<engine::EventChannelClient> events_;

  Subscription _subscription;
  TimerHandle _liveRefreshTimer;
  ScanFeed feed_;  // the size tree, and the stream's way into it

  // Bumped by every startScan, so that an older start or cancel still waiting for the native
  // side does not act on the newer scan.
  uint64_t runGeneration_ = 0;
  Logger log_{"ScanNotifier"};
};

// The app's end of the scan event channel, installed once at start-up; until then scans hear
// nothing.
void setScanEventChannel(std::shared_ptr<engine::EventChannelClient> channel);

extern const Provider<ScanNotifier> scanProvider;

}  // namespace volmera
