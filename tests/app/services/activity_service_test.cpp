#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "app/services/activity_service.h"
#include "services_test_support.h"

namespace volmera {
namespace {

using Json = nlohmann::ordered_json;
using std::chrono::milliseconds;

class ActivityServiceTest : public testing::ServiceTest {
 protected:
  std::filesystem::path file = folder / "shared_preferences.json";

  std::unique_ptr<ActivityService> openService() {
    auto service = std::make_unique<ActivityService>([this] { return std::make_shared<PreferencesStore>(file); });
    await(service->initialize());
    return service;
  }

  void storeHistory(const Json& list) { PreferencesStore(file).setString("volmera_activity_history_v1", list.dump()); }
  std::optional<Json> storedHistory() const {
    auto text = PreferencesStore(file).getString("volmera_activity_history_v1");
    if (!text) return std::nullopt;
    return Json::parse(*text);
  }

  static Json storedRecord(const char* id, const char* timestamp) {
    return {{"id", id}, {"type", "cleanup"}, {"category", "systemCleaner"}, {"title", id},
            {"timestamp", timestamp}, {"bytesAffected", 10}, {"itemCount", 1}};
  }

  static std::vector<std::string> ids(const ActivityHistory& records) {
    std::vector<std::string> result;
    for (const auto& r : records) result.push_back(r.id.toStdString());
    return result;
  }
};

TEST_F(ActivityServiceTest, RecordedHistoryReloadsNewestFirst) {
  auto service = openService();
  await(service->recordScan("C", milliseconds(12345), 1000, 7, 3));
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
  EXPECT_EQ(cleanup.id, "clean_" + QString::number(clock.now().toMSecsSinceEpoch()));
  EXPECT_EQ(cleanup.type, ActivityType::cleanup);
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
  EXPECT_EQ(stored[1].dump(),
            Json({{"id", scan.id.toStdString()}, {"type", "scan"}, {"category", "driveScan"},
                  {"title", "Drive C: Scan Completed"}, {"description", "Indexed 7 files and 3 folders in 12.3s"},
                  {"timestamp", "2024-03-15T12:00:00.000"}, {"bytesAffected", 1000}, {"itemCount", 10},
                  {"durationMs", 12345}, {"driveLetter", "C"},
                  {"breakdown", Json::array({{{"categoryName", "Indexed Drive C:"}, {"bytes", 1000}, {"itemCount", 7}}})},
                  {"isSuccess", true}})
                .dump());
  EXPECT_EQ(stored[0]["bytesAffected"].get<int64_t>(), 9'007'199'254'740'993);

  auto reloaded = openService();
  EXPECT_EQ(reloaded->records(), recorded);
}

TEST_F(ActivityServiceTest, AbsentFieldsTakeDefaults) {
  clock.set(local(2024, 3, 20, 8));
  storeHistory(Json::array({Json::object(), {{"type", "scan"}, {"durationMs", nullptr}, {"bytesAffected", 12.9}}}));
  const ActivityHistory records = openService()->records();
  ASSERT_EQ(records.size(), 2u);
  const QString nowMs = QString::number(clock.now().toMSecsSinceEpoch());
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
  for (const auto& c : cases) EXPECT_EQ(activityCategoryFromString(c.text), c.category) << c.text.value_or("(none)").toStdString();
}

// Unparsable or missing timestamps get the load time and so sort as newest.
TEST_F(ActivityServiceTest, LoadSortsNewestFirstAndDatesUnreadableTimesNow) {
  storeHistory(Json::array({storedRecord("old", "2024-01-02T10:00:00.000"),
                            storedRecord("bad", "yesterday"),
                            storedRecord("new", "2024-03-01T09:30:00.250"),
                            storedRecord("mid", "2024-02-10 08:00:00")}));
  const ActivityHistory records = openService()->records();
  EXPECT_EQ(ids(records), (std::vector<std::string>{"bad", "new", "mid", "old"}));
  EXPECT_EQ(records[0].timestamp, clock.now());
  EXPECT_EQ(records[1].timestamp, local(2024, 3, 1, 9, 30).addMSecs(250));
}

// A damaged record is skipped, the rest stays, and the next save keeps the rest. Elements
// that are no objects are skipped silently; records of an earlier demonstration ("seed_")
// are dropped and the store is rewritten without them at once.
TEST_F(ActivityServiceTest, DamagedEntriesCostOnlyThemselves) {
  Json badBytes = storedRecord("badBytes", "2024-03-02T00:00:00.000");
  badBytes["bytesAffected"] = "ten";
  Json badBreakdown = storedRecord("badBreakdown", "2024-03-03T00:00:00.000");
  badBreakdown["breakdown"] = Json::array({42});
  storeHistory(Json::array({storedRecord("a", "2024-03-05T00:00:00.000"), 7, "text", badBytes,
                            storedRecord("seed_demo", "2024-03-04T00:00:00.000"), badBreakdown,
                            storedRecord("b", "2024-03-01T00:00:00.000")}));
  testing::LogCapture logs;
  auto service = openService();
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

  await(service->recordScan("C", milliseconds(1), 0, 0, 0));
  EXPECT_EQ(storedHistory()->size(), 3u);
}

// A history that cannot be read at all starts empty, but its text is kept under a key of its
// own, so the next save, which replaces the history, does not destroy it.
TEST_F(ActivityServiceTest, UnreadableHistoryTextIsKeptAsideBeforeTheNextSave) {
  const std::string keptKey = "volmera_activity_history_v1_unreadable_20240315-120000";
  for (const char* text : {"{not json", R"({"id":"scan_1","type":"scan"})"}) {
    SCOPED_TRACE(text);
    std::filesystem::remove(file);
    PreferencesStore(file).setString("volmera_activity_history_v1", text);
    testing::LogCapture logs;
    auto service = openService();
    EXPECT_TRUE(service->records().empty());
    ASSERT_EQ(logs.records.size(), 2u);
    EXPECT_EQ(logs.records[0].message, "Failed to load activity history from preferences");
    EXPECT_EQ(logs.records[0].level, LogLevel::warning);
    EXPECT_TRUE(logs.records[0].error.has_value());
    EXPECT_EQ(logs.records[1].message, "Kept the unreadable activity history under " + keptKey);
    EXPECT_EQ(logs.records[1].level, LogLevel::warning);

    await(service->recordScan("C", milliseconds(1), 0, 0, 0));
    EXPECT_EQ(storedHistory()->size(), 1u);
    EXPECT_EQ(PreferencesStore(file).getString(keptKey), text);
  }
}

// A second unreadable history in the same second does not replace the first one kept aside.
TEST_F(ActivityServiceTest, UnreadableHistoryKeptAsideNeverReplacesAnEarlierOne) {
  const std::string keptKey = "volmera_activity_history_v1_unreadable_20240315-120000";
  for (const char* text : {"first [", "second ["}) {
    PreferencesStore(file).setString("volmera_activity_history_v1", text);
    openService();
  }
  const PreferencesStore store(file);
  EXPECT_EQ(store.getString(keptKey), "first [");
  EXPECT_EQ(store.getString(keptKey + "-1"), "second [");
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
  ActivityService service([this] { return std::make_shared<PreferencesStore>(file); });
  std::vector<std::vector<std::string>> seen;
  Subscription early = service.recordsStream().listen([&](const ActivityHistory& h) { seen.push_back(ids(h)); });
  await(service.initialize());
  await(service.initialize());  // loads once, publishes once

  std::vector<std::vector<std::string>> late;
  Subscription lateListener = service.recordsStream().listen([&](const ActivityHistory& h) { late.push_back(ids(h)); });
  await(service.recordScan("E", milliseconds(0), 0, 0, 0));
  await(service.clearHistory());

  const std::string scanId = "scan_" + std::to_string(clock.now().toMSecsSinceEpoch());
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"stored"}, {scanId, "stored"}, {}}));
  EXPECT_EQ(late, (std::vector<std::vector<std::string>>{{scanId, "stored"}, {}}));
  EXPECT_FALSE(PreferencesStore(file).contains("volmera_activity_history_v1"));
}

