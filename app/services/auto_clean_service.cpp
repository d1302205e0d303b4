/*
 * Runs the auto clean of one drive as a coroutine. It reports each AutoCleanStep through a local
 * helper and asks the bridge to measure the drive's junk categories within kScanTimeout. It keeps
 * the categories that measured something (and, when asked, only the listed ones) and asks the
 * bridge to clean them within kCleanupTimeout. The cleanup summary feeds cleanupBreakdown and,
 * when anything was freed, a single activity record; the result's flags and the final message come
 * from the same figures. The exit clean reuses performAutoClean with kExitCategoryIds and only
 * logs its failure.
 */
#include "app/services/auto_clean_service.h"

#include <algorithm>

#include "app/core/state/clock.h"
#include "app/models/cleanup_category_item.h"
#include "app/services/activity_service.h"
#include "app/services/cleanup_breakdown.h"
#include "app/services/native_bridge_service.h"
#include "app/services/settings_service.h"

namespace volmera {
namespace {

// Both time-outs, measuring and cleaning, end with this same completed message.
QString completedTimedOut(const QString& letter) {
  return QStringLiteral("Drive %1: took too long to respond. Try again later.").arg(letter);
}

// Clamped at zero, so a clock set back between start and now gives a duration of 0 rather than a
// negative one.
std::chrono::milliseconds since(const QDateTime& start) {
  return std::chrono::milliseconds(std::max<qint64>(0, start.msecsTo(clock().now())));
}

// A category that measured 0 bytes and 0 items is dropped even when listed. Without onlyIds every
// other category is kept; with it, only listed ids are kept, so an empty list keeps none.
bool wanted(const CleanupCategoryItem& category, const std::optional<std::vector<QString>>& onlyIds) {
  if (category.totalBytes < 1 && category.itemCount < 1) return false;
  return !onlyIds || std::find(onlyIds->begin(), onlyIds->end(), category.id) != onlyIds->end();
}

}  // namespace

QString label(AutoCleanStep step) {
  switch (step) {
    case AutoCleanStep::initializing: return QStringLiteral("Preparing Auto Clean\u2026");
    case AutoCleanStep::scanning: return QStringLiteral("Scanning temporary files & caches\u2026");
    case AutoCleanStep::cleaning: return QStringLiteral("Purging junk files, browser caches & logs\u2026");
    case AutoCleanStep::recording: return QStringLiteral("Recording cleanup metrics\u2026");
    case AutoCleanStep::completed: return QStringLiteral("Drive Auto Clean completed!");
  }
  return {};
}

// The shares rise in step order, from 0.1 for initializing to 1.0 for completed. The trailing 0 is
// reached only by a value outside the enumeration.
double progress(AutoCleanStep step) {
  switch (step) {
    case AutoCleanStep::initializing: return 0.1;
    case AutoCleanStep::scanning: return 0.35;
    case AutoCleanStep::cleaning: return 0.75;
    case AutoCleanStep::recording: return 0.9;
    case AutoCleanStep::completed: return 1.0;
  }
  return 0;
}

// performAutoClean's onlyIds filter limits the exit clean to this one id.
const std::vector<QString> AutoCleanService::kExitCategoryIds = {QStringLiteral("user_temp")};

// Built on first call from the bridge and activity singletons, and kept until the process ends.
AutoCleanService& AutoCleanService::instance() {
  static AutoCleanService service(NativeBridgeService::instance(), ActivityService::instance());
  return service;
}

AutoCleanService::AutoCleanService(NativeBridgeService& bridge, ActivityService& activity)
    : bridge_(bridge), activity_(activity) {}

Future<AutoCleanResult> AutoCleanService::performAutoClean(QString driveLetter, ProgressCallback onProgress,
                                                           std::optional<std::vector<QString>> onlyCategoryIds) {
  sequence_.checkCalledOnValidSequence();
  // Capturing onProgress by reference is sound because the coroutine frame holds the parameter
  // across every co_await. An empty callback is skipped.
  const auto report = [&onProgress](AutoCleanStep step, const QString& message) {
    if (onProgress) onProgress(step, message);
  };
  // remove() edits this by-value copy, not the caller's string: "c:" and " c" both become "C".
  const QString letter = driveLetter.remove(QLatin1Char(':')).trimmed().toUpper();
  const std::string letterUtf8 = letter.toStdString();
  // Every duration below is measured from this point, including the duration of a timed-out run.
  const QDateTime started = clock().now();
  log_.info("Starting Auto Clean on drive " + letterUtf8 + ":");

  report(AutoCleanStep::initializing, QStringLiteral("Initializing auto cleanup for drive %1:\u2026").arg(letter));
  co_await delay(kPreparePause);

  report(AutoCleanStep::scanning, QStringLiteral("Scanning system junk, caches, and temporary files\u2026"));
  // withTimeout gives nullopt when no reply comes within 15 s. A host error still throws out of
  // the co_await, so nothing below runs and nothing is recorded.
  Future<std::optional<NativeBridgeService::MapList>> measuring =
      withTimeout(bridge_.scanCleanableCategories(letterUtf8), kScanTimeout);
  const std::optional<NativeBridgeService::MapList> measured = co_await measuring;
  if (!measured) {
    log_.warning("scanCleanableCategories timed out after 15s");
    report(AutoCleanStep::completed, completedTimedOut(letter));
    // A measuring time-out sets only the duration, the letter and timedOut; no cleaning is
    // attempted.
    co_return AutoCleanResult{.duration = since(started), .driveLetter = letter, .timedOut = true};
  }
  std::vector<CleanupCategoryItem> candidates;
  // For example, 5 reply maps of which 2 measured nothing give 3 candidates.
  for (const engine::EncodableMap& map : *measured) {
    CleanupCategoryItem category = CleanupCategoryItem::fromMap(map);
    if (wanted(category, onlyCategoryIds)) candidates.push_back(std::move(category));
  }

  // Nothing is worth cleaning, so alreadyClean is set without a second host call.
  if (candidates.empty()) {
    log_.info("Drive " + letterUtf8 + ": is already completely clean.");
    report(AutoCleanStep::completed, QStringLiteral("Drive %1: is already clean and optimized.").arg(letter));
    co_return AutoCleanResult{.duration = since(started), .alreadyClean = true, .driveLetter = letter};
  }

  report(AutoCleanStep::cleaning, QStringLiteral("Purging %1 junk categories safely\u2026").arg(candidates.size()));
  co_await delay(kPurgePause);

  std::vector<std::string> ids;
  for (const CleanupCategoryItem& category : candidates) ids.push_back(category.id.toStdString());
  // The ids go as UTF-8 strings together with kRecycleBinMinAge, so the Recycle Bin gives up only
  // items older than a day.
  Future<std::optional<engine::EncodableMap>> cleaning =
      withTimeout(bridge_.performCategoryCleanup(std::move(ids), letterUtf8, kRecycleBinMinAge), kCleanupTimeout);
  const std::optional<engine::EncodableMap> reply = co_await cleaning;
  // A cleaning time-out does not end the run: the summary stays default (zeros, no breakdown), so
  // freedAnything is false and the run still reports and returns.
  if (!reply) log_.warning("performCategoryCleanup timed out after 25s");
  const CleanupSummaryResult summary = reply ? CleanupSummaryResult::fromMap(*reply) : CleanupSummaryResult{};
  const int64_t bytes = summary.bytesCleaned;
  const int64_t items = summary.itemsDeleted;
  const int64_t errors = summary.errorsCount;
  const bool freedAnything = bytes > 0 || items > 0;
  // When nothing was freed, the fallback is empty, so measured sizes are never shown as reclaimed.
  // When something was freed but the summary lists no freeing entry, the measured candidates stand
  // in.
  const std::vector<ActivityBreakdownItem> breakdown =
      cleanupBreakdown(summary, freedAnything ? candidates : std::vector<CleanupCategoryItem>{});

  report(AutoCleanStep::recording, QStringLiteral("Logging reclaimed storage history\u2026"));
  if (freedAnything) {
    CleanupActivity cleanup{
        .category = ActivityCategory::systemCleaner,
        .title = QStringLiteral("Auto Clean (%1:)").arg(letter),
        .description = QStringLiteral("Automated 1-click cleanup: ") + breakdownNames(breakdown),
        .bytes = bytes,
        .items = items,
        .breakdown = breakdown,
        .driveLetter = letter,
        .duration = since(started),
    };
    // Awaited before the result is built; a failure to record propagates out of performAutoClean.
    co_await activity_.recordCleanup(std::move(cleanup));
  }

  const std::chrono::milliseconds elapsed = since(started);
  // At most one flag holds, because alreadyClean needs a reply and no errors, filesLocked needs
  // errors, and timedOut needs no reply. For example, a reply with 0 bytes, 0 items and 3 errors
  // gives filesLocked. No reply gives timedOut only, since the default summary has 0 errors.
  AutoCleanResult result{
      .bytesCleaned = bytes,
      .itemsDeleted = items,
      .breakdown = breakdown,
      .duration = elapsed,
      .alreadyClean = reply && !freedAnything && errors == 0,
      .driveLetter = letter,
      .filesLocked = !freedAnything && errors > 0,
      .timedOut = !reply,
  };
  if (result.timedOut) {
    report(AutoCleanStep::completed, completedTimedOut(letter));
  } else if (result.filesLocked) {
    report(AutoCleanStep::completed, QStringLiteral("Temporary files are in use by open applications."));
  } else if (bytes < 1) {
    report(AutoCleanStep::completed, QStringLiteral("Drive %1: is already clean.").arg(letter));
  } else {
    report(AutoCleanStep::completed, QStringLiteral("Successfully reclaimed storage!"));
  }
  log_.info("Auto Clean finished in " + std::to_string(elapsed.count()) + "ms. Freed " + std::to_string(bytes) +
            " bytes (" + std::to_string(items) + " items, " + std::to_string(errors) + " errors).");
  co_return result;
}

namespace {

// Any std::exception from the run (a host error or a failed record) is logged and goes no further,
// so this future completes normally.
Future<void> cleanTemporaryFiles(AutoCleanService& autoClean) {
  try {
    // Drive C, with no progress callback and only kExitCategoryIds.
    Future<AutoCleanResult> run = autoClean.performAutoClean(QStringLiteral("C"), {}, AutoCleanService::kExitCategoryIds);
    co_await run;
  } catch (const std::exception& error) {
    Logger("AutoCleanService").warning("Auto Clean on exit failed", error);
  }
}

}  // namespace

Future<void> cleanTemporaryFilesOnExit(const SettingsService& settings, AutoCleanService& autoClean) {
  // The setting is read once, at the call; the run that starts is not affected by later changes to
  // it.
  if (!settings.getAutoCleanTempOnExit()) return {};
  return cleanTemporaryFiles(autoClean);
}

}  // namespace volmera
