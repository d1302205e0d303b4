// The one-click junk clean of one drive: ask the host which junk categories of the drive hold
// anything, clean them all at once, record the outcome in the activity history, and report
// each step to an optional callback. Runs share nothing; a run goes on after its caller has gone,
// and a host call that outlasts its time-out is left to finish on its own (its late reply is
// ignored).
//
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QString>

#include "app/core/logging/logger.h"
#include "app/core/state/future.h"
#include "app/models/activity_record.h"
#include "engine/sequence_checker.h"

namespace volmera {

class ActivityService;
class NativeBridgeService;
class SettingsService;

enum class AutoCleanStep { initializing, scanning, cleaning, recording, completed };

// The step's caption ("Preparing Auto Clean…").
QString label(AutoCleanStep step);
// The share of the run done once the step is reached, 0.1 to 1.0.
double progress(AutoCleanStep step);

// At most one of alreadyClean, filesLocked and timedOut is true.
struct AutoCleanResult {
  int64_t bytesCleaned = 0;
  int64_t itemsDeleted = 0;
  std::vector<ActivityBreakdownItem> breakdown{};
  std::chrono::milliseconds duration{0};
  // Nothing was found to clean, or nothing was freed and no error was reported.
  bool alreadyClean = false;
  QString driveLetter{};
  // Nothing was freed but files failed to delete (in use).
  bool filesLocked = false;
  // The host did not answer the measuring or the cleaning in time: the outcome is unknown.
  bool timedOut = false;
};

class AutoCleanService {
 public:
  using ProgressCallback = std::function<void(AutoCleanStep step, const QString& message)>;

  static constexpr std::chrono::milliseconds kPreparePause{250};
  static constexpr std::chrono::milliseconds kScanTimeout{15'000};
  static constexpr std::chrono::milliseconds kPurgePause{200};
  static constexpr std::chrono::milliseconds kCleanupTimeout{25'000};

  // Running without asking, it takes from the Recycle Bin only what has lain there this long,
  // as it takes only old files from shared folders: what was thrown away today may still be
  // wanted back.
  static constexpr std::chrono::seconds kRecycleBinMinAge{24 * 60 * 60};

  // The categories the clean at exit empties: the user's temporary files, nothing else.
  static const std::vector<QString> kExitCategoryIds;

  static AutoCleanService& instance();

  AutoCleanService(NativeBridgeService& bridge, ActivityService& activity);

  // Cleans every non-empty junk category of `driveLetter` ("c:" and " c" mean "C"), or, with
  // `onlyCategoryIds`, only those of them. Fails with the bridge's FileOperationException when
  // the host answers either call with an error; nothing is recorded then.
  Future<AutoCleanResult> performAutoClean(QString driveLetter, ProgressCallback onProgress = {},
                                           std::optional<std::vector<QString>> onlyCategoryIds = std::nullopt);

 private:
  NativeBridgeService& bridge_;
  ActivityService& activity_;
  Logger log_{"AutoCleanService"};
  engine::SequenceChecker sequence_;
};

// The clean at exit: when "Auto-empty Temporary Files on Exit" is on, an auto clean of drive C
// limited to the user's temporary files (never the Recycle Bin or a cache); an empty future
// when the setting is off. Never fails: a failure is logged.
Future<void> cleanTemporaryFilesOnExit(const SettingsService& settings, AutoCleanService& autoClean);

}  // namespace volmera