// A change made before the history was loaded loads it first and keeps what was stored.
TEST_F(ActivityServiceTest, ChangeBeforeInitializeKeepsStoredHistory) {
  storeHistory(Json::array({storedRecord("stored", "2024-03-01T00:00:00.000")}));
  ActivityService service([this] { return std::make_shared<PreferencesStore>(file); });
  await(service.recordCleanup({.category = ActivityCategory::duplicates, .title = "Dupes", .bytes = 5, .items = 1}));
  EXPECT_EQ(service.records().size(), 2u);
  EXPECT_EQ(storedHistory()->size(), 2u);
}

TEST_F(ActivityServiceTest, FailedSaveKeepsMemoryAndLogs) {
  const auto blocker = folder / "blocker";
  testing::writeFile(blocker, "");
  ActivityService service([&] { return std::make_shared<PreferencesStore>(blocker / "prefs.json"); });
  await(service.initialize());
  testing::LogCapture logs;
  await(service.recordScan("C", milliseconds(0), 0, 0, 0));
  EXPECT_EQ(service.records().size(), 1u);
  ASSERT_EQ(logs.records.size(), 2u);
  EXPECT_EQ(logs.records[0].message, "Failed to persist activity records");
  EXPECT_EQ(logs.records[0].level, LogLevel::warning);
  EXPECT_EQ(logs.records[1].message, "Recorded scan activity for Drive C");
}

}  // namespace
}  // namespace volmera
