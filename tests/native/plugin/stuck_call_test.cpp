// Junk, duplicates and search calls whose work gets stuck (in the tests: a listing or a service
// that blocks until the test lets it go) are answered all the same: their failure once the
// work has stopped asking its cancel token, their cancellation after a cancel. Work that keeps
// asking is never cut off.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "native/plugin/method_dispatch.h"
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
  services_.answerBounds = {.stalled = milliseconds(200), .afterCancel = milliseconds(200)};
  services_.scanCleanableCategories = [this, temp = fixture / "temp"](const std::string&) {
    JunkFolders folders;
    folders.userTemp = temp;
    JunkSurroundings surroundings{.folders = folders,
                                  .drive = {},
                                  .recycleBin = {.query = [](const WideString&) { return EncodableMap(); },
                                                 .empty = [](const WideString&) { return true; }},
                                  .sweep = platform::SweepContext::ForThisCall(CurrentJob().cancel)};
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

// Work that takes many times the bound but asks its token as it goes answers its own result.
TEST_F(StuckCallTest, SlowWorkThatKeepsAskingIsNotCutOff) {
  services_.answerBounds = {.stalled = milliseconds(2000), .afterCancel = milliseconds(2000)};
  services_.findDuplicates = [](const WideString&) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
    while (std::chrono::steady_clock::now() < end) {
      if (CurrentJob().cancel.cancelled()) return EncodableValue("cancelled");
      std::this_thread::sleep_for(milliseconds(2));
    }
    return EncodableValue(EncodableList{EncodableMap{{"count", int64_t{2}}}});
  };
  const RecordedAnswer answer = Answer(Dispatch("startDuplicateScan", EncodableMap{{"rootPath", "C:\\"}}));
  EXPECT_EQ(answer.kind, Kind::kSuccess);
  EXPECT_EQ(answer.value, EncodableValue(EncodableList{EncodableMap{{"count", int64_t{2}}}}));
}

}  // namespace
}  // namespace volmera_host
