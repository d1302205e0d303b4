// A selection on its way to the Recycle Bin: one call for the whole of it, a very long one in a
// few calls, and what moved taken from each answer as it comes.
#include "app/features/file_tools/recycle_selection.h"

#include <gtest/gtest.h>

#include "tool_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using testing::failure;

using RecycleSelectionTest = testing::ToolTest;

TEST_F(RecycleSelectionTest, ALongSelectionGoesInAFewCallsAndEachAnswerIsTakenAsItComes) {
  std::vector<QString> paths;
  for (size_t i = 0; i < 2 * kRecyclePathsPerCall + 1; ++i) paths.push_back(QString("C:\\f%1").arg(i));
  services.recycleRefusing({"C:\\f1", "C:\\f4000"});
  std::vector<size_t> callsSeen;
  std::vector<size_t> movedEach;

  const Future<RecycleReport> done =
      recycleSelection(services.recycler, paths, [&](const std::vector<QString>& moved) {
        callsSeen.push_back(services.log->callsOf("recyclePaths").size());
        movedEach.push_back(moved.size());
      });
  manual.runPending();

  std::vector<size_t> sent;
  for (const auto* call : services.log->callsOf("recyclePaths")) {
    sent.push_back(std::get<EncodableList>(*call->arguments.Find("paths")).size());
  }
  EXPECT_EQ(sent, (std::vector<size_t>{kRecyclePathsPerCall, kRecyclePathsPerCall, 1}));
  // Each answer's paths come before the next call goes out; the last call moved nothing.
  EXPECT_EQ(callsSeen, (std::vector<size_t>{1, 2}));
  EXPECT_EQ(movedEach, (std::vector<size_t>{kRecyclePathsPerCall - 1, kRecyclePathsPerCall}));
  ASSERT_TRUE(done.isReady());
  EXPECT_EQ(done.value().notMoved, (std::vector<QString>{"C:\\f1", "C:\\f4000"}));
  EXPECT_EQ(done.value().moved.size(), paths.size() - 2);
  EXPECT_EQ(done.value().moved.front(), "C:\\f0");
  EXPECT_EQ(done.value().freedBytes, 100 * static_cast<int64_t>(paths.size() - 2));
  EXPECT_EQ(done.value().answered, 3u);
}

// What moved is what the answer names, never a count: a count without the names moves
// nothing, a name the call did not send counts nothing, and a failed call moves nothing.
TEST_F(RecycleSelectionTest, OnlyThePathsAnAnswerNamesOfThoseSentHaveMoved) {
  struct Case {
    const char* name;
    engine::MethodReply reply;
    std::vector<QString> moved;
  };
  const EncodableMap counts{{"successCount", int64_t{2}}, {"failedCount", int64_t{0}}};
  EncodableMap named = counts;
  named.Set("movedPaths", EncodableList{"C:\\b", "C:\\elsewhere", "C:\\b"});
  const Case cases[] = {
      {"counts only", testing::success(counts), {}},
      {"names", testing::success(named), {"C:\\b"}},
      {"failed call", failure("RECYCLE_ERROR", "x"), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    services.log->handlers["recyclePaths"] = [&c](const EncodableMap&) { return c.reply; };
    const Future<RecycleReport> done = recycleSelection(services.recycler, {"C:\\a", "C:\\b"});
    manual.runPending();
    ASSERT_TRUE(done.isReady());
    EXPECT_EQ(done.value().moved, c.moved);
    EXPECT_EQ(done.value().moved.size() + done.value().notMoved.size(), 2u);
  }
}

}  // namespace
}  // namespace volmera
