/*
 * Turns the native file search's hits into the drive's large files and keeps the screen's state
 * over them. `scanDrive` asks the bridge for files, `filesOf` turns the hits into `FileNode`s
 * weighed by allocated bytes with repeated paths dropped, and the answer lands in `scannedFiles`
 * only if no newer search began meanwhile. `filteredLargeFiles` derives the shown list from that
 * state on each call, with `isShownUnder` as its filter. The two recycle methods hand paths to
 * `recycleSelection`, remove from the list only what it reports as moved, and record that as one
 * cleanup activity. Every change goes through `copyWith`, so each new state clears the last status
 * and error messages unless it sets them.
 */
#include "app/features/large_files/large_files_provider.h"

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>
#include <unordered_set>

#include "app/core/errors/app_exception.h"
#include "app/core/extensions/file_size_extension.h"
#include "app/core/utils/path_key.h"
#include "app/features/drives/drives_provider.h"
#include "app/features/file_tools/recycle_selection.h"
#include "app/models/disk_search_result.h"
#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"
#include "app/services/recycle_service.h"

namespace volmera {
namespace {

QString errorText(const std::exception_ptr& error) { return QString::fromStdString(describeError(error)); }

// Files without a time get 0, so under newest-first they fall after every file with a later time.
int64_t modifiedSeconds(const FileNode& file) {
  return file.modifiedTime ? file.modifiedTime->toSecsSinceEpoch() : 0;
}

// The breakdown holds a single "Large Files" entry carrying the whole total, so its bytes and
// items always equal the cleanup's own.
CleanupActivity largeFilesCleanup(QString title, QString description, int64_t bytes, int64_t items) {
  CleanupActivity cleanup;
  cleanup.category = ActivityCategory::largeFiles;
  cleanup.title = std::move(title);
  cleanup.description = std::move(description);
  cleanup.bytes = bytes;
  cleanup.items = items;
  cleanup.breakdown = {ActivityBreakdownItem{QStringLiteral("Large Files"), bytes, items}};
  return cleanup;
}

// Sorts by a key worked out once per file, not once per comparison: a local time's seconds
// take a time zone lookup each, and the list is sorted again on every change of state.
template <typename KeyOf, typename Before>
void sortByKey(std::vector<FileNode>& files, KeyOf keyOf, Before before) {
  using Key = std::decay_t<decltype(keyOf(files.front()))>;
  // Each key is paired with its file's index; stable_sort keeps equal keys in list order. For
  // example, names "b", "A", "a" give keys "b", "a", "a" and sort to "A", "a", "b". Each index
  // occurs once, so no file is moved from twice.
  std::vector<std::pair<Key, size_t>> keys;
  keys.reserve(files.size());
  for (size_t i = 0; i < files.size(); ++i) keys.emplace_back(keyOf(files[i]), i);
  std::stable_sort(keys.begin(), keys.end(), [&](const auto& a, const auto& b) { return before(a.first, b.first); });
  std::vector<FileNode> sorted;
  sorted.reserve(files.size());
  for (const auto& key : keys) sorted.push_back(std::move(files[key.second]));
  files = std::move(sorted);
}

// Returns a copy in the same order; files whose paths are absent from `paths` are all kept.
std::vector<FileNode> without(const std::vector<FileNode>& files, const OrderedPathSet& paths) {
  std::vector<FileNode> kept;
  kept.reserve(files.size());
  for (const FileNode& file : files) {
    if (!paths.contains(file.path)) kept.push_back(file);
  }
  return kept;
}

}  // namespace

// `mb` is int64_t, so the products are computed in 64 bits: gt5GB gives 5 × 1024 × 1,048,576 =
// 5,368,709,120, which would overflow a 32-bit int.
int64_t minBytes(LargeFileSizeFilter filter) {
  constexpr int64_t mb = 1024 * 1024;
  switch (filter) {
    case LargeFileSizeFilter::all: return 0;
    case LargeFileSizeFilter::gt50MB: return 50 * mb;
    case LargeFileSizeFilter::gt100MB: return 100 * mb;
    case LargeFileSizeFilter::gt500MB: return 500 * mb;
    case LargeFileSizeFilter::gt1GB: return 1024 * mb;
    case LargeFileSizeFilter::gt5GB: return 5 * 1024 * mb;
  }
  // Reached only for a value outside the enum's named cases; such a value then filters nothing.
  return 0;
}

QString label(LargeFileSizeFilter filter) {
  switch (filter) {
    case LargeFileSizeFilter::all: return QStringLiteral("All Sizes");
    case LargeFileSizeFilter::gt50MB: return QStringLiteral("> 50 MB");
    case LargeFileSizeFilter::gt100MB: return QStringLiteral("> 100 MB");
    case LargeFileSizeFilter::gt500MB: return QStringLiteral("> 500 MB");
    case LargeFileSizeFilter::gt1GB: return QStringLiteral("> 1 GB");
    case LargeFileSizeFilter::gt5GB: return QStringLiteral("> 5 GB");
  }
  return {};
}

QString label(LargeFileSort sort) {
  switch (sort) {
    case LargeFileSort::sizeDesc: return QStringLiteral("Size (Largest)");
    case LargeFileSort::sizeAsc: return QStringLiteral("Size (Smallest)");
    case LargeFileSort::nameAsc: return QStringLiteral("Name (A-Z)");
    case LargeFileSort::dateDesc: return QStringLiteral("Date Modified (Newest)");
  }
  return {};
}

// Every optional field that is given replaces the old value. The two messages are assigned even
// when absent, so a patch that omits them clears them.
LargeFilesState LargeFilesState::copyWith(Patch patch) const {
  LargeFilesState next = *this;
  if (patch.isScanning) next.isScanning = *patch.isScanning;
  if (patch.hasScanned) next.hasScanned = *patch.hasScanned;
  if (patch.selectedDrive) next.selectedDrive = std::move(*patch.selectedDrive);
  if (patch.category) next.category = *patch.category;
  if (patch.sizeFilter) next.sizeFilter = *patch.sizeFilter;
  if (patch.sort) next.sort = *patch.sort;
  if (patch.scannedFiles) next.scannedFiles = std::move(*patch.scannedFiles);
  if (patch.selectedPaths) next.selectedPaths = std::move(*patch.selectedPaths);
  if (patch.isDeleting) next.isDeleting = *patch.isDeleting;
  next.statusMessage = std::move(patch.statusMessage);
  next.errorMessage = std::move(patch.errorMessage);
  return next;
}

bool isShownUnder(LargeFileCategory category, const LargeFilesState& state, const FileNode& file,
                  const SafetyRater& rate) {
  // The size test runs first, so a file below the filter's size is never rated.
  return file.sizeBytes >= minBytes(state.sizeFilter) && belongsToCategory(category, file, rate);
}

// The result is built anew from `scannedFiles` on each call. Size sorts compare the field
// directly, and all four sorts are stable, so ties keep the search's order.
std::vector<FileNode> filteredLargeFiles(const LargeFilesState& state) {
  std::vector<FileNode> shown;
  for (const FileNode& file : state.scannedFiles) {
    if (isShownUnder(state.category, state, file)) shown.push_back(file);
  }
  switch (state.sort) {
    case LargeFileSort::sizeDesc:
      std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.sizeBytes > b.sizeBytes; });
      break;
    case LargeFileSort::sizeAsc:
      std::stable_sort(shown.begin(), shown.end(), [](const auto& a, const auto& b) { return a.sizeBytes < b.sizeBytes; });
      break;
    case LargeFileSort::nameAsc:
      sortByKey(shown, [](const FileNode& file) { return file.name.toLower(); }, std::less<>());
      break;
    case LargeFileSort::dateDesc:
      sortByKey(shown, modifiedSeconds, std::greater<>());
      break;
  }
  return shown;
}

