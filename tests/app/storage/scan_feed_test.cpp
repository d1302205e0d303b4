#include <atomic>
#include <chrono>
#include <system_error>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/state/scheduler.h"
#include "app/core/state/worker_sequence.h"
#include "app/features/storage/scan_feed.h"
#include "engine/standard_codec.h"
#include "tests/support/patience.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

constexpr int64_t kPerBatch = 1000;

engine::ByteBuffer encoded(const EncodableValue& event) { return engine::EncodeValue(event); }

// Batch `b`: kPerBatch files of one byte straight under C:\, with the scanner's running count.
engine::ByteBuffer batchOf(int64_t b) {
  EncodableList entries;
  for (int64_t i = 0; i < kPerBatch; ++i) {
    const std::string name = "f" + std::to_string(b * kPerBatch + i);
    entries.push_back(EncodableMap{{"path", "C:\\" + name}, {"name", name}, {"sizeBytes", int64_t{1}},
                                   {"isDirectory", false}, {"isAccessible", true}});
  }
  return encoded(EncodableMap{{"type", "batch"}, {"entries", std::move(entries)}, {"filesScanned", (b + 1) * kPerBatch},
                              {"foldersScanned", int64_t{1}}});
}

// The feed with its background on a thread of its own, read from the test's thread while it
// merges, as the screen reads it.
class ScanFeedOnAThread : public ::testing::Test {
 protected:
  ScanFeedOnAThread() : previous_(setScheduler(&scheduler_)) {}
  ~ScanFeedOnAThread() override {
    feed_.reset();
    setScheduler(previous_);
  }

  // Pushes "started" and `batches` batches, then "completed" when `complete`: all encoded first,
  // so that the merge has barely begun when the pushes are done, however slow the machine.
  void send(int64_t batches, bool complete) {
    std::vector<engine::ByteBuffer> events{encoded(EncodableMap{{"type", "started"}})};
    for (int64_t b = 0; b < batches; ++b) events.push_back(batchOf(b));
    if (complete) events.push_back(encoded(EncodableMap{{"type", "completed"}}));
    for (const engine::ByteBuffer& event : events) feed_->push(event);
  }

  // What a read sees: the root's items and the totals, of one moment.
  struct Seen {
    int64_t items = 0;
    int64_t itemBytes = 0;
    ScanFeed::Totals totals;
  };
  Seen look() const {
    Seen seen;
    feed_->read([&](const ScanTree& tree, const ScanFeed::Totals& totals) {
      const FolderItems items = tree.largestChildren("C:\\", 10);
      seen = {items.count, items.totalBytes, totals};
    });
    return seen;
  }

  ManualScheduler scheduler_{ManualScheduler::Background::onThread};
  Scheduler* previous_;
  std::atomic<size_t> held_{0};
  std::unique_ptr<ScanFeed> feed_ =
      std::make_unique<ScanFeed>([this](size_t bytes) { held_.store(bytes); });
};

// Every read during the merge sees a whole tree: each item counted with its size, and the
// totals lag the tree by at most the batch being merged. The closing event comes once every batch
// is in, and nothing is held then.
TEST_F(ScanFeedOnAThread, ReadsDuringTheMergeSeeOneMoment) {
  constexpr int64_t kBatches = 100;
  bool completed = false;
  feed_->beginRun("C:\\", {.onClosing = [&](const EncodableMap&) { completed = true; }, .onMalformed = {}});
  send(kBatches, true);
  const auto deadline = std::chrono::steady_clock::now() + 120s;
  int reads = 0;
  int64_t before = 0;
  while (!completed && std::chrono::steady_clock::now() < deadline) {
    const Seen seen = look();
    ++reads;
    ASSERT_EQ(seen.itemBytes, seen.items) << "every item counted with its size";
    ASSERT_GE(seen.items, seen.totals.files) << "the totals follow whole batches";
    ASSERT_LE(seen.items, seen.totals.files + kPerBatch);
    ASSERT_GE(seen.items, before) << "the tree only grows";
    before = seen.items;
    scheduler_.runPending();
    std::this_thread::sleep_for(1ms);  // a screen reads a few times a frame, not without pause
  }
  ASSERT_TRUE(completed);
  const Seen last = look();
  EXPECT_EQ(last.items, kBatches * kPerBatch);
  EXPECT_EQ(last.totals.files, kBatches * kPerBatch);
  EXPECT_EQ(held_.load(), 0u);
  EXPECT_GT(reads, 1);
}

// A run ended mid-merge keeps whole batches only (the one begun is finished, the rest dropped),
// holds nothing, merges nothing after, and never hands a closing event back.
TEST_F(ScanFeedOnAThread, AnEndedRunKeepsWholeBatchesAndTakesNothingMore) {
  bool closed = false;
  feed_->beginRun("C:\\", {.onClosing = [&](const EncodableMap&) { closed = true; }, .onMalformed = {}});
  send(100, false);
  feed_->push(encoded(EncodableMap{{"type", "cancelled"}}));
  while (look().items == 0) std::this_thread::yield();
  EXPECT_TRUE(feed_->endRun());
  const Seen ended = look();
  EXPECT_EQ(ended.items % kPerBatch, 0);
  EXPECT_EQ(ended.items, ended.totals.files);
  EXPECT_EQ(held_.load(), 0u);
  std::this_thread::sleep_for(50ms);
  scheduler_.runPending();
  EXPECT_EQ(look().items, ended.items);
  EXPECT_FALSE(closed);
}

