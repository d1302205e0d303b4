/*
 * Turns scan batch events into compact batches and merges them into the size tree a slice at a
 * time. A batch is read either from the decoded map (read), where a field of the wrong kind counts
 * as absent, or straight from the encoding (readEncoded), which accepts only the scanner's exact
 * shape and gives up on anything else so the caller can decode the event and use read. Both
 * readers feed addEntry, which copies each entry's texts into the batch's one buffer and keeps
 * only offsets. add queues batches and counts their entries; merge drains them oldest first and
 * reports each batch's end figures once its last entry is in the tree.
 */
#include "app/features/storage/scan_intake.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>

#include "app/features/storage/scan_paths.h"
#include "engine/saturating_numbers.h"
#include "engine/scan_batch_shape.h"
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
  // An integer is taken as it is; a double is truncated toward zero only when finite and below
  // 9.2e18 in size, just under the int64 limit, so 3.9 gives 3 while NaN or 1e19 count as absent.
  if (value->IsInteger()) return value->IntegerOr(0);
  if (const double* d = value->As<double>()) {
    if (std::isfinite(*d) && std::fabs(*d) < 9.2e18) return static_cast<int64_t>(*d);
  }
  return std::nullopt;
}

}  // namespace scan_fields

namespace {

namespace scan_batch = engine::scan_batch;

std::string_view keyOf(scan_batch::EntryField field) { return scan_batch::kEntryFields[field].key; }

// `absent` is also the answer for a value that is not a bool, so an odd accessibility field reads
// as accessible and an odd directory field as a file.
bool flag(const EncodableMap& map, std::string_view key, bool absent = false) {
  const EncodableValue* value = map.Find(key);
  const bool* b = value ? value->As<bool>() : nullptr;
  return b ? *b : absent;
}

// The scanner's whole seconds since 1970; a time no clock reaches stops at the end of the range.
int64_t msecsOfSeconds(int64_t seconds) { return engine::SaturatingMultiply(seconds, 1000); }

// Whole seconds since 1970 (the scanner's form), or a date-time text.
std::optional<int64_t> modifiedMsecs(const EncodableMap& map) {
  const EncodableValue* value = map.Find(keyOf(scan_batch::kModifiedTime));
  if (!value) return std::nullopt;
  if (value->IsInteger()) return msecsOfSeconds(value->IntegerOr(0));
  if (const std::string* text = value->As<std::string>()) {
    // Only the text form can carry milliseconds; a text that does not parse counts as absent, like
    // a value of any other kind.
    const QDateTime parsed = QDateTime::fromString(QString::fromStdString(*text), Qt::ISODateWithMs);
    if (parsed.isValid()) return parsed.toMSecsSinceEpoch();
  }
  return std::nullopt;
}

// A text no file system allows (the tree skips such paths) is kept empty, and so skipped too.
constexpr size_t kLongestKept = 65535;

}  // namespace