LargeFilesNotifier::LargeFilesNotifier(NativeBridgeService& bridge, const RecycleService& recycler,
                                       ActivityService& activity)
    : StateNotifier(LargeFilesState{}), bridge_(bridge), recycler_(recycler), activity_(activity) {}

// Hits are handled in the order the bridge returned them. A hit is dropped if its path key is
// empty or already seen, or if it is a directory or occupies no space on disk.
std::vector<FileNode> LargeFilesNotifier::filesOf(const std::vector<engine::EncodableMap>& hits) const {
  std::vector<FileNode> files;
  std::unordered_set<std::string> seen;
  for (const engine::EncodableMap& map : hits) {
    const DiskSearchResult hit = DiskSearchResult::fromMap(map);
    // The path stays as the native side sent it: recycling and showing it must name exactly
    // that file. The key only recognises a second spelling of the same path.
    std::string key = pathComparisonKey(hit.path.toStdString());
    // When two hits share a key, the first one is kept.
    if (key.empty() || !seen.insert(std::move(key)).second) continue;
    // A file weighs what deleting it frees: what it holds on disk, not its length.
    if (hit.isDirectory || hit.allocatedBytes < 1) continue;
    FileNode file;
    file.path = hit.path;
    file.name = hit.name;
    file.sizeBytes = hit.allocatedBytes;
    file.extension = hit.extension;
    // A time below 1 is treated as unknown and leaves `modifiedTime` empty.
    if (hit.modifiedTime >= 1) file.modifiedTime = hit.modifiedDateTime();
    files.push_back(std::move(file));
  }
  return files;
}

