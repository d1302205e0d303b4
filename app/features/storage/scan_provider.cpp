#include "app/features/storage/scan_provider.h"

#include "app/core/errors/app_exception.h"
#include "app/features/storage/scan_paths.h"
#include "app/models/activity_record.h"
#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"

namespace volmera {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace {

std::string utf8(const QString& text) { return text.toStdString(); }

std::shared_ptr<engine::EventChannelClient>& installedScanChannel() {
  static std::shared_ptr<engine::EventChannelClient> channel;
  return channel;
}

// Stands in until the real channel is installed: a scan started then hears nothing.
class SilentEventChannel final : public engine::EventChannelClient {
 public:
  void Listen(EventHandler, ErrorHandler) override {}
  void ListenEncoded(EncodedEventHandler, ErrorHandler) override {}
  void Cancel() override {}
  HeldBytesReporter MakeHeldBytesReporter() override { return nullptr; }
};

std::shared_ptr<engine::EventChannelClient> orSilent(std::shared_ptr<engine::EventChannelClient> events) {
  return events ? std::move(events) : std::make_shared<SilentEventChannel>();
}

}  // namespace

ScanState ScanState::copyWith(Patch patch) const {
  ScanState next = *this;
  if (patch.phase) next.phase = *patch.phase;
  if (patch.totalFiles) next.totalFiles = *patch.totalFiles;
  if (patch.totalFolders) next.totalFolders = *patch.totalFolders;
  if (patch.totalBytes) next.totalBytes = *patch.totalBytes;
  if (patch.durationMs) next.durationMs = *patch.durationMs;
  if (patch.errorMessage) next.errorMessage = std::move(patch.errorMessage);
  if (patch.children) next.children = std::move(*patch.children);
  if (patch.largestFiles) next.largestFiles = std::move(*patch.largestFiles);
  return next;
}

ScanNotifier::ScanNotifier(NativeBridgeService& bridge, ActivityService& activity,
                           std::shared_ptr<engine::EventChannelClient> events)
    : StateNotifier<ScanState>(ScanState{}),
      bridge_(bridge),
      activity_(activity),
      recycler_(bridge, activity),
      events_(orSilent(std::move(events))),
      feed_(events_->MakeHeldBytesReporter()) {}

ScanNotifier::~ScanNotifier() {
  _stopTimers();
  _subscription.cancel();
}

QString ScanNotifier::normalizeKey(const QString& path) {
  return QString::fromStdString(scan_paths::normalizeKey(utf8(path)));
}

QString ScanNotifier::getParentPath(const QString& path) {
  const std::string text = utf8(path);
  return QString::fromStdString(std::string(scan_paths::parentPath(text)));
}

Future<void> ScanNotifier::startScan(QString driveLetter) {
  const LivenessToken alive = aliveToken();
  const uint64_t run = ++runGeneration_;
  co_await cancelScan();
  if (!alive.alive() || run != runGeneration_) co_return;  // a newer start took over

  setState(ScanState{.phase = ScanPhase::scanning, .driveLetter = driveLetter});
  feed_.beginRun(rootKey(), {.onClosing = bindToLife(alive, [this](const EncodableMap& event) { _onClosingEvent(event); }),
                             .onMalformed = bindToLife(alive, [this](const std::string& error) {
                               _onStreamError("MALFORMED_EVENT", error);
                             }),
                             .onFailed = bindToLife(alive, [this](const std::string& error) { _onFeedFailed(error); })});
  _startLiveRefresh();

  // Subscribed before the native call, so no event of the new run can be missed; the feed
  // drops what comes before the new run's "started".
  _subscription.cancel();  // already ended by cancelScan; cancelling later would end the new one
  events_->ListenEncoded(
      [this, alive, run](std::span<const uint8_t> event) {
        if (alive.alive() && run == runGeneration_) feed_.push(event);
      },
      [this, alive, run](const std::string& code, const std::string& message) {
        if (alive.alive() && run == runGeneration_) _onStreamError(code, message);
      });
  _subscription = Subscription([events = events_] { events->Cancel(); });

  std::exception_ptr failure;
  try {
    co_await bridge_.startScan(utf8(driveLetter));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure || !alive.alive() || run != runGeneration_) co_return;
  log_.severe("startScan failed", failure);
  _stopTimers();
  _subscription.cancel();
  setState(state().copyWith({.phase = ScanPhase::error, .errorMessage = QString::fromStdString(describeError(failure))}));
}

Future<void> ScanNotifier::cancelScan() {
  const LivenessToken alive = aliveToken();
  const uint64_t run = runGeneration_;
  _stopTimers();
  if (state().phase == ScanPhase::scanning) {
    co_await bridge_.cancelScan();
    // A scan started meanwhile is not this one: leave it alone.
    if (!alive.alive() || run != runGeneration_) co_return;
    // The run may have ended meanwhile; a completed scan stays completed.
    if (state().phase == ScanPhase::scanning) _publishCancelled();
  }
  _subscription.cancel();
}

std::vector<FileNode> ScanNotifier::getChildrenForPath(const QString& path) const {
  std::vector<FileNode> children;
  feed_.read([&](const ScanTree& tree, const ScanFeed::Totals&) { children = tree.childrenOf(utf8(path)); });
  return children;
}

std::optional<FileNode> ScanNotifier::itemAt(const QString& path) const {
  std::optional<FileNode> item;
  feed_.read([&](const ScanTree& tree, const ScanFeed::Totals&) { item = tree.itemAt(utf8(path)); });
  return item;
}

FolderItems ScanNotifier::folderItems(const std::optional<QString>& folder, size_t limit,
                                      const ChildFilter& keep) const {
  const std::string key = folder ? utf8(*folder) : rootKey();
  FolderItems items;
  feed_.read([&](const ScanTree& tree, const ScanFeed::Totals&) { items = tree.largestChildren(key, limit, keep); });
  return items;
}

std::optional<FolderItems> ScanNotifier::continueQuery(SlicedFolderQuery& query, size_t budget) const {
  std::optional<FolderItems> items;
  feed_.read([&](const ScanTree& tree, const ScanFeed::Totals&) { items = query.step(tree, budget); });
  return items;
}

size_t ScanNotifier::treeMemoryBytes() const {
  size_t bytes = 0;
  feed_.read([&](const ScanTree& tree, const ScanFeed::Totals&) { bytes = tree.memoryBytes(); });
  return bytes;
}

QString ScanNotifier::rootPath() const { return QString::fromStdString(rootKey()); }

Future<bool> ScanNotifier::deleteItem(FileNode node) {
  const LivenessToken alive = aliveToken();
  const uint64_t run = runGeneration_;
  std::vector<QString> paths{node.path};
  // Recorded by the service as soon as the item moved, also when this controller is gone by
  // then: the history says what happened to the user's files.
  auto describe = [node, driveLetter = state().driveLetter](const RecycleOutcome&) {
    CleanupActivity cleanup;
    cleanup.category = ActivityCategory::manualRecycle;
    cleanup.title = QStringLiteral("Recycled ") + node.name;
    cleanup.description = QStringLiteral("Moved ") + node.path + QStringLiteral(" to Windows Recycle Bin");
    cleanup.bytes = node.sizeBytes;
    cleanup.items = 1;
    cleanup.breakdown = {ActivityBreakdownItem{node.isDirectory ? QStringLiteral("Folder") : QStringLiteral("File"),
                                               node.sizeBytes, 1}};
    cleanup.driveLetter = driveLetter;
    return cleanup;
  };
  std::exception_ptr failure;
  RecycleOutcome outcome;
  try {
    outcome = co_await recycler_.recycle(std::move(paths), std::move(describe));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!alive.alive()) co_return false;
  co_return _finishDelete(node, run == runGeneration_, failure, outcome);
}

bool ScanNotifier::_finishDelete(const FileNode& node, bool sameRun, const std::exception_ptr& failure,
                                 const RecycleOutcome& outcome) {
  if (failure) {
    log_.warning("Native recyclePaths failed: " + describeError(failure));
    return false;
  }
  // The Recycle Bin answers a refused or failed move as a count, not as an error: only an
  // item that was actually moved may leave the tree.
  if (!outcome.movedAny()) {
    log_.warning("Native recyclePaths failed: nothing was moved for " + utf8(node.path));
    return false;
  }

  // A scan started while the Recycle Bin worked owns the tree and the totals now: the item was
  // moved, but the newer scan counts what it finds.
  if (!sameRun) return true;
  // Everything beneath a folder goes with it, and its size leaves every folder above it: the
  // figures are then those a scan of what is left would give.
  const ScanTree::Tally removed = feed_.remove(utf8(node.path), node.isDirectory);
  const ScanState& current = state();
  const ScanFeed::Totals left =
      ScanFeed::Totals{.files = current.totalFiles, .folders = current.totalFolders, .bytes = current.totalBytes}.less(
          removed);
  ScanState::Patch patch = _treePatch(kFinalLargestFiles);
  setState(current.copyWith({
      .totalFiles = left.files,
      .totalFolders = left.folders,
      .totalBytes = left.bytes,
      .children = std::move(patch.children),
      .largestFiles = std::move(patch.largestFiles),
  }));
  return true;
}

void ScanNotifier::dispose() {
  _stopTimers();
  _subscription.cancel();
  StateNotifier<ScanState>::dispose();
}

void ScanNotifier::_onClosingEvent(const EncodableMap& event) {
  const std::string* typeText = scan_fields::text(event, "type");
  const std::string type = typeText ? *typeText : std::string();
  if (type == "completed") {
    _handleCompleted(event);
  } else if (type == "cancelled") {
    _publishCancelled();
    _subscription.cancel();
  } else if (type == "error") {
    _stopTimers();
    const std::string* message = scan_fields::text(event, "message");
    setState(state().copyWith({.phase = ScanPhase::error,
                               .errorMessage = message ? QString::fromStdString(*message) : QStringLiteral("Unknown error")}));
    _subscription.cancel();
  }
}

void ScanNotifier::_onStreamError(const std::string& code, const std::string& message) {
  const std::string text = "PlatformException(" + code + ", " + message + ")";
  log_.severe("Scan event stream error", text);
  _stopTimers();
  setState(state().copyWith({.phase = ScanPhase::error, .errorMessage = QString::fromStdString(text)}));
  _subscription.cancel();  // a stream ends on its first error
}

void ScanNotifier::_onFeedFailed(const std::string& error) {
  log_.severe("Scan merge failed", error);
  _stopTimers();
  setState(state().copyWith({.phase = ScanPhase::error, .errorMessage = QStringLiteral(
                                                            "The scan stopped because of an unexpected error.")}));
  _subscription.cancel();
  bridge_.cancelScan();  // nothing listens to the rest of it; its failure is of no further use
}

void ScanNotifier::_handleCompleted(const EncodableMap& event) {
  _stopTimers();
  ScanFeed::Totals totals;
  feed_.read([&](const ScanTree&, const ScanFeed::Totals& now) { totals = now; });
  if (totals.rootUnreadable) {
    // A drive whose folder is gone or cannot be opened "completes" with nothing in it: that is a
    // failed scan, not an empty drive, and is not recorded as one.
    const QString letter = state().driveLetter.value_or(QStringLiteral("C"));
    log_.warning("Scan of drive " + utf8(letter) + ": could not open its root folder");
    setState(state().copyWith({.phase = ScanPhase::error,
                               .errorMessage = QStringLiteral("Could not open drive %1: (its folder is missing or "
                                                              "cannot be read)").arg(letter)}));
    _subscription.cancel();
    return;
  }
  // The tree is complete and no longer changes: what it says and the counts come from one moment.
  ScanState::Patch tree = _treePatch(kFinalLargestFiles);
  // The scanner's figures count what was removed from the tree during the scan; the running
  // totals, which stand in for a figure it did not send, do not.
  const std::optional<int64_t> sentFiles = scan_fields::number(event, "totalFiles");
  const std::optional<int64_t> sentFolders = scan_fields::number(event, "totalFolders");
  const std::optional<int64_t> sentBytes = scan_fields::number(event, "totalBytes");
  const ScanFeed::Totals sent =
      ScanFeed::Totals{.files = sentFiles.value_or(0), .folders = sentFolders.value_or(0), .bytes = sentBytes.value_or(0)}
          .less(totals.removed);
  const int64_t files = sentFiles ? sent.files : *tree.totalFiles;
  const int64_t folders = sentFolders ? sent.folders : *tree.totalFolders;
  const int64_t bytes = sentBytes ? sent.bytes : *tree.totalBytes;
  const int64_t durationMs = scan_fields::number(event, "durationMs").value_or(0);
  setState(state().copyWith({
      .phase = ScanPhase::completed,
      .totalFiles = files,
      .totalFolders = folders,
      .totalBytes = bytes,
      .durationMs = durationMs,
      .children = std::move(tree.children),
      .largestFiles = std::move(tree.largestFiles),
  }));
  // Not awaited: the history's failures stay in the service.
  activity_.recordScan(state().driveLetter.value_or(QStringLiteral("C")), std::chrono::milliseconds(durationMs),
                       bytes, files, folders);
  _subscription.cancel();
}

void ScanNotifier::_publishCancelled() {
  _stopTimers();
  // Everything the screen shows of a cancelled scan is of one moment: the batch being merged is
  // finished (a batch is a thousand entries), those not begun are dropped, and the totals, the
  // root's items and the largest files are those of the tree as it then stays. A scan whose
  // "completed" came stays a completed one: its last batches still merge, shown as they come,
  // and it ends with them.
  if (!feed_.endRun()) {
    _startLiveRefresh();
    return;
  }
  ScanState::Patch patch = _treePatch(kFinalLargestFiles);
  patch.phase = ScanPhase::cancelled;
  setState(state().copyWith(std::move(patch)));
}

void ScanNotifier::_flushLiveUiUpdate() {
  if (state().phase != ScanPhase::scanning) return;
  setState(state().copyWith(_treePatch(kLiveLargestFiles)));
}

ScanState::Patch ScanNotifier::_treePatch(size_t largestFiles) const {
  const std::string root = rootKey();
  ScanState::Patch patch;
  feed_.read([&](const ScanTree& tree, const ScanFeed::Totals& totals) {
    patch.totalFiles = totals.files;
    patch.totalFolders = totals.folders;
    patch.totalBytes = totals.bytes;
    patch.children = tree.largestChildren(root, kRootChildrenShown).largest;
    patch.largestFiles = tree.largestFiles(largestFiles);
  });
  return patch;
}

std::string ScanNotifier::rootKey() const { return scan_paths::rootKey(utf8(state().driveLetter.value_or(QString()))); }

void ScanNotifier::_startLiveRefresh() {
  _liveRefreshTimer = scheduler().periodic(kRefreshTick, [this, alive = aliveToken()] {
    if (alive.alive()) _flushLiveUiUpdate();
  });
}

void ScanNotifier::_stopTimers() { _liveRefreshTimer.cancel(); }

void setScanEventChannel(std::shared_ptr<engine::EventChannelClient> channel) {
  installedScanChannel() = std::move(channel);
}

const Provider<ScanNotifier> scanProvider{"scanProvider", [](ProviderScope&) {
                                            return std::make_shared<ScanNotifier>(
                                                NativeBridgeService::instance(), ActivityService::instance(),
                                                installedScanChannel());
                                          }};

}  // namespace volmera