ScanIntake::Text ScanIntake::Batch::keep(std::string_view value) {
  // An over-long text gets the empty Text {0,0}, which view turns into an empty string; otherwise
  // the offset is the buffer's size before appending, so texts of 5 and then 3 bytes get {0,5} and
  // {5,3}.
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
  // An absent name or extension becomes an empty Text; a missing time is stored as 0 with
  // hasModified false, so merge can hand the tree nullopt again.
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
  const auto eventKey = [](scan_batch::EventField field) { return scan_batch::kEventFields[field].key; };
  const EncodableValue* entriesValue = event.Find(eventKey(scan_batch::kEntries));
  const EncodableList* entries = entriesValue ? entriesValue->As<EncodableList>() : nullptr;
  // An event without an entry list is no batch at all, while a list element that is not a map or
  // has no text path only skips that element.
  if (!entries) return std::nullopt;
  Batch batch;
  batch.entries.reserve(entries->size());
  for (const EncodableValue& element : *entries) {
    const EncodableMap* map = element.As<EncodableMap>();
    if (!map) continue;
    const std::string* path = scan_fields::text(*map, keyOf(scan_batch::kPath));
    if (!path) continue;
    const std::string* name = scan_fields::text(*map, keyOf(scan_batch::kName));
    const std::string* extension = scan_fields::text(*map, keyOf(scan_batch::kExtension));
    batch.addEntry({.path = *path,
                    .name = name ? std::optional<std::string_view>(*name) : std::nullopt,
                    .extension = extension ? std::optional<std::string_view>(*extension) : std::nullopt,
                    .sizeBytes = scan_fields::number(*map, keyOf(scan_batch::kSizeBytes)).value_or(0),
                    .modifiedMsecs = modifiedMsecs(*map),
                    .isDirectory = flag(*map, keyOf(scan_batch::kIsDirectory)),
                    .accessible = flag(*map, keyOf(scan_batch::kIsAccessible), true)},
                   rootKey);
  }
  // These figures stay nullopt when absent or of another kind, so whoever gets the BatchEnd can
  // tell a figure not sent from a zero.
  batch.end.filesScanned = scan_fields::number(event, eventKey(scan_batch::kFilesScanned));
  batch.end.foldersScanned = scan_fields::number(event, eventKey(scan_batch::kFoldersScanned));
  batch.end.totalBytes = scan_fields::number(event, eventKey(scan_batch::kTotalBytes));
  return batch;
}

namespace {

// The value of one field of the scanner's shape, read as its kind; false for any other kind.
struct FieldValue {
  std::string_view text;
  int64_t number = 0;
  bool truth = false;
  size_t listCount = 0;
};
bool readValue(engine::EncodedReader& reader, scan_batch::Kind kind, FieldValue& value) {
  switch (kind) {
    case scan_batch::Kind::kText:
      return reader.ReadString(value.text);
    case scan_batch::Kind::kInteger:
      return reader.ReadInteger(value.number);
    case scan_batch::Kind::kTruth:
      return reader.ReadBool(value.truth);
    case scan_batch::Kind::kList:
      return reader.ReadListHeader(value.listCount);
  }
  return false;
}

// Reads the next key of a map of `fields` and its value; false for a key not of them, one
// already in `seen`, or a value of another kind.
template <unsigned count>
bool readField(engine::EncodedReader& reader, const scan_batch::Field (&fields)[count], unsigned& seen,
               unsigned& field, FieldValue& value) {
  std::string_view key;
  if (!reader.ReadString(key)) return false;
  field = scan_batch::FieldOf(fields, key);
  // Each field claims one bit of `seen`, so a repeated key fails here; FieldOf gives `count` for a
  // key that is not one of the fields.
  if (field == count || (seen & (1u << field))) return false;
  seen |= 1u << field;
  return readValue(reader, fields[field].kind, value);
}

// Reads one entry map of the scanner's own shape into `fields`; false for anything else.
bool readEntry(engine::EncodedReader& reader, ScanIntake::EntryFields& fields) {
  size_t count = 0;
  if (!reader.ReadMapHeader(count)) return false;
  unsigned seen = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned field = 0;
    FieldValue value;
    // Any departure from the shape returns false, and readEncoded then gives none for the whole
    // event rather than a partial batch.
    if (!readField(reader, scan_batch::kEntryFields, seen, field, value)) return false;
    switch (field) {
      case scan_batch::kPath:
        fields.path = value.text;
        break;
      case scan_batch::kName:
        fields.name = value.text;
        break;
      case scan_batch::kExtension:
        fields.extension = value.text;
        break;
      case scan_batch::kSizeBytes:
        fields.sizeBytes = value.number;
        break;
      case scan_batch::kModifiedTime:
        // Here a time must be an integer of seconds; a text time fails the kind check in readField
        // and sends the event to the decoded path.
        fields.modifiedMsecs = msecsOfSeconds(value.number);
        break;
      case scan_batch::kIsDirectory:
        fields.isDirectory = value.truth;
        break;
      case scan_batch::kIsAccessible:
        fields.accessible = value.truth;
        break;
    }
  }
  return true;
}