Future<void> LargeFilesNotifier::scanDrive(std::optional<QString> letter) {
  // With no letter given and an empty `selectedDrive`, the drive is "C".
  const QString drive = letter ? *letter : (state().selectedDrive.isEmpty() ? QStringLiteral("C") : state().selectedDrive);
  const LivenessToken alive = aliveToken();
  // The generation is taken before the await. A later `scanDrive` call bumps the counter, and the
  // check after the await then discards this answer.
  const uint64_t generation = ++searchGeneration_;
  // The selection is cleared as soon as the search starts, because the new list may not contain
  // the selected paths.
  setState(state().copyWith({.isScanning = true, .selectedDrive = drive, .selectedPaths = OrderedPathSet{}}));

  std::vector<FileNode> files;
  std::exception_ptr failure;
  try {
    // Searches from the drive's root, e.g. "D:\", with both query strings empty, for files of at
    // least 10 MiB and at most 2500 results.
    const auto hits = co_await bridge_.searchFiles((drive + QStringLiteral(":\\")).toStdString(), "", "",
                                                   kSearchMinBytes, kSearchMaxResults, 0);
    files = filesOf(hits);
  } catch (...) {
    failure = std::current_exception();
  }
  // A newer search owns the list now; this older answer must not replace its files.
  if (!alive.alive() || generation != searchGeneration_) co_return;

  // When the failed drive is the one whose files are listed, `kept` stays empty, so the patch
  // leaves `scannedFiles` untouched and the old files remain. Otherwise the list is emptied and
  // `listedDrive_` forgets its drive.
  if (failure) {
    // Files of another drive must not stay on show under this drive's name.
    std::optional<std::vector<FileNode>> kept;
    if (listedDrive_ != drive) kept = std::vector<FileNode>{};
    if (kept) listedDrive_.reset();
    setState(state().copyWith({.isScanning = false, .hasScanned = true, .scannedFiles = std::move(kept),
                               .errorMessage = QStringLiteral("Failed to scan drive ") + drive + QStringLiteral(": ") +
                                               errorText(failure)}));
    co_return;
  }
  // `listedDrive_` changes only here and in the failure branch, so it always names the drive that
  // the shown files came from.
  listedDrive_ = drive;
  const QString status = QStringLiteral("Found ") + QString::number(files.size()) +
                         QStringLiteral(" large files on drive ") + drive + QStringLiteral(":");
  setState(state().copyWith(
      {.isScanning = false, .hasScanned = true, .scannedFiles = std::move(files), .statusMessage = status}));
}

void LargeFilesNotifier::selectDrive(const QString& letter) {
  if (letter == state().selectedDrive) return;
  setState(state().copyWith({.selectedDrive = letter, .selectedPaths = OrderedPathSet{}}));
  // The returned future is not kept. The search's outcome reaches the screen only through state
  // changes.
  scanDrive(letter);
}

