/*
 * Drives AutoCleanService through a whole auto-clean run, using the manual host channel, fake
 * clock and manual scheduler from LogicTest so that each pause, host call and answer happens
 * exactly when a test says. A run starts with performAutoClean and waits kPreparePause. It then
 * asks the host to scanCleanableCategories, waits kPurgePause, sends performCleanup for the
 * non-empty categories and records the outcome in the activity history. The tests check the
 * reported steps and their progress values, the arguments sent to the host, and the result flags
 * for nothing freed, locked files and time-outs. They also check the recorded description and the
 * clean-on-exit helper, which runs the same service on drive C.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/errors/app_exception.h"
#include "app/services/auto_clean_service.h"
#include "app/services/settings_service.h"
#include "logic_test_support.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using std::chrono::milliseconds;

// Builds one category as the scan answers it, always marked safe; the name is derived from the id
// so that cases falling back to measured names can expect "Name of a".
EncodableMap category(const char* id, int64_t bytes, int64_t items, const char* group = "System") {
  return {{"id", id}, {"name", std::string("Name of ") + id}, {"group", group}, {"isSafe", true},
          {"totalBytes", bytes}, {"itemCount", items}};
}

// Builds one breakdown entry as the cleanup answer lists it; size uses the key bytes, not
// totalBytes as in a measured category.
EncodableMap entry(const char* id, const char* name, int64_t bytes, int64_t items) {
  return {{"id", id}, {"name", name}, {"bytes", bytes}, {"itemCount", items}};
}

// Builds a cleanup answer; with the default empty breakdown the service falls back to the measured
// categories when bytes were freed.
EncodableMap summary(int64_t bytes, int64_t items, int64_t errors, EncodableList breakdown = {}) {
  return {{"bytesCleaned", bytes}, {"itemsDeleted", items}, {"errorsCount", errors}, {"breakdown", std::move(breakdown)}};
}

class AutoCleanTest : public testing::LogicTest {
 protected:
  // One call of the progress callback, compared whole so a test can match the exact sequence of
  // steps and messages.
  struct Step {
    AutoCleanStep step;
    QString message;
    friend bool operator==(const Step&, const Step&) = default;
  };

  // Moves the scheduler and the clock on together.
  void wait(milliseconds time) {
    // Advancing both together keeps the duration the service measures equal to the sum of a test's
    // waits, e.g. 500ms in the first test.
    clock.advance(time);
    scheduler.advance(time);
  }

  // The letter is passed as typed, so the normalization the tests observe (" d: " becoming D) is
  // the service's own.
  Future<AutoCleanResult> start(QString letter = "C") {
    return service.performAutoClean(std::move(letter), [this](AutoCleanStep step, const QString& message) {
      steps.push_back({step, message});
    });
  }

  // Runs one auto clean whose measuring answers `categories` and, when asked, whose cleanup
  // answers `cleaned`.
  AutoCleanResult run(EncodableList categories, EncodableMap cleaned = summary(0, 0, 0)) {
    Future<AutoCleanResult> result = start();
    wait(AutoCleanService::kPreparePause);
    // The scan is only sent once the prepare pause has elapsed, so pending() finds it only after
    // the wait above.
    pending("scanCleanableCategories").succeed(std::move(categories));
    // Lets the scan's continuation run; when every category is empty the run finishes here without
    // a cleanup call, which the check below detects.
    scheduler.runPending();
    if (!result.isReady()) {
      wait(AutoCleanService::kPurgePause);
      pending("performCleanup").succeed(std::move(cleaned));
    }
    return await(result);
  }

  // Matches a log message exactly, not as a substring.
  bool logged(const std::string& text) const {
    for (const LogRecord& record : logs.records) {
      if (record.message == text) return true;
    }
    return false;
  }

  // Built on the fixture's bridge and activity history, which each test inspects afterward.
  AutoCleanService service{bridge, activity};
  std::vector<Step> steps;
};

TEST_F(AutoCleanTest, CleansEveryNonEmptyCategoryRecordsItAndReportsEachStep) {
  // The letter is trimmed, upper-cased and stripped of its colon: the messages say D: and the host
  // receives D.
  Future<AutoCleanResult> running = start(" d: ");
  // The initializing step is reported synchronously by performAutoClean, before any pause elapses.
  EXPECT_EQ(steps, (std::vector<Step>{{AutoCleanStep::initializing, "Initializing auto cleanup for drive D:\u2026"}}));
  EXPECT_TRUE(calls().empty());  // the pause comes first
  wait(AutoCleanService::kPreparePause);
  testing::ManualChannel::Call& scan = pending("scanCleanableCategories");
  EXPECT_EQ(scan.argument("driveLetter"), EncodableValue("D"));
  // empty has 0 bytes and 0 items and is skipped; b has 0 bytes but 3 items and is still cleaned,
  // so items alone make a category non-empty.
  scan.succeed(EncodableList{category("a", 10, 1), category("empty", 0, 0), category("b", 0, 3, "Browsers"),
                             category("c", 5, 1, "RecycleBin")});
  scheduler.runPending();
  EXPECT_EQ(steps.back(), (Step{AutoCleanStep::cleaning, "Purging 3 junk categories safely\u2026"}));

  wait(AutoCleanService::kPurgePause);
  testing::ManualChannel::Call& cleanup = pending("performCleanup");
  EXPECT_EQ(testing::texts(cleanup.argument("categories")), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cleanup.argument("driveLetter"), EncodableValue("D"));
  // Run without a question, it leaves in the Recycle Bin what went there within the last day.
  EXPECT_EQ(cleanup.argument("recycleBinMinAgeSeconds"), EncodableValue(int32_t{24 * 60 * 60}));
  // This extra 50ms counts toward the measured duration of 500ms checked below.
  wait(milliseconds(50));
  cleanup.succeed(summary(15, 5, 0, {entry("a", "A", 10, 1), entry("b", "B", 0, 3), entry("c", "C", 5, 1)}));
  const AutoCleanResult result = await(running);

  EXPECT_EQ(result.bytesCleaned, 15);
  EXPECT_EQ(result.itemsDeleted, 5);
  EXPECT_EQ(result.driveLetter, "D");
  EXPECT_EQ(result.duration, milliseconds(500));
  EXPECT_FALSE(result.alreadyClean || result.filesLocked || result.timedOut);
  const std::vector<ActivityBreakdownItem> breakdown{{"A", 10, 1}, {"B", 0, 3}, {"C", 5, 1}};
  EXPECT_EQ(result.breakdown, breakdown);

  const std::vector<Step> tail(steps.end() - 2, steps.end());
  EXPECT_EQ(tail, (std::vector<Step>{{AutoCleanStep::recording, "Logging reclaimed storage history\u2026"},
                                     {AutoCleanStep::completed, "Successfully reclaimed storage!"}}));
  std::vector<double> progresses;
  for (const Step& step : steps) progresses.push_back(progress(step.step));
  // Five steps in order: initializing 0.1, the step reported when scanning starts 0.35, cleaning
  // 0.75, recording 0.9 and completed 1.0.
  EXPECT_EQ(progresses, (std::vector<double>{0.1, 0.35, 0.75, 0.9, 1.0}));

  ASSERT_EQ(activity.records().size(), 1u);
  const ActivityHistory records = activity.records();
  const ActivityRecord& record = records.front();
  EXPECT_EQ(record.title, "Auto Clean (D:)");
  EXPECT_EQ(record.description, "Automated 1-click cleanup: A, B, C");
  EXPECT_EQ(record.category, ActivityCategory::systemCleaner);
  EXPECT_EQ(record.bytesAffected, 15);
  EXPECT_EQ(record.itemCount, 5);
  EXPECT_EQ(record.driveLetter, "D");
  EXPECT_EQ(record.duration, milliseconds(500));
  EXPECT_EQ(record.breakdown, breakdown);
  EXPECT_TRUE(logged("Starting Auto Clean on drive D:"));
  EXPECT_TRUE(logged("Auto Clean finished in 500ms. Freed 15 bytes (5 items, 0 errors)."));
}

TEST_F(AutoCleanTest, TheRecordedBreakdownAndItsDescription) {
  // Five 1-byte categories; every case frees bytes and adds a record, so records().front() being
  // checked per case means the newest record is first.
  const EncodableList five{category("a", 1, 1), category("b", 1, 1), category("c", 1, 1), category("d", 1, 1),
                           category("e", 1, 1)};
  // The description shows at most three names and then "+N more". Entries that freed nothing are
  // left out, and an empty name falls back to the id. Without a breakdown, the measured categories
  // supply the names and sizes.
  struct Case {
    const char* what;
    EncodableMap cleaned;
    std::vector<ActivityBreakdownItem> breakdown;
    const char* description;
  } cases[] = {
      {"five categories",
       summary(5, 5, 0, {entry("a", "A", 1, 1), entry("b", "B", 1, 1), entry("c", "C", 1, 1), entry("d", "D", 1, 1),
                         entry("e", "E", 1, 1)}),
       {{"A", 1, 1}, {"B", 1, 1}, {"C", 1, 1}, {"D", 1, 1}, {"E", 1, 1}},
       "Automated 1-click cleanup: A, B, C +2 more"},
      {"nothing freed in two, one without a name",
       summary(3, 3, 1, {entry("a", "A", 1, 1), entry("b", "B", 0, 0), entry("c", "", 2, 2), entry("d", "D", 0, 0)}),
       {{"A", 1, 1}, {"c", 2, 2}},
       "Automated 1-click cleanup: A, c"},
      {"freed but no breakdown: the measured categories",
       summary(5, 5, 0),
       {{"Name of a", 1, 1}, {"Name of b", 1, 1}, {"Name of c", 1, 1}, {"Name of d", 1, 1}, {"Name of e", 1, 1}},
       "Automated 1-click cleanup: Name of a, Name of b, Name of c +2 more"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const AutoCleanResult result = run(five, c.cleaned);
    EXPECT_EQ(result.breakdown, c.breakdown);
    EXPECT_EQ(activity.records().front().breakdown, c.breakdown);
    EXPECT_EQ(activity.records().front().description, c.description);
  }
}

TEST_F(AutoCleanTest, OutcomesWhenNothingWasFreed) {
  // No bytes, items or errors gives alreadyClean; errors alone give filesLocked. Deleted items
  // with no bytes are still recorded, although the message reads as already clean. When every
  // category is empty, no cleanup is sent and the message adds "and optimized".
  struct Case {
    const char* what;
    EncodableList categories;
    std::optional<EncodableMap> cleaned;  // none: no cleanup call is expected
    bool alreadyClean, filesLocked, recorded;
    const char* completed;
  } cases[] = {
      {"only empty categories", {category("a", 0, 0), category("b", 0, 0)}, std::nullopt, true, false, false,
       "Drive C: is already clean and optimized."},
      {"nothing freed, no errors", {category("a", 9, 1)}, summary(0, 0, 0), true, false, false,
       "Drive C: is already clean."},
      {"nothing freed, files in use", {category("a", 9, 1)}, summary(0, 0, 2), false, true, false,
       "Temporary files are in use by open applications."},
      {"items but no bytes", {category("a", 9, 4)}, summary(0, 4, 0), false, false, true, "Drive C: is already clean."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Cleared per case so methods() and steps.back() see only this run.
    calls_->clear();
    steps.clear();
    const size_t recordsBefore = activity.records().size();
    // When no cleanup is expected, the empty map passed on is never sent.
    const AutoCleanResult result = run(c.categories, c.cleaned.value_or(EncodableMap{}));
    // Only the scan is sent when every category measured empty.
    EXPECT_EQ(methods().size(), c.cleaned ? 2u : 1u);
    EXPECT_EQ(result.alreadyClean, c.alreadyClean);
    EXPECT_EQ(result.filesLocked, c.filesLocked);
    EXPECT_FALSE(result.timedOut);
    EXPECT_EQ(activity.records().size(), recordsBefore + (c.recorded ? 1 : 0));
    EXPECT_EQ(steps.back(), (Step{AutoCleanStep::completed, c.completed}));
  }
}

TEST_F(AutoCleanTest, AHostThatDoesNotAnswerInTimeIsATimeOutNotAClean) {
  for (const char* slow : {"scanCleanableCategories", "performCleanup"}) {
    SCOPED_TRACE(slow);
    calls_->clear();
    steps.clear();
    Future<AutoCleanResult> running = start();
    wait(AutoCleanService::kPreparePause);
    // To reach the cleanup, the scan must be answered and the purge pause passed first.
    if (std::string(slow) == "performCleanup") {
      pending("scanCleanableCategories").succeed(EncodableList{category("a", 9, 1)});
      scheduler.runPending();
      wait(AutoCleanService::kPurgePause);
    }
    testing::ManualChannel::Call& unanswered = pending(slow);
    // One millisecond short of the limit the run is still waiting, which pins the time-out to
    // exactly kScanTimeout or kCleanupTimeout after the call was sent.
    wait((std::string(slow) == "performCleanup" ? AutoCleanService::kCleanupTimeout : AutoCleanService::kScanTimeout) -
         milliseconds(1));
    EXPECT_FALSE(running.isReady());
    wait(milliseconds(1));
    const AutoCleanResult result = await(running);
    EXPECT_TRUE(result.timedOut);
    EXPECT_FALSE(result.alreadyClean || result.filesLocked);
    EXPECT_EQ(result.bytesCleaned, 0);
    EXPECT_EQ(steps.back(), (Step{AutoCleanStep::completed, "Drive C: took too long to respond. Try again later."}));
    // The log names the cleanup call performCategoryCleanup and gives the limits as 15s for the
    // scan and 25s for the cleanup.
    EXPECT_TRUE(logged(std::string(slow == std::string("performCleanup") ? "performCategoryCleanup" : slow) +
                       " timed out after " + (std::string(slow) == "performCleanup" ? "25s" : "15s")));

    // The late answer is ignored.
    const size_t stepsBefore = steps.size();
    // An answer arriving after the time-out must change nothing: no further steps, no record and
    // no further host call.
    unanswered.succeed(std::string(slow) == "performCleanup" ? EncodableValue(summary(9, 1, 0))
                                                            : EncodableValue(EncodableList{category("a", 9, 1)}));
    wait(milliseconds(1000));
    EXPECT_EQ(steps.size(), stepsBefore);
    EXPECT_TRUE(activity.records().empty());
    EXPECT_EQ(calls().size(), std::string(slow) == "performCleanup" ? 2u : 1u);
  }
}

TEST_F(AutoCleanTest, AHostErrorFailsTheRunAndRecordsNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {"scanCleanableCategories", "Failed to scan cleanable categories."},
      {"performCleanup", "Failed to clean selected categories."},
  };
  for (const auto& [failing, message] : cases) {
    SCOPED_TRACE(failing);
    Future<AutoCleanResult> running = start();
    wait(AutoCleanService::kPreparePause);
    if (std::string(failing) == "performCleanup") {
      pending("scanCleanableCategories").succeed(EncodableList{category("a", 9, 1)});
      scheduler.runPending();
      wait(AutoCleanService::kPurgePause);
    }
    // A host error surfaces as a FileOperationException whose message depends on which call
    // failed.
    pending(failing).fail();
    scheduler.runPending();
    ASSERT_TRUE(running.hasError());
    // An exception of another type is not caught here and escapes, which fails the test.
    try {
      running.value();
    } catch (const FileOperationException& error) {
      EXPECT_EQ(error.message(), message);
    }
    EXPECT_TRUE(activity.records().empty());
  }
}

// Adds a SettingsService on the preferences store so cleanTemporaryFilesOnExit can read the
// on-exit flag.
class CleanOnExitTest : public AutoCleanTest {
 protected:
  // Settings are loaded before any test reads or changes them.
  CleanOnExitTest() { await(settings.initialize()); }
  SettingsService settings{[this] { return openStore(preferencesFile); }};
};

TEST_F(CleanOnExitTest, DoesNothingWhenTheSettingIsOff) {
  // With the setting off, an invalid Future is returned, and even a minute later nothing was sent
  // to the host.
  EXPECT_FALSE(cleanTemporaryFilesOnExit(settings, service).valid());
  wait(milliseconds(60'000));
  EXPECT_TRUE(calls().empty());
}

TEST_F(CleanOnExitTest, CleansOnlyTheUsersTemporaryFilesOfDriveCAndEndsWithTheRun) {
  await(settings.setAutoCleanTempOnExit(true));
  Future<void> exitWork = cleanTemporaryFilesOnExit(settings, service);
  ASSERT_TRUE(exitWork.valid());
  wait(AutoCleanService::kPreparePause);
  testing::ManualChannel::Call& scan = pending("scanCleanableCategories");
  EXPECT_EQ(scan.argument("driveLetter"), EncodableValue("C"));
  scan.succeed(EncodableList{category("user_temp", 100, 3), category("system_temp", 50, 1),
                             category("chrome_cache", 70, 7, "Browsers"), category("recycle_bin", 900, 2, "RecycleBin"),
                             category("app_cache", 10, 1, "Apps")});
  scheduler.runPending();
  wait(AutoCleanService::kPurgePause);
  testing::ManualChannel::Call& cleanup = pending("performCleanup");
  // Of the five non-empty categories, only user_temp is sent, whatever its group or size.
  EXPECT_EQ(testing::texts(cleanup.argument("categories")), std::vector<std::string>{"user_temp"});
  // The exit work stays pending while the cleanup is outstanding and completes together with the
  // run.
  EXPECT_FALSE(exitWork.isReady());
  cleanup.succeed(summary(100, 3, 0, {entry("user_temp", "User Temporary Files", 100, 3)}));
  scheduler.runPending();
  EXPECT_TRUE(exitWork.isReady());
  EXPECT_FALSE(exitWork.hasError());
  ASSERT_EQ(activity.records().size(), 1u);
  EXPECT_EQ(activity.records().front().title, "Auto Clean (C:)");
}

TEST_F(CleanOnExitTest, AFailedCleanEndsTheExitWorkWithoutAnError) {
  await(settings.setAutoCleanTempOnExit(true));
  Future<void> exitWork = cleanTemporaryFilesOnExit(settings, service);
  wait(AutoCleanService::kPreparePause);
  // A failed scan is logged and swallowed, so the exit work completes without an error.
  pending("scanCleanableCategories").fail();
  scheduler.runPending();
  EXPECT_TRUE(exitWork.isReady());
  EXPECT_FALSE(exitWork.hasError());
  EXPECT_TRUE(logged("Auto Clean on exit failed"));
}

}  // namespace
}  // namespace volmera
