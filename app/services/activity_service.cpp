#include "app/services/activity_service.h"

#include <algorithm>

#include "app/core/errors/type_error.h"
#include "app/core/state/clock.h"
#include "app/core/utils/decimal_format.h"

namespace volmera {

namespace {

using Json = nlohmann::ordered_json;

// Sample records ("seed_" ids) are never kept in the history.
bool isSeedRecord(const ActivityRecord& record) { return record.id.startsWith(QStringLiteral("seed_")); }

std::string encodeRecord(const ActivityRecord& record) {
  return record.toMap().dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The texts as one JSON list, as a list of the records would be dumped.
std::string joinList(const std::vector<std::string>& elements) {
  size_t length = 2;
  for (const std::string& element : elements) length += element.size() + 1;
  std::string text;
  text.reserve(length);
  text.push_back('[');
  for (size_t i = 0; i < elements.size(); ++i) {
    if (i > 0) text.push_back(',');
    text.append(elements[i]);
  }
  text.push_back(']');
  return text;
}

}  // namespace

ActivityService& ActivityService::instance() {
  static ActivityService service;
  return service;
}

ActivityService::ActivityService(StoreOpener openStore) : openStore_(std::move(openStore)) {}

Future<void> ActivityService::initialize() {
  sequence_.checkCalledOnValidSequence();
  ensureLoaded();
  return Future<void>::ready();
}

// The store answers at once, so a load never waits and concurrent loads cannot overlap.
void ActivityService::ensureLoaded() {
  if (initialised_) return;
  load();
  initialised_ = true;
  publish();
}

void ActivityService::load() {
  records_.clear();
  encoded_.clear();
  std::optional<Json> stored;
  try {
    store_ = openStore_();
    stored = store_->getValue(kHistoryKey);
    if (!stored || stored->is_null() || (stored->is_string() && stored->get_ref<const std::string&>().empty())) {
      return;
    }
    // Anything but text (a list or a number written in its place) is as unreadable as text
    // that is no JSON list.
    if (!stored->is_string()) throw TypeError("The stored activity history is not text");
    const Json list = Json::parse(stored->get_ref<const std::string&>());
    if (!list.is_array()) throw TypeError("The stored activity history is not a list");
    const QDateTime now = clock().now();
    bool droppedSeed = false;
    for (const Json& element : list) {
      if (!element.is_object()) continue;
      try {
        ActivityRecord record = ActivityRecord::fromMap(element, now);
        if (isSeedRecord(record)) {
          droppedSeed = true;
          continue;
        }
        records_.push_back(std::move(record));
      } catch (const TypeError&) {
        // One damaged record must not cost the others: they stay, and the next save keeps them.
        log_.warning("Skipped an unreadable activity record", std::current_exception());
      }
    }
    std::stable_sort(records_.begin(), records_.end(),
                     [](const ActivityRecord& a, const ActivityRecord& b) { return a.timestamp > b.timestamp; });
    encoded_.reserve(records_.size());
    for (const ActivityRecord& record : records_) encoded_.push_back(encodeRecord(record));
    if (droppedSeed) _persist();
  } catch (const std::exception&) {
    log_.warning("Failed to load activity history from preferences", std::current_exception());
    // The next save replaces the stored text with what could be read of it, so the text is
    // kept aside first.
    if (stored) keepUnreadableHistory(*stored);
  }
}

void ActivityService::keepUnreadableHistory(const Json& stored) {
  // The text stays in place until a save replaces it, so a later start finds it again: one
  // copy of it is enough.
  for (const std::string& kept : store_->keysStartingWith(kUnreadableHistoryKeyPrefix)) {
    if (store_->getValue(kept) == stored) return;
  }
  const QString keptAt = clock().now().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  const std::string base = std::string(kUnreadableHistoryKeyPrefix) + keptAt.toStdString();
  std::string key = base;
  for (int attempt = 1; store_->contains(key); ++attempt) key = base + "-" + std::to_string(attempt);
  try {
    store_->setValue(key, stored, [log = log_, key](std::exception_ptr error) {
      if (error) log.warning("Failed to save the unreadable activity history kept under " + key, error);
    });
    log_.warning("Kept the unreadable activity history under " + key);
  } catch (const std::exception&) {
    // The store keeps it in memory and writes it with the next save that succeeds, which is
    // also the first one that can replace the history.
    log_.warning("Failed to save the unreadable activity history kept under " + key, std::current_exception());
  }
}

void ActivityService::insertNewest(ActivityRecord record) {
  encoded_.insert(encoded_.begin(), encodeRecord(record));
  records_.insert(records_.begin(), std::move(record));
  publish();
  _persist();
}

void ActivityService::publish() { recordsController_.add(records_); }

void ActivityService::_persist() {
  try {
    if (!store_) store_ = openStore_();
    // Joined here, written on the store's writer thread.
    store_->setString(kHistoryKey, joinList(encoded_), [log = log_](std::exception_ptr error) {
      if (error) log.warning("Failed to persist activity records", error);
    });
  } catch (const std::exception&) {
    log_.warning("Failed to persist activity records", std::current_exception());
  }
}

Future<void> ActivityService::recordCleanup(CleanupActivity cleanup) {
  sequence_.checkCalledOnValidSequence();
  if (cleanup.bytes <= 0 && cleanup.items <= 0) return Future<void>::ready();
  ensureLoaded();
  const QDateTime now = clock().now();
  if (cleanup.breakdown.empty()) {
    cleanup.breakdown.push_back({label(cleanup.category), cleanup.bytes, cleanup.items});
  }
  const QString title = cleanup.title;
  insertNewest({
      .id = QStringLiteral("clean_") + QString::number(now.toMSecsSinceEpoch()),
      .type = ActivityType::cleanup,
      .category = cleanup.category,
      .title = std::move(cleanup.title),
      .description = std::move(cleanup.description),
      .timestamp = now,
      .bytesAffected = cleanup.bytes,
      .itemCount = cleanup.items,
      .duration = cleanup.duration,
      .driveLetter = std::move(cleanup.driveLetter),
      .breakdown = std::move(cleanup.breakdown),
      .isSuccess = true,
  });
  log_.info("Recorded cleanup activity: " + title.toStdString() + " (" + std::to_string(cleanup.bytes) +
            " bytes)");
  return Future<void>::ready();
}

Future<void> ActivityService::recordScan(QString driveLetter, std::chrono::milliseconds duration,
                                         int64_t totalBytes, int64_t files, int64_t folders) {
  sequence_.checkCalledOnValidSequence();
  ensureLoaded();
  const QDateTime now = clock().now();
  const QString seconds =
      QString::fromStdString(formatFixed(static_cast<double>(duration.count()) / 1000.0, 1)) + 's';
  insertNewest({
      .id = QStringLiteral("scan_") + QString::number(now.toMSecsSinceEpoch()),
      .type = ActivityType::scan,
      .category = ActivityCategory::driveScan,
      .title = QStringLiteral("Drive ") + driveLetter + QStringLiteral(": Scan Completed"),
      .description = QStringLiteral("Indexed %1 files and %2 folders in %3")
                         .arg(files)
                         .arg(folders)
                         .arg(seconds),
      .timestamp = now,
      .bytesAffected = totalBytes,
      .itemCount = files + folders,
      .duration = duration,
      .driveLetter = driveLetter,
      .breakdown = {{QStringLiteral("Indexed Drive ") + driveLetter + ':', totalBytes, files}},
      .isSuccess = true,
  });
  log_.info("Recorded scan activity for Drive " + driveLetter.toStdString());
  return Future<void>::ready();
}

Future<void> ActivityService::clearHistory() {
  sequence_.checkCalledOnValidSequence();
  ensureLoaded();
  records_.clear();
  encoded_.clear();
  publish();
  try {
    if (!store_) store_ = openStore_();
    // The copies of unreadable histories go with it: they are the log's too.
    std::vector<std::string> keys = store_->keysStartingWith(kUnreadableHistoryKeyPrefix);
    keys.emplace_back(kHistoryKey);
    store_->remove(keys);
  } catch (const std::exception&) {
    // The history is gone from memory; a key that could not be removed is replaced by the
    // next save.
  }
  return Future<void>::ready();
}

}  // namespace volmera