void LargeFilesNotifier::toggleSelect(const QString& path) {
  OrderedPathSet selection = state().selectedPaths;
  selection.toggle(path);
  setState(state().copyWith({.selectedPaths = std::move(selection)}));
}

// Replaces the selection rather than adding to it, in the order of `files`.
void LargeFilesNotifier::selectAll(const std::vector<FileNode>& files) {
  OrderedPathSet selection;
  for (const FileNode& file : files) selection.insert(file.path);
  setState(state().copyWith({.selectedPaths = std::move(selection)}));
}

void LargeFilesNotifier::clearSelection() { setState(state().copyWith({.selectedPaths = OrderedPathSet{}})); }

// A new category or size filter may hide selected files, so the selection is cleared. A new sort
// hides nothing and keeps it.
void LargeFilesNotifier::setCategory(LargeFileCategory category) {
  setState(state().copyWith({.category = category, .selectedPaths = OrderedPathSet{}}));
}

void LargeFilesNotifier::setSizeFilter(LargeFileSizeFilter filter) {
  setState(state().copyWith({.sizeFilter = filter, .selectedPaths = OrderedPathSet{}}));
}

void LargeFilesNotifier::setSort(LargeFileSort sort) { setState(state().copyWith({.sort = sort})); }

Future<bool> LargeFilesNotifier::recycleSingle(QString path) {
  const LivenessToken alive = aliveToken();
  const auto& files = state().scannedFiles;
  // The file is looked up before the await, because its name and size are needed afterwards. A
  // path missing from the list is still recycled, is shown as "file", and records no activity.
  const auto found = std::find_if(files.begin(), files.end(), [&](const FileNode& file) { return file.path == path; });
  const std::optional<FileNode> file = found == files.end() ? std::nullopt : std::optional<FileNode>(*found);
  const QString shownName = file ? file->name : QStringLiteral("file");

  std::vector<QString> paths(1, path);
  const RecycleReport report = co_await recycleSelection(recycler_, std::move(paths));
  // If the notifier is gone, the outcome is still returned, but state is left alone.
  if (!alive.alive()) co_return !report.moved.empty();

  // The first error message covers the case where nothing answered at all. The second covers
  // answers in which nothing moved.
  if (report.nothingAnswered()) {
    setState(state().copyWith({.errorMessage = QStringLiteral("Error moving file: ") + errorText(report.firstFailure)}));
    co_return false;
  }
  if (report.moved.empty()) {
    setState(state().copyWith({.errorMessage = QStringLiteral("Failed to move \"") + shownName +
                                               QStringLiteral("\" to Recycle Bin. It may be locked by another app.")}));
    co_return false;
  }
  if (file) {
    activity_.recordCleanup(largeFilesCleanup(QStringLiteral("Large File Recycled"),
                                              QStringLiteral("Recycled ") + file->name, file->sizeBytes, 1));
  }
  // Only paths reported as moved leave the list. The path is dropped from the selection either
  // way.
  OrderedPathSet gone(report.moved);
  OrderedPathSet selection = state().selectedPaths;
  selection.erase(path);
  setState(state().copyWith({.scannedFiles = without(state().scannedFiles, gone),
                             .selectedPaths = std::move(selection),
                             .statusMessage = QStringLiteral("Moved \"") + shownName + QStringLiteral("\" to Recycle Bin.")}));
  co_return true;
}