// The fewest bytes of an entry that is kept: a map of one field, a path of one byte (each of
// the three values a tag and a size, the key's and the path's bytes after theirs). The list's
// count is trusted only as far as the bytes left could hold such entries.
constexpr size_t kLeastKeptEntryBytes = 2 + (2 + scan_batch::kEntryFields[scan_batch::kPath].key.size()) + (2 + 1);

}  // namespace

std::optional<ScanIntake::Batch> ScanIntake::readEncoded(std::span<const uint8_t> event, const std::string& rootKey) {
  engine::EncodedReader reader(event);
  size_t count = 0;
  if (!reader.ReadMapHeader(count)) return std::nullopt;
  Batch batch;
  bool isBatch = false;
  unsigned seen = 0;
  for (size_t i = 0; i < count; ++i) {
    unsigned field = 0;
    FieldValue value;
    if (!readField(reader, scan_batch::kEventFields, seen, field, value)) return std::nullopt;
    switch (field) {
      case scan_batch::kType:
        // The type may come before or after the entries: entries are read either way, and the type
        // is checked only once the map is done.
        isBatch = value.text == scan_batch::kBatchType;
        break;
      case scan_batch::kEntries:
        // The reserve is capped by how many of the smallest kept entries the remaining bytes could
        // hold, so a huge claimed count with few bytes left reserves little.
        batch.entries.reserve(std::min(value.listCount, reader.Remaining() / kLeastKeptEntryBytes));
        for (size_t e = 0; e < value.listCount; ++e) {
          EntryFields fields;
          if (!readEntry(reader, fields)) return std::nullopt;
          batch.addEntry(fields, rootKey);
        }
        break;
      case scan_batch::kFilesScanned:
        batch.end.filesScanned = value.number;
        break;
      case scan_batch::kFoldersScanned:
        batch.end.foldersScanned = value.number;
        break;
      case scan_batch::kTotalBytes:
        batch.end.totalBytes = value.number;
        break;
    }
  }
  // The event is rejected unless its type was the batch type, an entry list was present and no
  // bytes follow the map; the batch built so far is then discarded.
  if (!isBatch || !(seen & (1u << scan_batch::kEntries)) || !reader.AtEnd()) return std::nullopt;
  return batch;
}

void ScanIntake::add(Batch batch) {
  // The count grows by every entry queued, matching what merge subtracts as it merges them.
  queuedEntries_ += batch.entries.size();
  batches_.push_back(std::move(batch));
}

bool ScanIntake::merge(ScanTree& tree, size_t maxEntries, std::chrono::steady_clock::duration budget,
                       const std::function<void(const BatchEnd&)>& batchEnd) {
  // The clock is read every few entries only: one entry takes about a microsecond.
  constexpr size_t kEntriesPerLook = 64;
  // duration::max() would overflow when added to now(), so it maps to the latest time point
  // instead.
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
      // On every 64th entry the clock is read; once past the deadline, lowering maxEntries to the
      // count merged ends both loops after this entry. With 1000 entries and 500 µs, a slice stops
      // at the first multiple of 64 reached after 500 µs, or at 1000.
      if (++merged % kEntriesPerLook == 0 && std::chrono::steady_clock::now() >= deadline) maxEntries = merged;
    }
    // A batch cut off midway stays at the front with `next` kept, which restOfBatchBegun then
    // reports as its remainder.
    if (batch.next < batch.entries.size()) break;
    // The end is copied and the batch popped before batchEnd runs, so the batch is already off the
    // queue when the callback sees its figures.
    const BatchEnd end = batch.end;
    batches_.pop_front();
    batchEnd(end);
  }
  queuedEntries_ -= merged;
  // True as soon as every batch is done, even when fewer than maxEntries were merged in this call.
  return batches_.empty();
}

}  // namespace volmera
