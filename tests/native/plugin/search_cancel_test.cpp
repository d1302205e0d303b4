#include <gtest/gtest.h>

#include <latch>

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
  EXPECT_EQ(next->value.As<EncodableList>()->size(), 20u);
}

}  // namespace
}  // namespace volmera_host
