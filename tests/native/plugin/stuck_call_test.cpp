// Junk, duplicates and search calls whose work gets stuck (in the tests: a listing or a service
// that blocks until the test lets it go) are answered all the same: their failure once the
// work has stopped reporting progress, their cancellation after a cancel. Work that keeps
// moving is never cut off.
#include <sys/syscall.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "native/plugin/method_dispatch.h"
#include "native/plugin/watched_answer.h"
#include "native/platform/folder_walker.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/services/junk/junk_categories.h"
#include "native/services/scanner/scan_worker.h"
#include "native/services/search/file_search.h"
#include "tests/native/platform/fixture_folder.h"
#include "tests/native/plugin/recording_result.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using testing::AnswerBox;
using testing::RecordedAnswer;
using testing::RecordingResult;
using Kind = RecordedAnswer::Kind;
using std::chrono::milliseconds;

// Holds whoever waits on it until the test opens it; tells when someone arrived.
class Gate {
 public:
  void Wait() {
    std::unique_lock lock(mutex_);
    arrived_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return open_; });
  }
  bool WaitArrived() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return arrived_; });
  }
  void Open() {
    std::lock_guard lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool arrived_ = false;
  bool open_ = false;
};

class StuckCallTest : public ::testing::Test {
 protected:
  // Junk surroundings of the running job with `temp` as the only folder, and no Recycle Bin.
  static JunkSurroundings TempOnly(const std::string& temp) {
    JunkFolders folders;
    folders.userTemp = temp;
    return {.folders = folders,
            .drive = {},
            .recycleBin = {.query = [](const WideString&, std::optional<int64_t>) { return EncodableMap(); },
                           .empty = [](const WideString&, std::optional<int64_t>) { return true; }},
            .sweep = platform::SweepContext::ForThisCall(CurrentJob().cancel, CurrentJob().progress)};
  }
  std::shared_ptr<AnswerBox> Dispatch(const std::string& method, const EncodableValue& arguments) {
    auto box = std::make_shared<AnswerBox>();
    DispatchMethodCall({method, arguments}, std::make_unique<RecordingResult>(box), scanWorker_, services_, jobs_);
    return box;
  }
  RecordedAnswer Answer(const std::shared_ptr<AnswerBox>& box) {
    std::optional<RecordedAnswer> answer = box->WaitReleased();
    EXPECT_TRUE(answer.has_value()) << "the call was never answered";
    return answer.value_or(RecordedAnswer{});
  }
  void TearDown() override {
    gate_.Open();
    // The stuck work ends once let go, before the fixtures it uses go.
    EXPECT_TRUE(jobs_.WaitUntilIdle(std::chrono::seconds(20)));
  }

  Gate gate_;
  NativeServices services_;
  JobRegistry jobs_;
  ScanWorker scanWorker_{[](const EncodableValue&) {}};
};

TEST_F(StuckCallTest, ServicesStuckWithoutAskingAnswerTheirFailure) {
  services_.answerBounds = {.stalled = milliseconds(200), .afterCancel = milliseconds(200)};
  auto stuck = [this](auto&&...) {
    gate_.Wait();
    return EncodableValue();
  };
  services_.scanCleanableCategories = stuck;
  services_.performCleanup = stuck;
  services_.findDuplicates = stuck;
  services_.searchFiles = stuck;
  struct Case {
    const char* method;
    EncodableValue arguments;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {"scanCleanableCategories", EncodableValue(), "SCAN_ERROR", "Failed to scan cleanable categories."},
      {"performCleanup", EncodableMap{{"categories", EncodableList{"user_temp"}}}, "CLEANUP_ERROR",
       "Failed to perform cleanup."},
      {"startDuplicateScan", EncodableMap{{"rootPath", "C:\\"}}, "SCAN_ERROR", "Failed to find duplicates."},
      {"searchFiles", EncodableMap{}, "SEARCH_ERROR", "Search failed."},
  };
  for (const Case& c : cases) {
    const RecordedAnswer answer = Answer(Dispatch(c.method, c.arguments));
    EXPECT_EQ(answer.kind, Kind::kError) << c.method;
    EXPECT_EQ(answer.code, c.code) << c.method;
    EXPECT_EQ(answer.message, c.message) << c.method;
  }
}

