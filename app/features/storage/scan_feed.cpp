#include "app/features/storage/scan_feed.h"

#include <atomic>
#include <deque>
#include <exception>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/errors/app_exception.h"
#include "engine/saturating_numbers.h"
#include "engine/standard_codec.h"

namespace volmera {

using engine::EncodableMap;

namespace {

// The background's hold of the tree: it lets a reader that waits go first.
class BackgroundLock {
 public:
  BackgroundLock(std::mutex& lock, const std::atomic<int>& readersWaiting) : lock_(lock) {
    while (readersWaiting.load(std::memory_order_acquire) > 0) std::this_thread::yield();
    lock_.lock();
  }
  ~BackgroundLock() { lock_.unlock(); }
  BackgroundLock(const BackgroundLock&) = delete;
  BackgroundLock& operator=(const BackgroundLock&) = delete;

 private:
  std::mutex& lock_;
};

// The UI thread's hold of the tree, announced so that the background steps aside.
class ReaderLock {
 public:
  ReaderLock(std::mutex& lock, std::atomic<int>& readersWaiting) : lock_(lock) {
    readersWaiting.fetch_add(1, std::memory_order_acq_rel);
    lock_.lock();
    readersWaiting.fetch_sub(1, std::memory_order_acq_rel);
  }
  ~ReaderLock() { lock_.unlock(); }
  ReaderLock(const ReaderLock&) = delete;
  ReaderLock& operator=(const ReaderLock&) = delete;

 private:
  std::mutex& lock_;
};

// The type of an event that gives it first, as the scanner's do, read without decoding the
// rest; empty for any other.
std::string_view leadingType(std::span<const uint8_t> event) {
  engine::EncodedReader reader(event);
  size_t count = 0;
  std::string_view key;
  std::string_view type;
  if (reader.ReadMapHeader(count) && count > 0 && reader.ReadString(key) && key == "type" && reader.ReadString(type)) {
    return type;
  }
  return {};
}

}  // namespace

ScanFeed::Totals ScanFeed::Totals::less(const ScanTree::Tally& gone) const {
  const auto minus = [](int64_t figure, int64_t taken) {
    return std::max<int64_t>(0, engine::SaturatingAdd(figure, -std::max<int64_t>(0, taken)));
  };
  Totals left = *this;
  left.files = minus(files, gone.files);
  left.folders = minus(folders, gone.folders);
  left.bytes = minus(bytes, gone.bytes);
  return left;
}

struct ScanFeed::Shared {
  explicit Shared(engine::EventChannelClient::HeldBytesReporter reportHeld) : reportHeld(std::move(reportHeld)) {}

  const engine::EventChannelClient::HeldBytesReporter reportHeld;

  // ---- The events received and not yet taken by the background, under queueLock ----
  struct Received {
    uint64_t run;
    std::vector<uint8_t> bytes;
  };
  std::mutex queueLock;
  std::deque<Received> received;
  size_t heldBytes = 0;
  bool stepPosted = false;  // a background step is queued or running
  bool ended = false;       // the feed is gone: nothing more is posted anywhere

  // ---- The tree and what goes with it, under treeLock ----
  mutable std::mutex treeLock;
  std::atomic<int> readersWaiting{0};
  // Bumped by the UI thread (its only writer, which also reads it without the lock) at each
  // beginning and end of a run; an event received under an older one is dropped.
  uint64_t run = 0;
  bool awaitingStarted = true;
  bool runFailed = false;  // the run ended here: its events are dropped
  std::string rootKey;
  ScanIntake intake;
  std::unique_ptr<ScanTree> tree = std::make_unique<ScanTree>();  // never null
  Totals totals;

  // UI thread only.
  Handlers handlers;
  // The last run whose "started", and whose "completed" after it, were received (0: none).
  uint64_t startedRun = 0;
  uint64_t completedRun = 0;

  // Callers hold queueLock: the process-wide scheduler is reached only while the feed lives.
  void setHeldLocked(size_t bytes) {
    heldBytes = bytes;
    if (reportHeld) reportHeld(bytes);
  }
  // Forgets the events not yet taken; they are handed to the caller to free outside the lock.
  std::deque<Received> dropReceived() {
    std::deque<Received> dropped;
    std::lock_guard lock(queueLock);
    dropped.swap(received);
    setHeldLocked(0);
    return dropped;
  }
  // Marked posted only once it is: a post that throws leaves none.
  void postStepLocked(const std::shared_ptr<Shared>& self) {
    scheduler().postBackground([self] { step(self); });
    stepPosted = true;
  }
  // Ends the current run here with `error`: its batches not merged and its events not taken
  // are let go, and the error is handed back in place of its closing. Any thread; the caller
  // holds neither lock.
  static void failRun(const std::shared_ptr<Shared>& self, const std::string& error) noexcept;
  // Ends a step: posts the next one while there is more to do.
  static void finishStep(const std::shared_ptr<Shared>& self, bool more);
  // Runs `task` on the UI thread unless the feed is gone or the run over by then.
  void handBack(const std::shared_ptr<Shared>& self, uint64_t eventRun, std::function<void(const Handlers&)> task) {
    std::lock_guard lock(queueLock);
    if (ended) return;
    scheduler().post([self, eventRun, task = std::move(task)] {
      if (self->ended || eventRun != self->run) return;
      const Handlers handlers = self->handlers;  // a handler may begin the next run
      task(handlers);
    });
  }

