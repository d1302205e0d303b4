// The large-files finder: `LargeFilesNotifier` finds the largest files of one drive through
// the native file search, keeps them with the user's filters, sort and selection, and moves one
// file or the selection to the Recycle Bin, recording what moved. `largeFilesProvider` keeps one
// controller for the whole run; `filteredLargeFiles` is the list the screen shows.
//
// UI thread only.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <QString>

#include "app/core/state/future.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/state_notifier.h"
#include "app/core/state/subscription.h"
#include "app/features/file_tools/ordered_path_set.h"
#include "app/features/large_files/file_safety.h"
#include "app/models/drive_info.h"
#include "app/models/file_node.h"
#include "engine/encodable_value.h"

namespace volmera {

class ActivityService;
class NativeBridgeService;
class RecycleService;

enum class LargeFileSizeFilter { all, gt50MB, gt100MB, gt500MB, gt1GB, gt5GB };
inline constexpr std::array<LargeFileSizeFilter, 6> kLargeFileSizeFilters = {
    LargeFileSizeFilter::all,     LargeFileSizeFilter::gt50MB, LargeFileSizeFilter::gt100MB,
    LargeFileSizeFilter::gt500MB, LargeFileSizeFilter::gt1GB,  LargeFileSizeFilter::gt5GB,
};
// A file passes when its size is at least this.
int64_t minBytes(LargeFileSizeFilter filter);
QString label(LargeFileSizeFilter filter);  // "All Sizes", "> 50 MB", ...

enum class LargeFileSort { sizeDesc, sizeAsc, nameAsc, dateDesc };
inline constexpr std::array<LargeFileSort, 4> kLargeFileSorts = {
    LargeFileSort::sizeDesc, LargeFileSort::sizeAsc, LargeFileSort::nameAsc, LargeFileSort::dateDesc};
QString label(LargeFileSort sort);  // "Size (Largest)", ...

struct LargeFilesState {
  bool isScanning = false;
  bool hasScanned = false;
  QString selectedDrive = QStringLiteral("C");
  LargeFileCategory category = LargeFileCategory::all;
  LargeFileSizeFilter sizeFilter = LargeFileSizeFilter::gt100MB;
  LargeFileSort sort = LargeFileSort::sizeDesc;
  std::vector<FileNode> scannedFiles{};  // the last search's files, less what was recycled since
  OrderedPathSet selectedPaths{};
  bool isDeleting = false;
  std::optional<QString> statusMessage{};
  std::optional<QString> errorMessage{};

  struct Patch {
    std::optional<bool> isScanning{};
    std::optional<bool> hasScanned{};
    std::optional<QString> selectedDrive{};
    std::optional<LargeFileCategory> category{};
    std::optional<LargeFileSizeFilter> sizeFilter{};
    std::optional<LargeFileSort> sort{};
    std::optional<std::vector<FileNode>> scannedFiles{};
    std::optional<OrderedPathSet> selectedPaths{};
    std::optional<bool> isDeleting{};
    std::optional<QString> statusMessage{};
    std::optional<QString> errorMessage{};
  };
  // Fields not given keep their values, except the two messages, which are cleared.
  LargeFilesState copyWith(Patch patch) const;
};

// Whether `file` is shown under `category` with the state's size filter: the one rule of the
// shown list and of the count on the "Caches & Temp" chip. `rate` as for belongsToCategory.
bool isShownUnder(LargeFileCategory category, const LargeFilesState& state, const FileNode& file,
                  const SafetyRater& rate = {});

// The files the screen shows: at least the filter's size, of the chosen category, sorted.
std::vector<FileNode> filteredLargeFiles(const LargeFilesState& state);

class LargeFilesNotifier : public StateNotifier<LargeFilesState> {
 public:
  static constexpr int64_t kSearchMinBytes = 10 * 1024 * 1024;
  static constexpr int64_t kSearchMaxResults = 2500;

  LargeFilesNotifier(NativeBridgeService& bridge, const RecycleService& recycler, ActivityService& activity);

  // Searches drive `letter` (else the selected drive, else C). Never fails: a failure ends in
  // errorMessage. Only the newest search's answer changes the list.
  Future<void> scanDrive(std::optional<QString> letter = std::nullopt);
  // Selects another drive and searches it; the current one again does nothing.
  void selectDrive(const QString& letter);
  void toggleSelect(const QString& path);
  void selectAll(const std::vector<FileNode>& files);
  void clearSelection();
  void setCategory(LargeFileCategory category);
  void setSizeFilter(LargeFileSizeFilter filter);
  void setSort(LargeFileSort sort);
  // True when the file went to the Recycle Bin and left the list.
  Future<bool> recycleSingle(QString path);
  // True when at least one selected file went to the Recycle Bin.
  Future<bool> recycleSelected();

  // Follows the drive list: a list arriving while no drive is selected selects its first.
  void onDrives(const std::vector<DriveInfo>& drives);
  void followDrives(Subscription watch) { drivesWatch_ = std::move(watch); }
  void dispose() override;

 private:
  std::vector<FileNode> filesOf(const std::vector<engine::EncodableMap>& hits) const;

  NativeBridgeService& bridge_;
  const RecycleService& recycler_;
  ActivityService& activity_;
  Subscription drivesWatch_;
  uint64_t searchGeneration_ = 0;
  // The drive the listed files were found on (none before the first search that succeeded).
  std::optional<QString> listedDrive_;
};

extern const Provider<LargeFilesNotifier> largeFilesProvider;

}  // namespace volmera
