// The shape of the drive scan's "batch" event, written by the scanner and read by the app
// straight from its encoding: one map of the event's fields, each once, whose "entries" is a
// list of entry maps. The app takes that fast read only for a batch of exactly this shape and
// decodes anything else whole, so a field added on one side alone costs every batch its speed:
// both sides take the keys and their kinds from here.
#pragma once

#include <string_view>

namespace engine::scan_batch {

// The kinds of value a field carries: a string, an int32 or int64, a bool, a list.
enum class Kind { kText, kInteger, kTruth, kList };

struct Field {
  std::string_view key;
  Kind kind;
};

// The event's fields, in the order the scanner writes them.
enum EventField : unsigned { kType, kEntries, kFilesScanned, kFoldersScanned, kTotalBytes, kEventFieldCount };
inline constexpr Field kEventFields[kEventFieldCount] = {
    {"type", Kind::kText},
    {"entries", Kind::kList},
    {"filesScanned", Kind::kInteger},    // files sent so far in the run
    {"foldersScanned", Kind::kInteger},  // folders entered so far
    {"totalBytes", Kind::kInteger},      // bytes of the files sent so far
};
inline constexpr std::string_view kBatchType = "batch";

// An entry's fields, in the order the scanner writes them. A file's entry carries every one;
// a folder's all but kExtension; a folder that cannot be opened kPath, kName, kSizeBytes (0),
// kIsDirectory and kIsAccessible (false).
enum EntryField : unsigned {
  kPath,
  kName,
  kSizeBytes,
  kIsDirectory,
  kExtension,
  kModifiedTime,
  kIsAccessible,
  kEntryFieldCount
};
inline constexpr Field kEntryFields[kEntryFieldCount] = {
    {"path", Kind::kText},          // the channel's form, C:\a\b; empty when the name cannot travel
    {"name", Kind::kText},
    {"sizeBytes", Kind::kInteger},
    {"isDirectory", Kind::kTruth},
    {"extension", Kind::kText},     // lower case, without the dot
    {"modifiedTime", Kind::kInteger},  // whole seconds since 1970-01-01 UTC
    {"isAccessible", Kind::kTruth},
};

// The field named `key` of `fields`; `count` when there is none.
template <unsigned count>
constexpr unsigned FieldOf(const Field (&fields)[count], std::string_view key) {
  for (unsigned i = 0; i < count; ++i) {
    if (fields[i].key == key) return i;
  }
  return count;
}

}  // namespace engine::scan_batch
