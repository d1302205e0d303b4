/*
 * Exercises CleanerNotifier, the controller behind the cleaner screen, against the manual host
 * channel and scheduler. Constructing it starts a measurement at once, and the answer fills the
 * category list. Only categories of the System, Browsers, Apps and RecycleBin groups are ticked
 * and counted. performCleanup sends the ticked non-empty categories, records what was freed,
 * reloads the drive list and measures again, keeping the user's ticks. The tests also cover
 * summary texts, the recorded description, the case with nothing to send, and errors that keep the
 * list and set error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/core/state/provider_scope.h"
#include "app/features/cleaner/cleaner_provider.h"
#include "app/features/drives/drives_provider.h"
#include "logic_test_support.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Builds one category as the scan answers it; unlike the auto-clean tests, no isSafe flag is sent.
EncodableMap category(const char* id, const char* name, const char* group, int64_t bytes, int64_t items) {
  return {{"id", id}, {"name", name}, {"group", group}, {"totalBytes", bytes}, {"itemCount", items}};
}

// The catalogue as the host lists it, with a category of a group the screen does not show.
const EncodableList kCatalogue{
    category("user_temp", "User Temporary Files", "System", 2048, 10),
    category("crash_dumps", "Crash Dumps", "System", 0, 0),
    category("chrome_cache", "Chrome Cache", "Browsers", 1024, 5),
    category("app_cache", "App & Media Caches", "Apps", 4096, 7),
    category("elsewhere", "Somewhere Else", "Elsewhere", 8192, 9),
    category("recycle_bin", "Recycle Bin", "RecycleBin", 512, 0),
};

class CleanerTest : public testing::LogicTest {
 protected:
  // A controller whose first measurement answered `catalogue`.
  std::unique_ptr<CleanerNotifier> measured(EncodableList catalogue = kCatalogue) {
    // The constructor sends the first scan, so the notifier is already scanning before the test
    // answers it.
    auto cleaner = std::make_unique<CleanerNotifier>(bridge, activity, scope);
    EXPECT_TRUE(cleaner->state().isScanning);
    EXPECT_EQ(cleanerSubtitle(cleaner->state()), "Analyzing system temp, caches, and browser storage...");
    pending("scanCleanableCategories").succeed(std::move(catalogue));
    // Running pending work applies the answered catalogue to the state.
    scheduler.runPending();
    return cleaner;
  }
  // Ids of ticked categories in list order.
  std::vector<std::string> selectedIds(const CleanerState& state) const {
    std::vector<std::string> ids;
    for (const auto& c : state.categories) {
      if (c.isSelected) ids.push_back(c.id.toStdString());
    }
    return ids;
  }
  // Runs a cleanup answered with `summary`, then the measurement after it with `catalogue`.
  void clean(CleanerNotifier& cleaner, EncodableMap summary, EncodableList catalogue = kCatalogue) {
    // Order matters: the cleanup answer comes first, and running pending work lets the notifier
    // send the rescan, which must be answered before done completes.
    Future<void> done = cleaner.performCleanup();
    EXPECT_TRUE(cleaner.state().isCleaning);
    pending("performCleanup").succeed(std::move(summary));
    scheduler.runPending();
    pending("scanCleanableCategories").succeed(std::move(catalogue));
    await(done);
  }

  // Shared provider scope through which the notifier refreshes drivesProvider after a cleanup.
  ProviderScope scope;
};

TEST_F(CleanerTest, MeasuresTheSystemDriveAndSelectsOnlyWhatTheScreenShows) {
  auto cleaner = measured();
  // The first call carries no arguments at all, which selects the system drive.
  EXPECT_TRUE(calls().front()->arguments.IsNull());  // no drive letter: the system drive
  const CleanerState& s = cleaner->state();
  EXPECT_FALSE(s.isScanning);
  ASSERT_EQ(s.categories.size(), 6u);
  // elsewhere is listed but never ticked because its group is not shown; crash_dumps is ticked
  // even at 0 bytes.
  EXPECT_EQ(selectedIds(s),
            (std::vector<std::string>{"user_temp", "crash_dumps", "chrome_cache", "app_cache", "recycle_bin"}));
  // Totals leave out elsewhere: 2048+1024+4096+512 = 7680 bytes, shown as 7.5 KB; items 10+0+5+7+0
  // = 22.
  EXPECT_EQ(s.totalCleanableBytes(), 2048 + 1024 + 4096 + 512);
  EXPECT_EQ(s.selectedCleanableBytes(), 2048 + 1024 + 4096 + 512);
  EXPECT_EQ(s.selectedItemCount(), 22);
  EXPECT_EQ(cleanerSubtitle(s), "7.5 KB ready to clean (22 items)");

  cleaner->toggleCategory("chrome_cache");
  cleaner->toggleCategory("app_cache");
  cleaner->toggleCategory("elsewhere");  // not shown: stays unselected
  EXPECT_EQ(selectedIds(cleaner->state()), (std::vector<std::string>{"user_temp", "crash_dumps", "recycle_bin"}));
  // Without chrome_cache and app_cache: 2048+512 = 2560 bytes (2.5 KB) and 10+0 = 10 items.
  EXPECT_EQ(cleanerSubtitle(cleaner->state()), "2.5 KB ready to clean (10 items)");
  cleaner->toggleCategory("chrome_cache");
  // Ticking chrome_cache again adds its 1024 bytes: 2560+1024 = 3584.
  EXPECT_EQ(cleaner->state().selectedCleanableBytes(), 3584);
}

TEST_F(CleanerTest, CleansTheChosenShownCategoriesRecordsAndMeasuresAgain) {
  auto cleaner = measured();
  auto drivesBefore = scope.read(drivesProvider);
  // Leaves user_temp, crash_dumps, chrome_cache and app_cache ticked; crash_dumps measured 0 bytes
  // and is not sent.
  cleaner->toggleCategory("recycle_bin");

  Future<void> done = cleaner->performCleanup();
  ASSERT_EQ(calls().back()->method, "performCleanup");
  // Selected and above 0 bytes only; a category the screen does not show never goes.
  EXPECT_EQ(testing::texts(calls().back()->argument("categories")),
            (std::vector<std::string>{"user_temp", "chrome_cache", "app_cache"}));
  // Asked first, the cleaner empties the whole Recycle Bin when it is chosen.
  EXPECT_TRUE(calls().back()->argument("recycleBinMinAgeSeconds").IsNull());
  EXPECT_TRUE(calls().back()->argument("driveLetter").IsNull());
  // The breakdown mixes an empty name, a 0-byte entry and an id missing from the list; the record
  // keeps only entries that freed bytes, naming an unnamed one by its id.
  pending("performCleanup").succeed(EncodableMap{
      {"bytesCleaned", int64_t{3072}}, {"itemsDeleted", int64_t{15}}, {"errorsCount", int64_t{0}},
      {"breakdown", EncodableList{EncodableMap{{"id", "user_temp"}, {"name", ""}, {"bytes", int64_t{2048}}, {"itemCount", int64_t{10}}},
                                  EncodableMap{{"id", "chrome_cache"}, {"name", "Chrome Cache"}, {"bytes", int64_t{0}}, {"itemCount", int64_t{0}}},
                                  EncodableMap{{"id", "x"}, {"name", "Chrome Cache 2"}, {"bytes", int64_t{1024}}, {"itemCount", int64_t{5}}}}}});
  scheduler.runPending();
  // Still cleaning until the follow-up scan answers.
  EXPECT_TRUE(cleaner->state().isCleaning);
  pending("scanCleanableCategories").succeed(EncodableList{category("user_temp", "User Temporary Files", "System", 0, 0)});
  await(done);

  const CleanerState& s = cleaner->state();
  EXPECT_FALSE(s.isCleaning);
  ASSERT_TRUE(s.lastResult.has_value());
  // 3072 bytes formats as 3.0 KB.
  EXPECT_EQ(cleanerResultText(*s.lastResult), "Freed 3.0 KB (15 files)");
  ASSERT_EQ(s.categories.size(), 1u);
  // The new list has nothing left to clean, so the subtitle changes.
  EXPECT_EQ(cleanerSubtitle(s), "Your system is clean and optimized!");
  ASSERT_EQ(activity.records().size(), 1u);
  const ActivityHistory records = activity.records();
  const ActivityRecord& record = records.front();
  EXPECT_EQ(record.title, "System & Junk Cleanup");
  EXPECT_EQ(record.description, "Cleaned user_temp, Chrome Cache 2");
  EXPECT_EQ(record.category, ActivityCategory::systemCleaner);
  EXPECT_EQ(record.bytesAffected, 3072);
  EXPECT_EQ(record.breakdown, (std::vector<ActivityBreakdownItem>{{"user_temp", 2048, 10}, {"Chrome Cache 2", 1024, 5}}));
  EXPECT_NE(scope.read(drivesProvider), drivesBefore);  // the drive list is loaded again

  cleaner->toggleCategory("user_temp");  // any change clears the banner
  EXPECT_FALSE(cleaner->state().lastResult.has_value());
}

// After a cleanup and after a rescan each category keeps the tick the user left it with, ticks
// changed while the cleanup ran included; a category listed for the first time comes ticked.
TEST_F(CleanerTest, EveryMeasurementKeepsTheTicksTheUserLeft) {
  auto cleaner = measured();
  // After these toggles, chrome_cache is the only non-empty shown category still ticked.
  for (const char* id : {"recycle_bin", "app_cache", "user_temp"}) cleaner->toggleCategory(id);
  Future<void> done = cleaner->performCleanup();
  EXPECT_EQ(testing::texts(calls().back()->argument("categories")), (std::vector<std::string>{"chrome_cache"}));
  // Re-ticked while the cleanup is in flight; the measurement that follows must keep this tick.
  cleaner->toggleCategory("user_temp");
  // An answer with no breakdown or errorsCount is still accepted.
  pending("performCleanup").succeed(EncodableMap{{"bytesCleaned", int64_t{1024}}, {"itemsDeleted", int64_t{5}}});
  scheduler.runPending();
  EncodableList after = kCatalogue;
  // firefox_cache is listed for the first time and comes ticked.
  after.push_back(category("firefox_cache", "Firefox Cache", "Browsers", 100, 1));
  pending("scanCleanableCategories").succeed(std::move(after));
  await(done);
  EXPECT_EQ(selectedIds(cleaner->state()),
            (std::vector<std::string>{"user_temp", "crash_dumps", "chrome_cache", "firefox_cache"}));

  Future<void> rescan = cleaner->scan();
  EXPECT_TRUE(cleaner->state().isScanning);
  // The rescan no longer lists firefox_cache, so it leaves the list and the selection.
  pending("scanCleanableCategories").succeed(kCatalogue);
  await(rescan);
  EXPECT_EQ(selectedIds(cleaner->state()), (std::vector<std::string>{"user_temp", "crash_dumps", "chrome_cache"}));
  Future<void> again = cleaner->performCleanup();
  // crash_dumps is ticked but 0 bytes, so only two categories are sent.
  EXPECT_EQ(testing::texts(calls().back()->argument("categories")),
            (std::vector<std::string>{"user_temp", "chrome_cache"}));
  // An empty answer still leads to the follow-up measurement.
  pending("performCleanup").succeed(EncodableMap{});
  scheduler.runPending();
  pending("scanCleanableCategories").succeed(kCatalogue);
  await(again);
}

TEST_F(CleanerTest, TheRecordedDescriptionListsThreeNamesThenHowManyMore) {
  EncodableList five;
  EncodableList freed;
  for (const char* name : {"A", "B", "C", "D", "E"}) {
    five.push_back(category(name, name, "System", 10, 1));
    freed.push_back(EncodableMap{{"id", name}, {"name", name}, {"bytes", int64_t{10}}, {"itemCount", int64_t{1}}});
  }
  auto cleaner = measured(five);
  // Five freed entries: the first three names, then "+2 more".
  clean(*cleaner, {{"bytesCleaned", int64_t{50}}, {"itemsDeleted", int64_t{5}}, {"breakdown", freed}}, five);
  EXPECT_EQ(activity.records().front().description, "Cleaned A, B, C +2 more");

  // Freed bytes but no breakdown: the chosen categories with their measured sizes.
  cleaner = measured(EncodableList(five.begin(), five.begin() + 3));
  // No breakdown: names and sizes come from the three measured categories.
  clean(*cleaner, {{"bytesCleaned", int64_t{30}}, {"itemsDeleted", int64_t{3}}});
  EXPECT_EQ(activity.records().front().description, "Cleaned A, B, C");
  EXPECT_EQ(activity.records().front().breakdown,
            (std::vector<ActivityBreakdownItem>{{"A", 10, 1}, {"B", 10, 1}, {"C", 10, 1}}));
}

TEST_F(CleanerTest, ACleanupThatFreedNothingIsNotRecordedButShowsItsBanner) {
  auto cleaner = measured();
  // Zero bytes and zero items with errors: nothing is recorded, yet lastResult is still set.
  clean(*cleaner, {{"bytesCleaned", int64_t{0}}, {"itemsDeleted", int64_t{0}}, {"errorsCount", int64_t{4}}});
  EXPECT_TRUE(activity.records().empty());
  ASSERT_TRUE(cleaner->state().lastResult.has_value());
  EXPECT_EQ(cleanerResultText(*cleaner->state().lastResult), "Freed 0 B (0 files)");
}

TEST_F(CleanerTest, NothingChosenSendsNothing) {
  // The only shown category has 0 bytes and elsewhere is not shown, so nothing qualifies, though 3
  // items are still counted.
  auto cleaner = measured({category("crash_dumps", "Crash Dumps", "System", 0, 3),
                           category("elsewhere", "Somewhere Else", "Elsewhere", 4096, 7)});
  EXPECT_EQ(cleaner->state().selectedItemCount(), 3);  // a 0-byte category still counts its items
  const size_t before = calls().size();
  // Completes without contacting the host and without entering the cleaning state.
  Future<void> done = cleaner->performCleanup();
  scheduler.runPending();
  EXPECT_TRUE(done.isReady());
  EXPECT_EQ(calls().size(), before);
  EXPECT_FALSE(cleaner->state().isCleaning);
}

TEST_F(CleanerTest, FailuresKeepTheListAndSayWhatWentWrong) {
  auto cleaner = measured();
  Future<void> rescan = cleaner->scan();
  // A failed rescan keeps the six categories and sets an error that prefixes the exception text.
  pending("scanCleanableCategories").fail();
  await(rescan);
  EXPECT_FALSE(cleaner->state().isScanning);
  EXPECT_EQ(cleaner->state().categories.size(), 6u);
  ASSERT_TRUE(cleaner->state().error.has_value());
  EXPECT_TRUE(cleaner->state().error->startsWith(
      "Failed to analyze cleanup items: AppException: Failed to scan cleanable categories. (caused by: ChannelError("))
      << cleaner->state().error->toStdString();

  Future<void> cleanup = cleaner->performCleanup();
  EXPECT_FALSE(cleaner->state().error.has_value());  // cleared by the change of state
  pending("performCleanup").fail();
  await(cleanup);
  EXPECT_FALSE(cleaner->state().isCleaning);
  // A failed cleanup sets no lastResult and records nothing, and the list stays as it was.
  EXPECT_FALSE(cleaner->state().lastResult.has_value());
  EXPECT_EQ(cleaner->state().categories.size(), 6u);
  ASSERT_TRUE(cleaner->state().error.has_value());
  EXPECT_TRUE(cleaner->state().error->startsWith("Cleanup encountered an error: AppException: Failed to clean selected categories."));
  EXPECT_TRUE(activity.records().empty());
}

}  // namespace
}  // namespace volmera