// The real measurement, over a temp folder whose listing never returns.
TEST_F(StuckCallTest, JunkMeasureOverAFolderThatStopsAnsweringAnswersItsFailure) {
  volmera_test::FixtureFolder fixture;
  fixture.File("temp/junk.bin");
  // Long enough for the call to reach the listing on a loaded machine: a stall answered before
  // cancels the work.
  services_.answerBounds = {.stalled = milliseconds(2000), .afterCancel = milliseconds(2000)};
  services_.scanCleanableCategories = [this, temp = fixture / "temp"](const std::string&) {
    JunkSurroundings surroundings = TempOnly(temp);
    surroundings.sweep.readEntries = [this](int, char*, size_t) -> long {
      gate_.Wait();
      return -1;
    };
    return EncodableValue(ScanCleanableCategories(surroundings));
  };
  const RecordedAnswer answer = Answer(Dispatch("scanCleanableCategories", EncodableValue()));
  EXPECT_TRUE(gate_.WaitArrived()) << "the listing was never asked for";
  EXPECT_EQ(answer.kind, Kind::kError);
  EXPECT_EQ(answer.code, "SCAN_ERROR");
}

// A search stuck in a listing answers, once cancelled, as a cancelled search: with what it
// found, which is nothing here.
TEST_F(StuckCallTest, CancelledSearchStuckInAListingAnswersItsCancellation) {
  volmera_test::FixtureFolder fixture;
  fixture.File("sub/hit.txt");
  platform::DriveTable drives = platform::DriveTable::FromText("", "T=" + fixture.path());
  // Only the cancel may end it here.
  services_.answerBounds = {.stalled = milliseconds(3'600'000), .afterCancel = milliseconds(200)};
  services_.searchFiles = [this, &drives](const SearchFilesArgs& args) {
    SearchOptions options;
    options.beforeListing = [this](const std::string&) { gate_.Wait(); };
    return SearchFiles(SearchRequest{.root = args.rootPath, .query = args.query}, drives, options);
  };
  const auto search = Dispatch("searchFiles", EncodableMap{{"rootPath", "T:\\"}, {"query", "hit"}});
  ASSERT_TRUE(gate_.WaitArrived());
  EXPECT_EQ(Answer(Dispatch("cancelSearch", EncodableValue())).value, EncodableValue(true));
  const RecordedAnswer answer = Answer(search);
  EXPECT_EQ(answer.kind, Kind::kSuccess);
  EXPECT_EQ(answer.value, EncodableValue(EncodableList()));
}

// Work that takes many times the bound but reports progress as it goes answers its own result.
TEST_F(StuckCallTest, SlowWorkThatReportsProgressIsNotCutOff) {
  services_.answerBounds = {.stalled = milliseconds(2000), .afterCancel = milliseconds(2000)};
  services_.findDuplicates = [](const WideString&) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < end) {
      if (CurrentJob().cancel.cancelled()) return EncodableValue("cancelled");
      CurrentJob().progress.Report();
      std::this_thread::sleep_for(milliseconds(2));
    }
    return EncodableValue(EncodableList{EncodableMap{{"count", int64_t{2}}}});
  };
  const RecordedAnswer answer = Answer(Dispatch("startDuplicateScan", EncodableMap{{"rootPath", "C:\\"}}));
  EXPECT_EQ(answer.kind, Kind::kSuccess);
  EXPECT_EQ(answer.value, EncodableValue(EncodableList{EncodableMap{{"count", int64_t{2}}}}));
}

