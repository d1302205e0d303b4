// The scan's batches on their way into the size tree: each batch's entries read out of the
// event (straight from its encoding, or from its decoded map) in a compact form (one text
// buffer per batch), then merged into the tree in slices, so that whoever reads the tree gets
// its turn between two slices.
//
// Not thread-safe: the scan feed (scan_feed.h) keeps it under its lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/features/storage/scan_tree.h"
#include "engine/encodable_value.h"

namespace volmera {

// Readers for the scan stream. The native side never sends a value of the wrong kind; should
// one arrive it counts as absent, so that one bad field cannot end the whole stream.
namespace scan_fields {
const std::string* text(const engine::EncodableMap& map, std::string_view key);
std::optional<int64_t> number(const engine::EncodableMap& map, std::string_view key);
}  // namespace scan_fields

class ScanIntake {
 public:
  // What a batch said besides its entries, for when they are merged.
  struct BatchEnd {
    std::optional<int64_t> filesScanned;
    std::optional<int64_t> foldersScanned;
    std::optional<int64_t> totalBytes;
    bool rootUnreadable = false;  // it held the scan's root as a folder that cannot be opened
  };

  class Batch;
  // One entry as the stream gave it.
  struct EntryFields {
    std::string_view path;  // empty or absent: the entry is skipped
    std::optional<std::string_view> name{};
    std::optional<std::string_view> extension{};
    int64_t sizeBytes = 0;
    std::optional<int64_t> modifiedMsecs{};
    bool isDirectory = false;
    bool accessible = true;
  };
  // The entries of a "batch" event, read; `rootKey` is the scan's root key. None when the event
  // has no entry list. Touches no intake: any thread.
  static std::optional<Batch> read(const engine::EncodableMap& event, const std::string& rootKey);
  // The same, straight from the event's encoding, when it is a batch of the scanner's own shape
  // (engine/scan_batch_shape.h: its fields and no others, each of its kind, once); else none, and the event is to be
  // decoded and read as above, which gives the same batch for one that this reads.
  static std::optional<Batch> readEncoded(std::span<const uint8_t> event, const std::string& rootKey);
  // Queues a batch that was read.
  void add(Batch batch);
  bool empty() const { return batches_.empty(); }
  // The entries queued and not yet merged.
  size_t queuedEntries() const { return queuedEntries_; }
  // The entries not yet merged of the oldest batch, once some of it is; else 0.
  size_t restOfBatchBegun() const {
    if (batches_.empty() || batches_.front().next == 0) return 0;
    return batches_.front().entries.size() - batches_.front().next;
  }
  void clear() {
    batches_.clear();
    queuedEntries_ = 0;
  }

  // Merges queued entries into `tree`, oldest first, until `maxEntries` are merged or `budget`
  // has passed on the steady clock (duration::max(): no time limit), calling `batchEnd` after
  // the last entry of each batch. True when nothing is left queued.
  bool merge(ScanTree& tree, size_t maxEntries, std::chrono::steady_clock::duration budget,
             const std::function<void(const BatchEnd&)>& batchEnd);

 private:
  struct Text {
    uint32_t offset = 0;
    uint32_t length = 0;
  };
  struct Entry {
    Text path, name, extension;
    int64_t sizeBytes = 0;
    int64_t modifiedMsecs = 0;
    bool hasModified = false;
    bool isDirectory = false;
  };

 public:
  class Batch {
   private:
    friend class ScanIntake;
    std::string text;
    std::vector<Entry> entries;
    size_t next = 0;
    BatchEnd end;

    Text keep(std::string_view value);
    void addEntry(const EntryFields& fields, const std::string& rootKey);
    std::string_view view(Text text) const { return std::string_view(this->text).substr(text.offset, text.length); }
  };

 private:
  std::deque<Batch> batches_;
  size_t queuedEntries_ = 0;
};

}  // namespace volmera
