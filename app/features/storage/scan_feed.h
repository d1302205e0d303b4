// The scan stream's way into the size tree, off the UI thread. The UI thread hands each event
// over as it came, encoded (push); a task of the background sequence decodes it, reads a
// batch's entries into the intake and merges them into the tree a slice at a time, and hands
// every other event ("completed", "cancelled", "error") back to the UI thread once each batch
// sent before it is in the tree. Events before a run's "started" belong to the run before and
// are dropped, also one that does not decode. A background step that fails (out of memory)
// ends its run: what it held is let go, and the failure is handed back in place of the rest.
//
// The tree, the intake and the running totals share one lock. The background task takes it for
// one slice at a time and lets a waiting reader in between two slices; the UI thread takes it
// for each read, so a read waits for one slice at most and sees the tree and the totals of one
// moment. The events received and not yet decoded are counted as held by the app, so the scan
// waits for room while this falls behind, as it would for events still on their way.
//
// Every member but the reads' lock is for the UI thread; the background tasks hold a share of
// the feed's state and do nothing once the feed is gone. The two locks (the tree's and the one
// of the events received) are never held together.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "app/core/state/scheduler.h"
#include "app/features/storage/scan_intake.h"
#include "app/features/storage/scan_tree.h"
#include "engine/app_client.h"
#include "engine/encodable_value.h"
#include "engine/sequence_checker.h"

namespace volmera {

class ScanFeed {
 public:
  // What the batches merged so far said of the whole scan.
  struct Totals {
    int64_t files = 0;
    int64_t folders = 0;
    int64_t bytes = 0;
    bool rootUnreadable = false;  // the scan's root came as a folder that cannot be opened
    // Removed from the tree during the run and already off the figures above; the scanner's
    // own figures still to come (its "completed") count it.
    ScanTree::Tally removed{};

    // These figures without `gone`, none below 0.
    Totals less(const ScanTree::Tally& gone) const;
  };
  // Run on the UI thread, in the stream's order: a closing event of the run they were given
  // to, the reason an event of it could not be decoded, and the reason the run could not go on
  // here (its end: nothing more of it is merged).
  struct Handlers {
    std::function<void(const engine::EncodableMap& event)> onClosing;
    std::function<void(const std::string& error)> onMalformed;
    std::function<void(const std::string& error)> onFailed{};
  };

  // A slice of merging: this many entries, or this long.
  static constexpr size_t kSliceEntries = 1000;
  static constexpr std::chrono::microseconds kSliceBudget{500};
  // Only files with at least kLargestFilesTrimTo larger ones are dropped from the largest files,
  // so a top list of up to that many stays exact.
  static constexpr size_t kLargestFilesTrimAbove = 2000;
  static constexpr size_t kLargestFilesTrimTo = 1000;

  // The process-wide scheduler runs the background tasks and the hand-backs; `reportHeld` tells
  // the sender how many bytes wait here.
  explicit ScanFeed(engine::EventChannelClient::HeldBytesReporter reportHeld);
  ~ScanFeed();
  ScanFeed(const ScanFeed&) = delete;
  ScanFeed& operator=(const ScanFeed&) = delete;

  // A new run into an empty tree under `rootKey`.
  void beginRun(std::string rootKey, Handlers handlers);
  // One event of the stream, as the codec encoded it.
  void push(std::span<const uint8_t> event);
  // Ends the run as it stands: the batch being merged is finished, those not begun are dropped,
  // and nothing is merged after it. The folders still waiting for their own entries become what
  // was merged beneath them, and the totals what the tree then holds. False, and nothing ends,
  // once the run's "completed" was received: its batches are all on their way in, and its
  // closing follows them.
  bool endRun();

  // Runs `read` with the tree and the totals under the lock.
  void read(const std::function<void(const ScanTree& tree, const Totals& totals)>& read) const;
  // Removes an item from the tree (ScanTree::remove) and what it held from the totals.
  ScanTree::Tally remove(std::string_view path, bool isDirectory);

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
  engine::SequenceChecker sequence_;
};

}  // namespace volmera