Future<bool> LargeFilesNotifier::recycleSelected() {
  // An empty selection or a recycle already running ends the call at once, returning false.
  if (state().selectedPaths.empty() || state().isDeleting) co_return false;
  const LivenessToken alive = aliveToken();
  std::vector<QString> paths = state().selectedPaths.inOrder();
  setState(state().copyWith({.isDeleting = true, .statusMessage = QStringLiteral("Moving files to Recycle Bin...")}));

  // The files leave the list as each answer comes; their sizes are taken before they go.
  int64_t movedBytes = 0;
  // Named, not a temporary of the awaited call: g++ 12 destroys such temporaries twice.
  std::function<void(const std::vector<QString>&)> dropNow = [this, alive, &movedBytes](const std::vector<QString>& moved) {
    // Runs for each answer while the recycle proceeds. Sizes are summed from the list before the
    // moved files are removed from it. The status and `isDeleting` are set again because
    // `copyWith` would otherwise clear the message.
    if (!alive.alive()) return;
    const OrderedPathSet gone(moved);
    for (const FileNode& file : state().scannedFiles) {
      if (gone.contains(file.path)) movedBytes += file.sizeBytes;
    }
    setState(state().copyWith({.scannedFiles = without(state().scannedFiles, gone),
                               .isDeleting = true,
                               .statusMessage = QStringLiteral("Moving files to Recycle Bin...")}));
  };
  const RecycleReport report = co_await recycleSelection(recycler_, std::move(paths), std::move(dropNow));
  if (!alive.alive()) co_return !report.moved.empty();

  if (report.nothingAnswered()) {
    setState(state().copyWith(
        {.isDeleting = false, .errorMessage = QStringLiteral("Error moving files: ") + errorText(report.firstFailure)}));
    co_return false;
  }
  if (report.moved.empty()) {
    setState(state().copyWith(
        {.isDeleting = false,
         .errorMessage = QStringLiteral("Could not move selected files to Recycle Bin. Files may be in use or protected.")}));
    co_return false;
  }

  // Only what really moved has left the list and counts as freed; the rest stays for another try.
  const auto moved = static_cast<int64_t>(report.moved.size());
  // Files reported as not moved stay in the list, but the whole selection is cleared below.
  const auto skipped = static_cast<int64_t>(report.notMoved.size());
  activity_.recordCleanup(largeFilesCleanup(
      QStringLiteral("Large Files Cleanup"),
      QStringLiteral("Removed ") + QString::number(moved) + QStringLiteral(" large files (") +
          toReadableFileSize(movedBytes) + QStringLiteral(")"),
      movedBytes, moved));
  // With 3 moved and 0 skipped, the status reads "Successfully moved 3 files to Recycle Bin.";
  // with 3 moved and 2 skipped, it reads "Moved 3 files to Recycle Bin (2 files were skipped or
  // locked)."
  const QString status =
      skipped < 1 ? QStringLiteral("Successfully moved ") + QString::number(moved) + QStringLiteral(" files to Recycle Bin.")
                  : QStringLiteral("Moved ") + QString::number(moved) + QStringLiteral(" files to Recycle Bin (") +
                        QString::number(skipped) + QStringLiteral(" files were skipped or locked).");
  // `scannedFiles` is left as the per-answer callback shaped it.
  setState(state().copyWith({.selectedPaths = OrderedPathSet{}, .isDeleting = false, .statusMessage = status}));
  co_return true;
}

void LargeFilesNotifier::onDrives(const std::vector<DriveInfo>& drives) {
  // An existing choice is kept. Only an empty `selectedDrive` takes the first drive, and no search
  // is started here.
  if (!drives.empty() && state().selectedDrive.isEmpty()) {
    setState(state().copyWith({.selectedDrive = drives.front().driveLetter}));
  }
}

void LargeFilesNotifier::dispose() {
  // The drive watch is cancelled before the base dispose, so no later drive list reaches this
  // notifier through it.
  drivesWatch_.cancel();
  StateNotifier::dispose();
}

const Provider<LargeFilesNotifier> largeFilesProvider{"largeFilesProvider", [](ProviderScope& scope) {
  auto notifier = std::make_shared<LargeFilesNotifier>(NativeBridgeService::instance(), RecycleService::instance(),
                                                       ActivityService::instance());
  // The notifier owns the watch's subscription. A strong pointer in its callback would therefore
  // keep the notifier alive through itself, so a weak one is captured.
  std::weak_ptr<LargeFilesNotifier> weak = notifier;
  notifier->followDrives(scope.watch(drivesProvider, [weak](const AsyncValue<DriveList>& drives) {
    // Drive lists that are loading or failed are ignored, as is any list arriving after the
    // notifier is released.
    if (auto self = weak.lock(); self && drives.hasValue()) self->onDrives(drives.value());
  }));
  return notifier;
}};

}  // namespace volmera
