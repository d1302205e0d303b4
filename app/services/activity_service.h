// The activity history: every completed drive scan and every cleanup that freed space or
// removed items, newest first. It is kept in memory, saved whole as JSON text in the
// preferences store after every change, and each new state is published on `recordsStream`.
//
// Every change runs in the same order: change the list, publish, then save. A failed save is
// logged and leaves memory ahead of the store until the next successful save.
//
// UI thread only.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <QString>

#include "app/core/logging/logger.h"
#include "app/core/state/broadcast_stream.h"
#include "app/core/state/future.h"
#include "app/models/activity_record.h"
#include "app/models/activity_stats.h"
#include "app/services/preferences_store.h"
#include "engine/sequence_checker.h"

namespace volmera {

using ActivityHistory = std::vector<ActivityRecord>;

// One cleanup to record. An empty breakdown becomes one item under the category's label.
struct CleanupActivity {
  ActivityCategory category = ActivityCategory::other;
  QString title{};
  QString description{};
  int64_t bytes = 0;
  int64_t items = 0;
  std::vector<ActivityBreakdownItem> breakdown{};
  std::optional<QString> driveLetter{};
  std::optional<std::chrono::milliseconds> duration{};
};

class ActivityService {
 public:
  using StoreOpener = std::function<std::shared_ptr<PreferencesStore>()>;

  static constexpr std::string_view kHistoryKey = "volmera_activity_history_v1";
  // A stored history that cannot be loaded (no text, no JSON, no list) is copied whole to
  // "<prefix><local time yyyyMMdd-HHmmss>" (with "-1", "-2", ... when taken) before anything
  // replaces it, so that it stays there for recovery; once per text, however often it is found.
  static constexpr std::string_view kUnreadableHistoryKeyPrefix = "volmera_activity_history_v1_unreadable_";

  static ActivityService& instance();

  explicit ActivityService(StoreOpener openStore = &PreferencesStore::shared);

  // Loads the stored history the first time; later calls return at once. A record that cannot
  // be read is skipped (and logged) and the others are kept, so that the next save does not
  // erase them; a history that cannot be read at all is kept aside (see
  // kUnreadableHistoryKeyPrefix). The loaded history is published once.
  Future<void> initialize();

  // A copy of the history, newest first.
  ActivityHistory records() const { return records_; }
  // A snapshot after the load and after every change; later listeners get only later ones.
  BroadcastStream<ActivityHistory> recordsStream() const { return recordsController_.stream(); }

  // Adds a cleanup record, unless it freed no bytes and removed no items.
  Future<void> recordCleanup(CleanupActivity cleanup);
  // Adds a scan record (always, also for a scan that found nothing).
  Future<void> recordScan(QString driveLetter, std::chrono::milliseconds duration, int64_t totalBytes,
                          int64_t files, int64_t folders);
  // Empties the history and removes it from the store, with the unreadable ones kept aside.
  Future<void> clearHistory();

  // The figures of the current history, with this and last month taken from the clock.
  ActivityStats calculateStats() const;

 private:
  void ensureLoaded();
  void load();
  void keepUnreadableHistory(const nlohmann::ordered_json& stored);
  void insertNewest(ActivityRecord record);
  void publish();
  void _persist();

  StoreOpener openStore_;
  std::shared_ptr<PreferencesStore> store_;
  ActivityHistory records_;
  // Each record of records_ in its stored form, in the same order: a record is encoded once,
  // when it is loaded or added, so that a save only joins the texts instead of encoding the
  // whole history again on the UI thread.
  std::vector<std::string> encoded_;
  StreamController<ActivityHistory> recordsController_;
  bool initialised_ = false;
  Logger log_{"ActivityService"};
  engine::SequenceChecker sequence_;
};

}  // namespace volmera