// An event that does not decode is handed back in its place in the stream, after the batches
// before it.
TEST(ScanFeed, AMalformedEventIsHandedBackAfterTheBatchesBeforeIt) {
  ManualScheduler scheduler;
  Scheduler* previous = setScheduler(&scheduler);
  {
    ScanFeed feed(nullptr);
    std::string error;
    int64_t itemsThen = -1;
    feed.beginRun("C:\\", {.onClosing = {}, .onMalformed = [&](const std::string& e) {
                             error = e;
                             feed.read([&](const ScanTree& tree, const ScanFeed::Totals&) {
                               itemsThen = tree.largestChildren("C:\\", 1).count;
                             });
                           }});
    feed.push(encoded(EncodableMap{{"type", "started"}}));
    feed.push(batchOf(0));
    const uint8_t truncated[] = {8, 5};  // a map that says it has five entries, and ends
    feed.push(truncated);
    scheduler.runPending();
    EXPECT_FALSE(error.empty());
    EXPECT_EQ(itemsThen, kPerBatch);
  }
  setScheduler(previous);
}

// An event that does not decode before the run's "started" is the run before's, as any event
// then: dropped, and the run goes on.
TEST(ScanFeed, AMalformedEventBeforeStartedIsDropped) {
  ManualScheduler scheduler;
  Scheduler* previous = setScheduler(&scheduler);
  {
    ScanFeed feed(nullptr);
    std::string error;
    bool completed = false;
    feed.beginRun("C:\\", {.onClosing = [&](const EncodableMap&) { completed = true; },
                           .onMalformed = [&](const std::string& e) { error = e; }});
    const uint8_t truncated[] = {8, 5};
    feed.push(truncated);
    feed.push(encoded(EncodableMap{{"type", "started"}}));
    feed.push(batchOf(0));
    feed.push(encoded(EncodableMap{{"type", "completed"}}));
    scheduler.runPending();
    EXPECT_TRUE(error.empty()) << error;
    EXPECT_TRUE(completed);
  }
  setScheduler(previous);
}

// The UI thread's queue of a manual scheduler, and a background sequence whose thread cannot be
// made while `refusing`, as on a system out of threads.
class NoThreadAtFirst final : public Scheduler {
 public:
  void post(Task task) override { manual.post(std::move(task)); }
  TimerHandle oneShot(std::chrono::milliseconds delay, Task task) override {
    return manual.oneShot(delay, std::move(task));
  }
  TimerHandle periodic(std::chrono::milliseconds period, Task task) override {
    return manual.periodic(period, std::move(task));
  }
  void postBackground(Task task) override { background.post(std::move(task)); }

  ManualScheduler manual;
  bool refusing = true;  // read by the posting thread, the test's
  WorkerSequence background{[this](std::function<void()> body) {
    if (refusing) throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    std::thread(std::move(body)).detach();
  }};
};

// A run whose background step cannot even be posted, for want of a thread, ends in error with
// nothing held, and the next run merges and completes as ever.
TEST(ScanFeed, ABackgroundThatCannotStartEndsTheRunAndTheNextRunCompletes) {
  NoThreadAtFirst scheduler;
  Scheduler* previous = setScheduler(&scheduler);
  {
    std::atomic<size_t> held{0};
    ScanFeed feed([&](size_t bytes) { held.store(bytes); });
    std::string failure;
    feed.beginRun("C:\\", {.onClosing = {}, .onMalformed = {}, .onFailed = [&](const std::string& e) { failure = e; }});
    feed.push(encoded(EncodableMap{{"type", "started"}}));
    scheduler.refusing = false;
    feed.push(batchOf(0));  // a thread now: the step drops what the ended run still gets
    const auto deadline = std::chrono::steady_clock::now() + volmera_test::kPatience;
    while ((failure.empty() || held.load() != 0) && std::chrono::steady_clock::now() < deadline) {
      scheduler.manual.runPending();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_FALSE(failure.empty());
    EXPECT_EQ(held.load(), 0u);

    bool completed = false;
    int64_t items = 0;
    feed.beginRun("C:\\", {.onClosing = [&](const EncodableMap&) {
                              completed = true;
                              feed.read([&](const ScanTree& tree, const ScanFeed::Totals&) {
                                items = tree.largestChildren("C:\\", 1).count;
                              });
                            },
                            .onMalformed = {},
                            .onFailed = {}});
    feed.push(encoded(EncodableMap{{"type", "started"}}));
    feed.push(batchOf(0));
    feed.push(encoded(EncodableMap{{"type", "completed"}}));
    while (!completed && std::chrono::steady_clock::now() < deadline) {
      scheduler.manual.runPending();
      std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(completed);
    EXPECT_EQ(items, kPerBatch);
    EXPECT_EQ(held.load(), 0u);
  }
  setScheduler(previous);
}

}  // namespace
}  // namespace volmera
