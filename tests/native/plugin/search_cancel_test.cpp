#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <latch>
#include <thread>

#include "native/plugin/method_dispatch.h"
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

// "cancelSearch" handled right after "searchFiles", before the search's worker got going,
// still stops that search, and a cancel sent before the call does not.
TEST(SearchCancel, ACancelRightAfterTheCallIsNotLost) {
  volmera_test::FixtureFolder fixture;
  for (int i = 0; i < 20; ++i) fixture.File("d" + std::to_string(i) + "/hit");
  platform::DriveTable drives = platform::DriveTable::FromText("", "T=" + fixture.path());
  ScanWorker scanWorker([](const EncodableValue&) {});
  JobRegistry jobs;

  std::latch workerMayRun(1);
  NativeServices services;
  services.searchFiles = [&](const SearchFilesArgs& args) {
    workerMayRun.wait();
    return SearchFiles(SearchRequest{.root = args.rootPath, .query = args.query}, drives);
  };
  const auto search = [&] {
    auto box = std::make_shared<AnswerBox>();
    DispatchMethodCall({"searchFiles", EncodableMap{{"rootPath", "T:\\"}, {"query", "hit"}}},
                       std::make_unique<RecordingResult>(box), scanWorker, services, jobs);
    return box;
  };
  const auto cancel = [&] {
    auto box = std::make_shared<AnswerBox>();
    DispatchMethodCall({"cancelSearch", EncodableValue()}, std::make_unique<RecordingResult>(box), scanWorker,
                       services, jobs);
    return box;
  };

  cancel();  // a cancel sent before the call must not stop it...
  const auto cancelled = search();
  const auto cancelBox = cancel();
  workerMayRun.count_down();  // ...but one sent after it must
  const std::optional<RecordedAnswer> answer = cancelled->WaitReleased();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, RecordedAnswer::Kind::kSuccess);
  EXPECT_EQ(answer->value, EncodableValue(EncodableList{}));
  EXPECT_EQ(cancelBox->WaitReleased()->value, EncodableValue(true));

  const std::optional<RecordedAnswer> next = search()->WaitReleased();
  ASSERT_TRUE(next.has_value());
  ASSERT_TRUE(next->value.Is<engine::EncodedList>());
  EXPECT_EQ(next->value.As<engine::EncodedList>()->size(), 20u);
}

// A cancel while the search is in the middle of one folder of 300,000 files ends it within the
// bound after a cancel (or the watcher would answer an empty list), with the hits found so far.
TEST(SearchCancel, ACancelInTheMiddleOfAHugeFolderAnswersWhatWasFound) {
  constexpr int kFiles = 300'000;
  volmera_test::FixtureFolder fixture;
  const std::string huge = fixture.Folder("huge");
  for (int i = 0; i < kFiles; ++i) {
    const int fd = ::open((huge + "/hit-" + std::to_string(i)).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  platform::DriveTable drives = platform::DriveTable::FromText("", "T=" + fixture.path());
  ScanWorker scanWorker([](const EncodableValue&) {});
  JobRegistry jobs;
  NativeServices services;
  services.answerBounds = {.stalled = std::chrono::milliseconds(60'000), .afterCancel = std::chrono::milliseconds(1000)};
  std::latch entered(1);
  const platform::ProgressSignal progress;  // the test's own: it tells how far the walk got
  services.searchFiles = [&](const SearchFilesArgs& args) {
    SearchOptions options;
    options.progress = progress;
    options.beforeListing = [&](const std::string& folder) {
      if (folder == "T:\\huge\\") entered.count_down();
    };
    return SearchFiles(SearchRequest{.root = args.rootPath, .query = args.query, .maxResults = args.maxResults}, drives,
                       options);
  };
  auto box = std::make_shared<AnswerBox>();
  DispatchMethodCall({"searchFiles", EncodableMap{{"rootPath", "T:\\"}, {"query", "hit"}, {"maxResults", kFiles}}},
                     std::make_unique<RecordingResult>(box), scanWorker, services, jobs);
  entered.wait();
  // Some thousands of files in: each report is a few hundred more.
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int reports = 0; reports < 8 && std::chrono::steady_clock::now() < giveUp;) {
    if (progress.TakeMoved()) ++reports;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  DispatchMethodCall({"cancelSearch", EncodableValue()}, std::make_unique<RecordingResult>(std::make_shared<AnswerBox>()),
                     scanWorker, services, jobs);
  const std::optional<RecordedAnswer> answer = box->WaitReleased();
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->kind, RecordedAnswer::Kind::kSuccess);
  ASSERT_TRUE(answer->value.Is<engine::EncodedList>()) << "the watcher answered: the search did not end in time";
  const size_t hits = answer->value.As<engine::EncodedList>()->size();
  EXPECT_GT(hits, 0u);
  EXPECT_LT(hits, static_cast<size_t>(kFiles));
  EXPECT_TRUE(jobs.WaitUntilIdle(std::chrono::seconds(20)));
}

}  // namespace
}  // namespace volmera_host
