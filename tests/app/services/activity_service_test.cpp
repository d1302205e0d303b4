/*
 * Tests the activity history service through a preferences file in the fixture's folder. It covers
 * recording scans and cleanups, reloading them newest first, and surviving damaged or unreadable
 * stored data. It also covers publishing snapshots to stream listeners and writing on the store's
 * writer thread. Each test opens a service whose factory opens the store, awaits initialize, then
 * checks records(), the raw stored JSON and captured log records. The fixture clock drives ids and
 * timestamps, so expectations rebuild ids from clock.now(). The helpers read and write the history
 * key directly, bypassing the service.
 */
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "app/services/activity_service.h"
#include "services_test_support.h"

namespace volmera {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::milliseconds;

class ActivityServiceTest : public testing::ServiceTest {
 protected:
  // The same file backs the service and the direct PreferencesStore calls, so tests can seed data
  // before a service opens and inspect it afterwards.
  std::filesystem::path file = folder / "shared_preferences.json";

  // Returns a service that has finished loading. The factory opens the store on each call, so each
  // service opened here sees the current file contents.
  std::unique_ptr<ActivityService> openService() {
    auto service = std::make_unique<ActivityService>([this] { return openStore(file); });
    await(service->initialize());
    return service;
  }

  // Writes the history as JSON text, the form the service reads. The unreadable-history tests
  // instead use setValue to place a value that is not text under the same key.
  void storeHistory(const Json& list) { PreferencesStore(file).setString("volmera_activity_history_v1", list.dump()); }
  // An empty optional means the key is absent, as after clearHistory or when nothing was recorded.
  std::optional<Json> storedHistory() const {
    auto text = PreferencesStore(file).getString("volmera_activity_history_v1");
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }

  // A minimal valid stored record whose description, duration, drive letter and breakdown are left
  // out, so they take defaults. The title repeats the id, so tests can identify records by id
  // alone.
  static Json storedRecord(const char* id, const char* timestamp) {
    return {{"id", id}, {"type", "cleanup"}, {"category", "systemCleaner"}, {"title", id},
            {"timestamp", timestamp}, {"bytesAffected", 10}, {"itemCount", 1}};
  }

  // Flattens records to their ids in the given order, so sort order can be compared as a plain
  // vector.
  static std::vector<std::string> ids(const ActivityHistory& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r.id.toStdString());
    return result;
  }
};

