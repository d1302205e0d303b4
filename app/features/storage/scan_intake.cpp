#include "app/features/storage/scan_intake.h"

#include <cmath>

#include <QDateTime>

#include "app/features/storage/scan_paths.h"
#include "engine/standard_codec.h"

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

void ScanIntake::Batch::addEntry(const EntryFields& fields, const std::string& rootKey) {
  if (fields.path.empty()) return;
  if (fields.path.size() <= 3 && !fields.accessible && scan_paths::normalizeKey(std::string(fields.path)) == rootKey) {
    end.rootUnreadable = true;
  }
  Entry entry{.path = keep(fields.path),
              .name = fields.name ? keep(*fields.name) : Text{},
              .extension = fields.extension ? keep(*fields.extension) : Text{},
              .sizeBytes = fields.sizeBytes,
              .modifiedMsecs = fields.modifiedMsecs.value_or(0),
              .hasModified = fields.modifiedMsecs.has_value(),
              .isDirectory = fields.isDirectory};
  entries.push_back(entry);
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
    if (!path) continue;
    const std::string* name = scan_fields::text(*map, "name");
    const std::string* extension = scan_fields::text(*map, "extension");
    batch.addEntry({.path = *path,
                    .name = name ? std::optional<std::string_view>(*name) : std::nullopt,
                    .extension = extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                    .sizeBytes = scan_fields::number(*map, "sizeBytes").value_or(0),
                    .modifiedMsecs = modifiedMsecs(*map),
                    .isDirectory = flag(*map, "isDirectory"),
                    .accessible = flag(*map, "isAccessible", true)},
                   rootKey);
  }
  batch.end.filesScanned = scan_fields::number(event, "filesScanned");
  batch.end.foldersScanned = scan_fields::number(event, "foldersScanned");
  batch.end.totalBytes = scan_fields::number(event, "totalBytes");
  return batch;
}

namespace {

// Reads one entry map of the scanner's own shape into `fields`; false for anything else.
bool readEntry(engine::EncodedReader& reader, ScanIntake::EntryFields& fields) {
  size_t count = 0;
  if (!reader.ReadMapHeader(count)) return false;
  unsigned seen = 0;  // a bit for each key read: a key twice is not this shape
  for (size_t i = 0; i < count; ++i) {
    std::string_view key;
    if (!reader.ReadString(key)) return false;
    std::string_view text;
    int64_t number = 0;
    bool truth = false;
    unsigned bit = 0;
    if (key == "path") {
      bit = 1;
      if (!reader.ReadString(fields.path)) return false;
    } else if (key == "name") {
      bit = 2;
      if (!reader.ReadString(text)) return false;
      fields.name = text;
    } else if (key == "extension") {
      bit = 4;
      if (!reader.ReadString(text)) return false;
      fields.extension = text;
    } else if (key == "sizeBytes") {
      bit = 8;
      if (!reader.ReadInteger(number)) return false;
      fields.sizeBytes = number;
    } else if (key == "modifiedTime") {
      bit = 16;
      if (!reader.ReadInteger(number)) return false;
      fields.modifiedMsecs = number * 1000;
    } else if (key == "isDirectory") {
      bit = 32;
      if (!reader.ReadBool(truth)) return false;
      fields.isDirectory = truth;
    } else if (key == "isAccessible") {
      bit = 64;
      if (!reader.ReadBool(truth)) return false;
      fields.accessible = truth;
    } else {
      return false;
    }
    if (seen & bit) return false;
    seen |= bit;
  }
  return true;
}

}  // namespace

std::optional<ScanIntake::Batch> ScanIntake::readEncoded(std::span<const uint8_t> event, const std::string& rootKey) {
  engine::EncodedReader reader(event);
  size_t count = 0;
  if (!reader.ReadMapHeader(count)) return std::nullopt;
  Batch batch;
  bool isBatch = false;
  bool hasEntries = false;
  unsigned seen = 0;
  for (size_t i = 0; i < count; ++i) {
    std::string_view key;
    if (!reader.ReadString(key)) return std::nullopt;
    unsigned bit = 0;
    int64_t number = 0;
    if (key == "type") {
      bit = 1;
      std::string_view type;
      if (!reader.ReadString(type)) return std::nullopt;
      isBatch = type == "batch";
    } else if (key == "entries") {
      bit = 2;
      size_t entries = 0;
      if (!reader.ReadListHeader(entries)) return std::nullopt;
      batch.entries.reserve(entries);
      for (size_t e = 0; e < entries; ++e) {
        EntryFields fields;
        if (!readEntry(reader, fields)) return std::nullopt;
        batch.addEntry(fields, rootKey);
      }
      hasEntries = true;
    } else if (key == "filesScanned" || key == "foldersScanned" || key == "totalBytes") {
      bit = key == "filesScanned" ? 4 : key == "foldersScanned" ? 8 : 16;
      if (!reader.ReadInteger(number)) return std::nullopt;
      (bit == 4 ? batch.end.filesScanned : bit == 8 ? batch.end.foldersScanned : batch.end.totalBytes) = number;
    } else {
      return std::nullopt;
    }
    if (seen & bit) return std::nullopt;
    seen |= bit;
  }
  if (!isBatch || !hasEntries || !reader.AtEnd()) return std::nullopt;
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