// The examination of one long folder takes many times the bound (on a clock of the test's
// own, moved by each file examined), and it is answered by the work, not as stuck: each part
// examined is progress, whether the walk reads alone or with threads.
TEST(StuckCallWatchTest, ALongExaminationThatMovesIsNotAnsweredAsStuck) {
  volmera_test::FixtureFolder fixture;
  for (int i = 0; i < 10'000; ++i) fixture.File("long/f" + std::to_string(i));
  const platform::FileDescriptor root = platform::OpenFolderAt(AT_FDCWD, fixture.path().c_str());
  auto fakeNow = std::make_shared<std::atomic<int64_t>>(0);  // microseconds
  const AnswerBounds bounds{.stalled = milliseconds(40), .afterCancel = milliseconds(40), .clock = [fakeNow] {
                              return std::chrono::steady_clock::time_point(std::chrono::microseconds(fakeNow->load()));
                            }};
  class Counting : public platform::WalkVisitor {
   public:
    void Visit(const platform::WalkEntry&) override { ++files; }
    int64_t files = 0;
  };
  for (const int threads : {0, 4}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    auto box = std::make_shared<AnswerBox>();
    auto once = std::make_shared<OnceResult>(std::make_shared<RecordingResult>(box));
    const platform::CancelToken cancel;
    const platform::ProgressSignal progress;
    ASSERT_TRUE(WatchAnswer(once, cancel, progress, bounds, [](engine::MethodResult& r) { r.Error("STUCK", "stuck"); },
                            [](engine::MethodResult& r) { r.Error("CANCELLED", "cancelled"); }));
    Counting visitor;
    const platform::WalkOptions options{
        .kinds = platform::kWalkFiles, .cancel = cancel, .progress = progress, .threads = threads, .examineFile = [fakeNow](std::string_view) {
          fakeNow->fetch_add(20);  // 200 ms of the test's clock for the whole folder
          return true;
        }};
    platform::WalkFolder(root.get(), options, visitor);
    EXPECT_GE(fakeNow->load(), 4 * 40'000);
    once->Answer([&](engine::MethodResult& r) { r.Success(EncodableValue(visitor.files)); });
    const std::optional<RecordedAnswer> answer = box->WaitReleased();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->kind, Kind::kSuccess) << answer->code;
    EXPECT_EQ(answer->value, EncodableValue(int64_t{10'000}));
  }
}

// A cleanup stuck in a listing is answered as failed, and once the listing comes back it
// deletes nothing more.
TEST_F(StuckCallTest, ACleanupAnsweredAsStuckHasStoppedDeleting) {
  volmera_test::FixtureFolder fixture;
  for (const char* folder : {"a", "b", "c"}) {
    for (int i = 0; i < 5; ++i) fixture.File(std::string("temp/") + folder + "/junk" + std::to_string(i), 10);
  }
  const std::string stuckFolder = fixture / "temp/b";
  services_.answerBounds = {.stalled = milliseconds(2000), .afterCancel = milliseconds(2000)};
  services_.performCleanup = [this, temp = fixture / "temp", stuckFolder](const std::vector<std::string>& ids,
                                                                            const std::string&, std::optional<int64_t>) {
    JunkSurroundings surroundings = TempOnly(temp);
    surroundings.sweep.readEntries = [this, stuckFolder](int fd, char* buffer, size_t size) -> long {
      std::error_code error;
      if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error) == stuckFolder) gate_.Wait();
      return syscall(SYS_getdents64, fd, buffer, size);
    };
    return EncodableValue(PerformCleanup(ids, surroundings));
  };
  const RecordedAnswer answer =
      Answer(Dispatch("performCleanup", EncodableMap{{"categories", EncodableList{"user_temp"}}}));
  EXPECT_TRUE(gate_.WaitArrived()) << "the stuck folder was never listed";
  EXPECT_EQ(answer.kind, Kind::kError);
  EXPECT_EQ(answer.code, "CLEANUP_ERROR");
  gate_.Open();
  ASSERT_TRUE(jobs_.WaitUntilIdle(std::chrono::seconds(20)));
  // The stuck folder came back after the answer: none of its files went.
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(std::filesystem::exists(stuckFolder + "/junk" + std::to_string(i)));
}

}  // namespace
}  // namespace volmera_host