TEST_F(ActivityServiceTest, RecordedHistoryReloadsNewestFirst) {
  auto service = openService();
  // Drive C, 12345 ms, 1000 bytes, 7 files, 3 folders. The expectations show the duration rendered
  // as 12.3s and itemCount as files plus folders, 7 + 3 = 10. The breakdown item counts only the 7
  // files.
  await(service->recordScan("C", milliseconds(12345), 1000, 7, 3));
  // Moves the clock forward, so the cleanup's timestamp is later and its id, built from clock
  // milliseconds, differs from the scan's.
  clock.advance(milliseconds(1500));
  await(service->recordCleanup({.category = ActivityCategory::largeFiles,
                                .title = "Large Files Cleanup",
                                .description = "Moved 2 files",
                                .bytes = 9'007'199'254'740'993,  // above 2^53: must stay exact
                                .items = 2,
                                .driveLetter = "D",
                                .duration = milliseconds(40)}));

  const ActivityHistory recorded = service->records();
  ASSERT_EQ(recorded.size(), 2u);
  const ActivityRecord& cleanup = recorded[0];
  // The clock is not moved after the cleanup, so clock.now() still gives the milliseconds the id
  // was built from.
  EXPECT_EQ(cleanup.id, "clean_" + QString::number(clock.now().toMSecsSinceEpoch()));
  EXPECT_EQ(cleanup.type, ActivityType::cleanup);
  // With no breakdown given, a cleanup gets one item named after its category label, carrying its
  // bytes and items.
  EXPECT_EQ(cleanup.breakdown, (std::vector<ActivityBreakdownItem>{{"Large Files", 9'007'199'254'740'993, 2}}));
  const ActivityRecord& scan = recorded[1];
  EXPECT_EQ(scan.title, "Drive C: Scan Completed");
  EXPECT_EQ(scan.description, "Indexed 7 files and 3 folders in 12.3s");
  EXPECT_EQ(scan.category, ActivityCategory::driveScan);
  EXPECT_EQ(scan.itemCount, 10);
  EXPECT_EQ(scan.breakdown, (std::vector<ActivityBreakdownItem>{{"Indexed Drive C:", 1000, 7}}));

  // The stored form: every key, in order, nulls for what is absent.
  const Json stored = *storedHistory();
  ASSERT_EQ(stored.size(), 2u);
  // Compares dumped text rather than JSON values, so key order is checked too; ordered_json keeps
  // insertion order.
  EXPECT_EQ(stored[1].dump(),
            Json({{"id", scan.id.toStdString()}, {"type", "scan"}, {"category", "driveScan"},
                  {"title", "Drive C: Scan Completed"}, {"description", "Indexed 7 files and 3 folders in 12.3s"},
                  {"timestamp", "2024-03-15T12:00:00.000"}, {"bytesAffected", 1000}, {"itemCount", 10},
                  {"durationMs", 12345}, {"driveLetter", "C"},
                  {"breakdown", Json::array({{{"categoryName", "Indexed Drive C:"}, {"bytes", 1000}, {"itemCount", 7}}})},
                  {"isSuccess", true}})
                .dump());
  // Reading back as int64 shows the figure was stored as an exact integer and not rounded through
  // a double.
  EXPECT_EQ(stored[0]["bytesAffected"].get<int64_t>(), 9'007'199'254'740'993);

  // A second service on the same file must rebuild exactly the records held in memory.
  auto reloaded = openService();
  EXPECT_EQ(reloaded->records(), recorded);
}

TEST_F(ActivityServiceTest, AbsentFieldsTakeDefaults) {
  clock.set(local(2024, 3, 20, 8));
  // An empty object and a partial scan. A null durationMs counts as absent, and a fractional
  // bytesAffected of 12.9 is read as 12.
  storeHistory(Json::array({Json::object(), {{"type", "scan"}, {"durationMs", nullptr}, {"bytesAffected", 12.9}}}));
  const ActivityHistory records = openService()->records();
  ASSERT_EQ(records.size(), 2u);
  const QString nowMs = QString::number(clock.now().toMSecsSinceEpoch());
  // Both records take the load time as id and timestamp and a title chosen by their type. Every
  // other field keeps its default.
  EXPECT_EQ(records[0], (ActivityRecord{.id = nowMs, .type = ActivityType::cleanup, .category = ActivityCategory::other,
                                        .title = "Disk Cleanup", .timestamp = clock.now()}));
  EXPECT_EQ(records[1], (ActivityRecord{.id = nowMs, .type = ActivityType::scan, .category = ActivityCategory::other,
                                        .title = "Drive Scan", .timestamp = clock.now(), .bytesAffected = 12}));
}

TEST_F(ActivityServiceTest, CategoryFromText) {
  const struct {
    std::optional<QString> text;
    ActivityCategory category;
  } cases[] = {
      {"largeFiles", ActivityCategory::largeFiles},   {"Large Files", ActivityCategory::largeFiles},
      {"LARGE FILES", ActivityCategory::largeFiles},  {"MANUALRECYCLE", ActivityCategory::manualRecycle},
      {"drive scan", ActivityCategory::driveScan},    {"junk", ActivityCategory::other},
      {"", ActivityCategory::other},                  {std::nullopt, ActivityCategory::other},
  };
  // Matching ignores case and spaces, so "Large Files" and "LARGE FILES" give largeFiles. Unknown,
  // empty or absent text gives other. The text is printed so a failing case can be identified.
  for (const auto& c : cases) EXPECT_EQ(activityCategoryFromString(c.text), c.category) << c.text.value_or("(none)").toStdString();
}

// Unparsable or missing timestamps get the load time and so sort as newest.
TEST_F(ActivityServiceTest, LoadSortsNewestFirstAndDatesUnreadableTimesNow) {
  // "mid" uses a space instead of T and is still read as a date, so only "yesterday" fails and
  // takes the load time.
  storeHistory(Json::array({storedRecord("old", "2024-01-02T10:00:00.000"),
                            storedRecord("bad", "yesterday"),
                            storedRecord("new", "2024-03-01T09:30:00.250"),
                            storedRecord("mid", "2024-02-10 08:00:00")}));
  const ActivityHistory records = openService()->records();
  EXPECT_EQ(ids(records), (std::vector<std::string>{"bad", "new", "mid", "old"}));
  EXPECT_EQ(records[0].timestamp, clock.now());
  // The milliseconds in the stored text survive: 09:30:00.250 reads back exactly.
  EXPECT_EQ(records[1].timestamp, local(2024, 3, 1, 9, 30).addMSecs(250));
}

// A damaged record is skipped, the rest stays, and the next save keeps the rest. Elements
// that are no objects are skipped silently; records of an earlier demonstration ("seed_")
// are dropped and the store is rewritten without them at once.
TEST_F(ActivityServiceTest, DamagedEntriesCostOnlyThemselves) {
  // A text where bytesAffected needs a number, and below it a breakdown element that is no object.
  // These two produce the two warnings, while 7 and "text" are skipped without a log.
  Json badBytes = storedRecord("badBytes", "2024-03-02T00:00:00.000");
  badBytes["bytesAffected"] = "ten";
  Json badBreakdown = storedRecord("badBreakdown", "2024-03-03T00:00:00.000");
  badBreakdown["breakdown"] = Json::array({42});
  storeHistory(Json::array({storedRecord("a", "2024-03-05T00:00:00.000"), 7, "text", badBytes,
                            storedRecord("seed_demo", "2024-03-04T00:00:00.000"), badBreakdown,
                            storedRecord("b", "2024-03-01T00:00:00.000")}));
  testing::LogCapture logs;
  auto service = openService();
  // Only a and b remain, still newest first. Damaged entries, non-objects and the seed record are
  // all gone.
  EXPECT_EQ(ids(service->records()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(std::count_if(logs.records.begin(), logs.records.end(),
                          [](const LogRecord& r) {
                            return r.level == LogLevel::warning && r.message == "Skipped an unreadable activity record";
                          }),
            2);
  // Rewritten at once because of the seed record, keeping the readable ones.
  const Json stored = *storedHistory();
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0]["id"], "a");
  EXPECT_EQ(stored[1]["id"], "b");

  // The next save writes what is in memory: the two kept records plus the new scan.
  await(service->recordScan("C", milliseconds(1), 0, 0, 0));
  EXPECT_EQ(storedHistory()->size(), 3u);
}

// A history that cannot be read at all starts empty, but what was stored is kept under a key of
// its own, so the next save, which replaces the history, does not destroy it: text that is no
// JSON or no list, and a value that is no text at all (a list written where the text belongs).
TEST_F(ActivityServiceTest, UnreadableHistoryIsKeptAsideBeforeTheNextSave) {
  // The history key plus a suffix made from the fixture clock's date and time.
  const std::string keptKey = "volmera_activity_history_v1_unreadable_20240315-120000";
  // The cases are text that is no JSON, JSON text that is an object rather than a list, a list
  // stored directly, and a number. Each must load as an empty history.
  for (const Json& stored : {Json("{not json"), Json(R"({"id":"scan_1","type":"scan"})"),
                             Json::array({storedRecord("listed", "2024-03-01T00:00:00.000")}), Json(42)}) {
    SCOPED_TRACE(stored.dump());
    // A fresh file per case, so a copy kept aside earlier cannot push the next one to a suffixed
    // key.
    std::filesystem::remove(file);
    PreferencesStore(file).setValue("volmera_activity_history_v1", stored);
    testing::LogCapture logs;
    auto service = openService();
    EXPECT_TRUE(service->records().empty());
    // Exactly two warnings: the load failure with its error attached, then the key the old value
    // was copied to.
    ASSERT_EQ(logs.records.size(), 2u);
    EXPECT_EQ(logs.records[0].message, "Failed to load activity history from preferences");
    EXPECT_EQ(logs.records[0].level, LogLevel::warning);
    EXPECT_TRUE(logs.records[0].error.has_value());
    EXPECT_EQ(logs.records[1].message, "Kept the unreadable activity history under " + keptKey);
    EXPECT_EQ(logs.records[1].level, LogLevel::warning);

    await(service->recordScan("C", milliseconds(1), 0, 0, 0));
    EXPECT_EQ(storedHistory()->size(), 1u);
    // The original value, whatever its JSON type, stays unchanged under the side key after the
    // save replaced the history.
    EXPECT_EQ(PreferencesStore(file).getValue(keptKey), stored);
  }
}

// A second unreadable history in the same second does not replace the first one kept aside.
TEST_F(ActivityServiceTest, UnreadableHistoryKeptAsideNeverReplacesAnEarlierOne) {
  const std::string keptKey = "volmera_activity_history_v1_unreadable_20240315-120000";
  // Both starts happen at the same clock time, so both would get the same side key.
  for (const char* text : {"first [", "second ["}) {
    PreferencesStore(file).setString("volmera_activity_history_v1", text);
    // The service is discarded at once, because opening alone sets the unreadable text aside.
    openService();
  }
  const PreferencesStore store(file);
  EXPECT_EQ(store.getString(keptKey), "first [");
  // The clash is resolved by appending -1 instead of overwriting the first copy.
  EXPECT_EQ(store.getString(keptKey + "-1"), "second [");
}

// Starts that find the same unreadable text (no save replaced it in between) keep it once;
// clearing the log removes the copies with the history.
TEST_F(ActivityServiceTest, UnreadableHistoryIsKeptOnceAndClearedWithTheLog) {
  PreferencesStore(file).setString("volmera_activity_history_v1", "same [");
  // The clock moves a minute between starts, so each start would get a different key name. The
  // single expected copy shows the text is matched against what was already kept.
  for (int start = 0; start < 3; ++start) {
    openService();
    clock.advance(std::chrono::minutes(1));
  }
  // Different unreadable text is kept as a second copy.
  PreferencesStore(file).setString("volmera_activity_history_v1", "other [");
  openService();
  const std::string prefix = "volmera_activity_history_v1_unreadable_";
  std::vector<Json> kept;
  for (const std::string& key : PreferencesStore(file).keysStartingWith(prefix)) {
    kept.push_back(*PreferencesStore(file).getValue(key));
  }
  EXPECT_EQ(kept, (std::vector<Json>{"same [", "other ["}));

  // An unrelated key checks that clearing removes only the history and its kept copies.
  PreferencesStore(file).setString("volmera.other", "kept");
  auto service = openService();
  await(service->clearHistory());
  service.reset();
  const PreferencesStore store(file);
  EXPECT_TRUE(store.keysStartingWith(prefix).empty());
  EXPECT_FALSE(store.contains("volmera_activity_history_v1"));
  EXPECT_EQ(store.getString("volmera.other"), "kept");
}

TEST_F(ActivityServiceTest, CleanupRecordedWhenItFreedBytesOrItems) {
  const struct {
    int64_t bytes;
    int64_t items;
    bool recorded;
  } cases[] = {{0, 1, true}, {1, 0, true}, {0, 0, false}, {-5, 0, false}};
  for (const auto& c : cases) {
    std::filesystem::remove(file);
    auto service = openService();
    // Logs are captured after opening, so only the recording's own message is counted.
    testing::LogCapture logs;
    int snapshots = 0;
    Subscription listening = service->recordsStream().listen([&](const ActivityHistory&) { ++snapshots; });
    await(service->recordCleanup({.category = ActivityCategory::manualRecycle, .title = "Recycled", .bytes = c.bytes, .items = c.items}));
    EXPECT_EQ(service->records().size(), c.recorded ? 1u : 0u) << c.bytes << "/" << c.items;
    EXPECT_EQ(snapshots, c.recorded ? 1 : 0);
    EXPECT_EQ(storedHistory().has_value(), c.recorded);
    EXPECT_EQ(logs.records.size(), c.recorded ? 1u : 0u);
    if (c.recorded) {
      EXPECT_EQ(logs.records[0].message, "Recorded cleanup activity: Recycled (" + std::to_string(c.bytes) + " bytes)");
    }
  }
}

TEST_F(ActivityServiceTest, StreamPublishesLoadAndEveryChange) {
  storeHistory(Json::array({storedRecord("stored", "2024-03-01T00:00:00.000")}));
  // Built directly rather than through openService, so a listener can subscribe before initialize.
  ActivityService service([this] { return openStore(file); });
  std::vector<std::vector<std::string>> seen;
  Subscription early = service.recordsStream().listen([&](const ActivityHistory& h) { seen.push_back(ids(h)); });
  await(service.initialize());
  await(service.initialize());  // loads once, publishes once

  std::vector<std::vector<std::string>> late;
  // A listener joining after the load receives only later changes, not the current history.
  Subscription lateListener = service.recordsStream().listen([&](const ActivityHistory& h) { late.push_back(ids(h)); });
  await(service.recordScan("E", milliseconds(0), 0, 0, 0));
  await(service.clearHistory());

  const std::string scanId = "scan_" + std::to_string(clock.now().toMSecsSinceEpoch());
  // The early listener sees the load, the scan placed before the stored record, then an empty list
  // after clearing.
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"stored"}, {scanId, "stored"}, {}}));
  EXPECT_EQ(late, (std::vector<std::vector<std::string>>{{scanId, "stored"}, {}}));
  // Clearing removes the key entirely rather than storing an empty list.
  EXPECT_FALSE(PreferencesStore(file).contains("volmera_activity_history_v1"));
}

// A change made before the history was loaded loads it first and keeps what was stored.
TEST_F(ActivityServiceTest, ChangeBeforeInitializeKeepsStoredHistory) {
  storeHistory(Json::array({storedRecord("stored", "2024-03-01T00:00:00.000")}));
  ActivityService service([this] { return openStore(file); });
  // No initialize was awaited; the change loads first, so the stored record is merged instead of
  // overwritten.
  await(service.recordCleanup({.category = ActivityCategory::duplicates, .title = "Dupes", .bytes = 5, .items = 1}));
  EXPECT_EQ(service.records().size(), 2u);
  EXPECT_EQ(storedHistory()->size(), 2u);
}

// A save that fails leaves the history in memory and is logged: refused at once by a store
// whose file could not even be opened, or failing later on the store's writer thread.
TEST_F(ActivityServiceTest, FailedSaveKeepsMemoryAndLogs) {
  const auto blocker = folder / "blocker";
  testing::writeFile(blocker, "");
  const struct {
    const char* name;
    std::function<std::shared_ptr<PreferencesStore>()> open;
    bool failsAtOnce;
  } cases[] = {
      {"refused at once", [&] { return openStore(blocker / "prefs.json"); }, true},
      {"failed on the writer's thread",
       [&] {
         // The writer replaces the file write and throws a disk-full error on the store's writer
         // thread.
         return std::make_shared<PreferencesStore>(file, [](const std::filesystem::path&, const std::string&) {
           throw std::system_error(std::make_error_code(std::errc::no_space_on_device), "disk full");
         });
       },
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto store = c.open();
    ActivityService service([&] { return store; });
    await(service.initialize());
    testing::LogCapture logs;
    // Not awaited. For the writer-thread case, the failure is only logged once flush has waited
    // for the background write.
    service.recordScan("C", milliseconds(0), 0, 0, 0);
    store->flush();
    EXPECT_EQ(service.records().size(), 1u);
    ASSERT_EQ(logs.records.size(), 2u);
    // A refused save logs its failure before the success message. A background failure logs after
    // it.
    const LogRecord& failure = logs.records[c.failsAtOnce ? 0 : 1];
    EXPECT_EQ(failure.message, "Failed to persist activity records");
    EXPECT_EQ(failure.level, LogLevel::warning);
    EXPECT_TRUE(failure.error.has_value());
    EXPECT_EQ(logs.records[c.failsAtOnce ? 1 : 0].message, "Recorded scan activity for Drive C");
  }
}

// The history is written on the store's writer thread. A stand-in for a slow disk holds the
// first write back: the changes made meanwhile return at once and reach the file together, as
// one write of the newest history after the write already under way.
TEST_F(ActivityServiceTest, SavesLeaveTheUiThreadAndMergeWhileTheDiskIsBusy) {
  // Shared by the test thread and the writer callback under lock. firstStarted signals that a
  // write began, diskFree releases it, and recordsWritten collects the history size each write
  // saw.
  std::mutex lock;
  std::condition_variable changed;
  bool firstStarted = false;
  bool diskFree = false;
  std::vector<size_t> recordsWritten;
  std::set<std::thread::id> writerThreads;
  auto store = std::make_shared<PreferencesStore>(
      file, [&](const std::filesystem::path& target, const std::string& text) {
        const Json values = Json::parse(text);
        // The history sits in the store's file as JSON text under a prefixed key, so it is parsed
        // twice to count records.
        const size_t records = Json::parse(values["volmera.prefs.volmera_activity_history_v1"].get<std::string>()).size();
        {
          std::unique_lock held(lock);
          recordsWritten.push_back(records);
          writerThreads.insert(std::this_thread::get_id());
          firstStarted = true;
          changed.notify_all();
          // Holds the writer thread until the test frees the disk. Meanwhile the service's calls
          // on the test thread must keep returning.
          changed.wait(held, [&] { return diskFree; });
        }
        PreferencesStore::writeFileAtomically(target, text);
      });
  ActivityService service([&] { return store; });
  await(service.initialize());

  // Not awaited, since its write is about to block.
  service.recordScan("C", milliseconds(1), 0, 0, 0);
  {
    std::unique_lock held(lock);
    changed.wait(held, [&] { return firstStarted; });  // the first write is under way, and stuck
  }
  service.recordScan("D", milliseconds(1), 0, 0, 0);
  service.recordCleanup({.category = ActivityCategory::duplicates, .title = "Dupes", .bytes = 5, .items = 1});
  // Both changes apply in memory while the writer is stuck.
  EXPECT_EQ(service.records().size(), 3u) << "the changes did not wait for the disk";
  {
    std::lock_guard held(lock);
    // Only the first write has started; the two later changes are still pending.
    EXPECT_EQ(recordsWritten, std::vector<size_t>{1});
    diskFree = true;
  }
  changed.notify_all();
  // Waits for the pending write, so recordsWritten and the file are final before checking.
  store->flush();

  // Two writes in all: the held one with 1 record, then a single write of 3 instead of separate
  // writes of 2 and 3.
  EXPECT_EQ(recordsWritten, (std::vector<size_t>{1, 3})) << "in order, the two changes merged";
  ASSERT_EQ(writerThreads.size(), 1u);
  // Every write ran on one thread, and that thread is not the test's own.
  EXPECT_NE(*writerThreads.begin(), std::this_thread::get_id());
  EXPECT_EQ(storedHistory()->size(), 3u);
}

}  // namespace
}  // namespace volmera
