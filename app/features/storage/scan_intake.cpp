#include "app/features/storage/scan_intake.h"

#include <cmath>

#include <QDateTime>

#include "app/features/storage/scan_paths.h"

namespace volmera {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

namespace scan_fields {

const std::string* text(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = map.Find(key);
  return value ? value->As<std::string>() : nullptr;
}

std::optional<int64_t> number(const EncodableMap& map, std::string_view key) {
  const EncodableValue* value = map.Find(key);
  if (!value) return std::nullopt;
  if (value->IsInteger()) return value->IntegerOr(0);
  if (const double* d = value->As<double>()) {
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<int64_t>(*d);
  }
  return std::nullopt;
}

}  // namespace scan_fields

namespace {

bool flag(const EncodableMap& map, std::string_view key, bool absent = false) {
  const EncodableValue* value = map.Find(key);
  const bool* b = value ? value->As<bool>() : nullptr;
  return b ? *b : absent;
}

// Whole seconds since 1970 (the scanner's form), or a date-time text.
std::optional<int64_t> modifiedMsecs(const EncodableMap& map) {
  const EncodableValue* value = map.Find("modifiedTime");
  if (!value) return std::nullopt;
  if (value->IsInteger()) return value->IntegerOr(0) * 1000;
  if (const std::string* text = value->As<std::string>()) {
    const QDateTime parsed = QDateTime::fromString(QString::fromStdString(*text), Qt::ISODateWithMs);
    if (parsed.isValid()) return parsed.toMSecsSinceEpoch();
  }
  return std::nullopt;
}

// A text no file system allows (the tree skips such paths) is kept empty, and so skipped too.
constexpr size_t kLongestKept = 65535;

}  // namespace

ScanIntake::Text ScanIntake::Batch::keep(std::string_view value) {
  if (value.size() > kLongestKept) return {};
  const Text kept{static_cast<uint32_t>(text.size()), static_cast<uint32_t>(value.size())};
  text.append(value);
  return kept;
}

std::optional<ScanIntake::Batch> ScanIntake::read(const EncodableMap& event, const std::string& rootKey) {
  const EncodableValue* entriesValue = event.Find("entries");
  const EncodableList* entries = entriesValue ? entriesValue->As<EncodableList>() : nullptr;
  if (!entries) return std::nullopt;
  Batch batch;
  batch.entries.reserve(entries->size());
  for (const EncodableValue& element : *entries) {
    const EncodableMap* map = element.As<EncodableMap>();
    if (!map) continue;
    const std::string* path = scan_fields::text(*map, "path");
    if (!path || path->empty()) continue;
    if (path->size() <= 3 && !flag(*map, "isAccessible", true) && scan_paths::normalizeKey(*path) == rootKey) {
      batch.end.rootUnreadable = true;
    }
    const std::string* name = scan_fields::text(*map, "name");
    const std::string* extension = scan_fields::text(*map, "extension");
    const std::optional<int64_t> modified = modifiedMsecs(*map);
    Entry entry{.path = batch.keep(*path),
                .name = name ? batch.keep(*name) : Text{},
                .extension = extension ? batch.keep(*extension) : Text{},
                .sizeBytes = scan_fields::number(*map, "sizeBytes").value_or(0),
                .modifiedMsecs = modified.value_or(0),
                .hasModified = modified.has_value(),
                .isDirectory = flag(*map, "isDirectory")};
    batch.entries.push_back(entry);
  }
  batch.end.filesScanned = scan_fields::number(event, "filesScanned");
  batch.end.foldersScanned = scan_fields::number(event, "foldersScanned");
  batch.end.totalBytes = scan_fields::number(event, "totalBytes");
  return batch;
}

void ScanIntake::add(Batch batch) {
  queuedEntries_ += batch.entries.size();
  batches_.push_back(std::move(batch));
}

bool ScanIntake::merge(ScanTree& tree, size_t maxEntries, std::chrono::steady_clock::duration budget,
                       const std::function<void(const BatchEnd&)>& batchEnd) {
  // The clock is read every few entries only: one entry takes about a microsecond.
  constexpr size_t kEntriesPerLook = 64;
  const auto deadline = budget == std::chrono::steady_clock::duration::max()
                            ? std::chrono::steady_clock::time_point::max()
                            : std::chrono::steady_clock::now() + budget;
  size_t merged = 0;
  while (!batches_.empty() && merged < maxEntries) {
    Batch& batch = batches_.front();
    while (batch.next < batch.entries.size() && merged < maxEntries) {
      const Entry& entry = batch.entries[batch.next++];
      tree.add(ScanEntry{.path = batch.view(entry.path),
                         .name = batch.view(entry.name),
                         .sizeBytes = entry.sizeBytes,
                         .isDirectory = entry.isDirectory,
                         .extension = batch.view(entry.extension),
                         .modifiedMsecs = entry.hasModified ? std::optional<int64_t>(entry.modifiedMsecs) : std::nullopt});
      if (++merged % kEntriesPerLook == 0 && std::chrono::steady_clock::now() >= deadline) maxEntries = merged;
    }
    if (batch.next < batch.entries.size()) break;
    const BatchEnd end = batch.end;
    batches_.pop_front();
    batchEnd(end);
  }
  queuedEntries_ -= merged;
  return batches_.empty();
}

}  // namespace volmera