  // One step of the background: takes the next event when the intake is empty, then merges one
  // slice; posts the next step while there is more to do.
  static void step(const std::shared_ptr<Shared>& self);
  // False when no event was waiting.
  bool takeEvent(const std::shared_ptr<Shared>& self);
  // Queues a batch read from an event of `eventRun`, unless that run is over.
  void queueBatch(uint64_t eventRun, ScanIntake::Batch batch) {
    BackgroundLock lock(treeLock, readersWaiting);
    if (eventRun == run && !runFailed) intake.add(std::move(batch));
  }
  // False when the intake was empty.
  bool mergeSlice();
  void onBatchMerged(const ScanIntake::BatchEnd& end);
};

void ScanFeed::Shared::step(const std::shared_ptr<Shared>& self) {
  bool more = false;
  try {
    bool tookEvent = false;
    {
      BackgroundLock lock(self->treeLock, self->readersWaiting);
      tookEvent = self->intake.empty();
    }
    if (tookEvent) tookEvent = self->takeEvent(self);
    const bool merged = self->mergeSlice();
    more = tookEvent || merged;
  } catch (...) {
    failRun(self, describeError(std::current_exception()));
  }
  finishStep(self, more);
}

void ScanFeed::Shared::finishStep(const std::shared_ptr<Shared>& self, bool more) {
  std::string error;
  {
    // Decided under the lock that push takes: an event pushed meanwhile either finds no step
    // posted and posts one, or is seen here.
    std::lock_guard lock(self->queueLock);
    self->stepPosted = false;
    if (self->ended || (!more && self->received.empty())) return;
    try {
      self->postStepLocked(self);
      return;
    } catch (...) {
      error = describeError(std::current_exception());
    }
  }
  failRun(self, error);
}

void ScanFeed::Shared::failRun(const std::shared_ptr<Shared>& self, const std::string& error) noexcept {
  try {
    uint64_t failed = 0;
    {
      std::lock_guard lock(self->treeLock);
      failed = self->run;
      self->runFailed = true;
      self->intake.clear();
    }
    std::deque<Received> dropped;
    {
      std::lock_guard lock(self->queueLock);
      size_t kept = 0;
      std::deque<Received> newer;  // a run begun since keeps its events
      for (Received& event : self->received) {
        if (event.run > failed) {
          kept += event.bytes.size();
          newer.push_back(std::move(event));
        }
      }
      dropped.swap(self->received);
      self->received.swap(newer);
      self->setHeldLocked(kept);
    }
    self->handBack(self, failed, [error](const Handlers& h) {
      if (h.onFailed) h.onFailed(error);
    });
  } catch (...) {
    // Out of memory even for this: the run stays as it is, and the next one begins afresh.
  }
}

bool ScanFeed::Shared::takeEvent(const std::shared_ptr<Shared>& self) {
  Received event;
  {
    std::lock_guard lock(queueLock);
    if (received.empty()) return false;
    event = std::move(received.front());
    received.pop_front();
    setHeldLocked(heldBytes - std::min(heldBytes, event.bytes.size()));
  }
  std::optional<std::string> batchRoot;  // once the run has started
  {
    BackgroundLock lock(treeLock, readersWaiting);
    if (event.run != run || runFailed) return true;
    if (!awaitingStarted) batchRoot = rootKey;
  }
  // A batch of the scanner's own shape is read straight from its bytes; anything else is
  // decoded whole.
  if (batchRoot) {
    if (std::optional<ScanIntake::Batch> batch = ScanIntake::readEncoded(event.bytes, *batchRoot)) {
      queueBatch(event.run, std::move(*batch));
      return true;
    }
  }
  const engine::Decoded<engine::EncodableValue> decoded = engine::DecodeValue(event.bytes);
  if (!decoded) {
    if (!batchRoot) return true;  // before "started": the run before's
    handBack(self, event.run, [error = decoded.error](const Handlers& h) {
      if (h.onMalformed) h.onMalformed(error);
    });
    return true;
  }
  const EncodableMap* map = decoded.value->As<EncodableMap>();
  if (!map) return true;
  const std::string* typeText = scan_fields::text(*map, "type");
  const std::string type = typeText ? *typeText : std::string();
  {
    BackgroundLock lock(treeLock, readersWaiting);
    if (event.run != run || runFailed) return true;
    if (awaitingStarted) {
      if (type == "started") awaitingStarted = false;
      return true;
    }
    if (type == "batch") batchRoot = rootKey;
  }
  if (type == "batch") {
    if (std::optional<ScanIntake::Batch> batch = ScanIntake::read(*map, *batchRoot)) {
      queueBatch(event.run, std::move(*batch));
    }
  } else if (type == "completed" || type == "cancelled" || type == "error") {
    handBack(self, event.run, [closing = *map](const Handlers& h) {
      if (h.onClosing) h.onClosing(closing);
    });
  }
  return true;
}

bool ScanFeed::Shared::mergeSlice() {
  BackgroundLock lock(treeLock, readersWaiting);
  if (intake.empty()) return false;
  intake.merge(*tree, kSliceEntries, kSliceBudget, [this](const ScanIntake::BatchEnd& end) { onBatchMerged(end); });
  return true;
}

void ScanFeed::Shared::onBatchMerged(const ScanIntake::BatchEnd& end) {
  if (end.rootUnreadable) totals.rootUnreadable = true;
  // The scanner's running figures count what was removed since.
  const Totals scanned = Totals{.files = end.filesScanned.value_or(0),
                                .folders = end.foldersScanned.value_or(0),
                                .bytes = end.totalBytes.value_or(0)}
                             .less(totals.removed);
  if (end.filesScanned) totals.files = scanned.files;
  if (end.foldersScanned) totals.folders = scanned.folders;
  if (end.totalBytes && *end.totalBytes > 0) totals.bytes = scanned.bytes;
  if (tree->largestFileCount() > kLargestFilesTrimAbove) tree->keepLargestFiles(kLargestFilesTrimTo);
}

ScanFeed::ScanFeed(engine::EventChannelClient::HeldBytesReporter reportHeld)
    : shared_(std::make_shared<Shared>(std::move(reportHeld))) {}

ScanFeed::~ScanFeed() {
  {
    std::lock_guard lock(shared_->queueLock);
    shared_->ended = true;
  }
  shared_->dropReceived();
  shared_->handlers = {};
}

void ScanFeed::beginRun(std::string rootKey, Handlers handlers) {
  sequence_.checkCalledOnValidSequence();
  std::unique_ptr<ScanTree> previous;
  {
    ReaderLock lock(shared_->treeLock, shared_->readersWaiting);
    ++shared_->run;
    shared_->awaitingStarted = true;
    shared_->runFailed = false;
    shared_->rootKey = std::move(rootKey);
    shared_->intake.clear();
    previous = std::exchange(shared_->tree, std::make_unique<ScanTree>());
    shared_->totals = {};
  }
  // A drive's tree takes tens of milliseconds to free: the background does it, or this thread
  // when no background can be had.
  try {
    scheduler().postBackground([previous = std::shared_ptr<ScanTree>(std::move(previous))] {});
  } catch (...) {
  }
  shared_->dropReceived();
  shared_->handlers = std::move(handlers);
}

bool ScanFeed::endRun() {
  sequence_.checkCalledOnValidSequence();
  if (shared_->completedRun != 0 && shared_->completedRun == shared_->run) return false;
  {
    ReaderLock lock(shared_->treeLock, shared_->readersWaiting);
    Shared& s = *shared_;
    s.intake.merge(*s.tree, s.intake.restOfBatchBegun(), std::chrono::steady_clock::duration::max(),
                   [&s](const ScanIntake::BatchEnd& end) { s.onBatchMerged(end); });
    s.intake.clear();
    ++s.run;
    s.awaitingStarted = true;  // what the stream still sends has no run to go to
    s.runFailed = false;
    const ScanTree::Tally held = s.tree->closeOpenFolders(s.rootKey);
    s.totals.files = held.files;
    s.totals.folders = held.folders;
    s.totals.bytes = held.bytes;
  }
  shared_->dropReceived();
  return true;
}

void ScanFeed::push(std::span<const uint8_t> event) {
  sequence_.checkCalledOnValidSequence();
  std::string error;
  try {
    std::lock_guard lock(shared_->queueLock);
    if (shared_->ended) return;
    shared_->received.push_back({shared_->run, std::vector<uint8_t>(event.begin(), event.end())});
    shared_->setHeldLocked(shared_->heldBytes + event.size());
    const std::string_view type = leadingType(event);
    if (type == "started") shared_->startedRun = shared_->run;
    if (type == "completed" && shared_->startedRun == shared_->run) shared_->completedRun = shared_->run;
    if (!shared_->stepPosted) shared_->postStepLocked(shared_);
    return;
  } catch (...) {
    error = describeError(std::current_exception());
  }
  Shared::failRun(shared_, error);
}

void ScanFeed::read(const std::function<void(const ScanTree&, const Totals&)>& read) const {
  ReaderLock lock(shared_->treeLock, shared_->readersWaiting);
  read(*shared_->tree, shared_->totals);
}

ScanTree::Tally ScanFeed::remove(std::string_view path, bool isDirectory) {
  sequence_.checkCalledOnValidSequence();
  ReaderLock lock(shared_->treeLock, shared_->readersWaiting);
  Totals& totals = shared_->totals;
  const ScanTree::Tally removed = shared_->tree->remove(path, isDirectory);
  totals = totals.less(removed);
  totals.removed.files = engine::SaturatingAdd(totals.removed.files, removed.files);
  totals.removed.folders = engine::SaturatingAdd(totals.removed.folders, removed.folders);
  totals.removed.bytes = engine::SaturatingAdd(totals.removed.bytes, removed.bytes);
  return removed;
}

}  // namespace volmera
