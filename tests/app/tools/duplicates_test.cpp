// The duplicate finder over the fake channel: marks by rule and by hand, the last copy of a set,
// and removals that move only some copies.
#include <gtest/gtest.h>

#include "app/features/duplicates/duplicates_provider.h"
#include "tool_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using testing::failure;
using testing::success;

// The braced list is evaluated left to right, so wastedBytes reads paths.size() before paths is
// moved out; three paths of size 10 give 10 * 2 = 20.
EncodableMap set(const char* hash, int64_t fileSize, EncodableList paths, EncodableList dates) {
  return EncodableMap{{"hash", hash},
                      {"fileSize", fileSize},
                      {"wastedBytes", fileSize * static_cast<int64_t>(paths.size() - 1)},
                      {"paths", std::move(paths)},
                      {"dates", std::move(dates)}};
}

// One flag per copy, in the set's own order, so the tests can compare whole mark patterns at once.
std::vector<bool> marks(const DuplicateGroup& group) {
  std::vector<bool> selected;
  for (const DuplicateItem& item : group.items) selected.push_back(item.isSelected);
  return selected;
}

class DuplicatesTest : public testing::ToolTest {
 protected:
  // The handler captures the sets by value and answers every later scan too; runPending runs the
  // queued reply so the state is updated before this returns.
  void findSets(EncodableList sets) {
    services.log->handlers["startDuplicateScan"] = [sets](const EncodableMap&) { return success(sets); };
    notifier.scanFolder("C:\\home");
    manual.runPending();
  }

  DuplicatesNotifier notifier{services.bridge, services.recycler, services.activity};
};

// Two of the three copies in set aaaa and one of the two in set bbbb are marked, giving 3 files
// and 2 * 10 + 100 = 120 bytes, which equals the total waste.
TEST_F(DuplicatesTest, AFreshResultMarksEveryCopyButTheFirst) {
  EXPECT_EQ(notifier.state().currentPath, "C:\\home");
  findSets({set("aaaa", 10, {"C:\\a\\1", "C:\\b\\1", "C:\\c\\1"}, {1, 2, 3}),
            set("bbbb", 100, {"C:\\a\\2", "C:\\b\\2"}, {1, 2})});
  const auto* call = services.log->callsOf("startDuplicateScan").at(0);
  EXPECT_EQ(std::get<std::string>(*call->arguments.Find("rootPath")), "C:\\home");
  const DuplicatesState& state = notifier.state();
  ASSERT_EQ(state.groups.size(), 2u);
  EXPECT_EQ(state.selectedFilesCount(), 3);
  EXPECT_EQ(state.selectedWastedBytes(), 2 * 10 + 100);
  EXPECT_EQ(state.totalWastedBytes(), 120);
  EXPECT_FALSE(state.isScanning);
}

TEST_F(DuplicatesTest, AutoSelectKeepsOneCopyPerSetByRule) {
  findSets({set("t", 10, {"C:\\x\\first", "C:\\x\\second", "C:\\x\\third"}, {100, 300, 300}),
            set("p", 10, {"D:\\a\\x.bin", "C:\\x.bin"}, {5, 5})});
  // With dates {100, 300, 300}, both index 1 and index 2 are newest; index 1 is kept, so indexes 0
  // and 2 are marked.
  notifier.applyAutoSelect("keep_newest");  // of the two newest, the earlier copy stays
  EXPECT_EQ(marks(notifier.state().groups[0]), (std::vector<bool>{true, false, true}));
  notifier.applyAutoSelect("keep_oldest");
  EXPECT_EQ(marks(notifier.state().groups[0]), (std::vector<bool>{false, true, true}));
  // In set p, the path "C:\x.bin" at index 1 is shorter than "D:\a\x.bin", so index 1 is kept and
  // index 0 is marked.
  notifier.applyAutoSelect("keep_shortest");
  EXPECT_EQ(marks(notifier.state().groups[1]), (std::vector<bool>{true, false}));
  notifier.applyAutoSelect("something else");  // keeps the first
  EXPECT_EQ(marks(notifier.state().groups[1]), (std::vector<bool>{false, true}));
}

TEST_F(DuplicatesTest, TogglingChangesOnlyThatCopyOfThatSet) {
  // Both sets contain "C:\1", so the toggle must be keyed by hash as well as path; set b keeps its
  // original marks.
  findSets({set("a", 10, {"C:\\1", "C:\\2"}, {}), set("b", 10, {"C:\\1", "C:\\3"}, {})});
  notifier.toggleItem("a", "C:\\1");
  EXPECT_EQ(marks(notifier.state().groups[0]), (std::vector<bool>{true, true}));
  EXPECT_EQ(marks(notifier.state().groups[1]), (std::vector<bool>{false, true}));
}

TEST_F(DuplicatesTest, TheLastCopyOfASetIsNeverSent) {
  findSets({set("a", 10, {"C:\\1", "C:\\2", "C:\\3"}, {}), set("b", 7, {"C:\\4", "C:\\5"}, {})});
  // Marking "C:\1" marks every copy of set a, yet pathsToRecycle still withholds "C:\1", so one
  // copy of the set survives.
  notifier.toggleItem("a", "C:\\1");  // the whole of set a is marked now
  EXPECT_EQ(notifier.state().selectedFilesCount(), 3);
  EXPECT_EQ(notifier.state().pathsToRecycle(), (std::vector<QString>{"C:\\2", "C:\\3", "C:\\5"}));
  // An empty refusal list lets every sent path move.
  services.recycleRefusing({});
  notifier.deleteSelected();
  manual.runPending();
  EXPECT_EQ(services.recycledPaths(), (std::vector<std::string>{"C:\\2", "C:\\3", "C:\\5"}));
  // Once a removal leaves a set with only one copy, the set is dropped from groups.
  EXPECT_TRUE(notifier.state().groups.empty());  // each set is down to its one kept copy
}

TEST_F(DuplicatesTest, ARemovalPrunesOnlyCopiesThatMovedAndRecordsThem) {
  findSets({set("a", 10, {"C:\\1", "C:\\2", "C:\\3"}, {}), set("b", 7, {"C:\\4", "C:\\5"}, {}),
            set("c", 5, {"C:\\6", "C:\\7"}, {})});
  // Unmarking "C:\3" leaves "C:\2" in a, "C:\5" in b and "C:\7" in c marked; "C:\7" is then
  // refused, so 10 + 7 = 17 bytes move in 2 files.
  notifier.toggleItem("a", "C:\\3");  // set a: only C:\2 marked
  services.recycleRefusing({"C:\\7"});
  notifier.deleteSelected();
  EXPECT_TRUE(notifier.state().isCleaning);
  // isCleaning is still true here, so this second call sends nothing, as the single recyclePaths
  // call below confirms.
  notifier.deleteSelected();  // while the first runs: nothing is sent twice
  manual.runPending();

  EXPECT_EQ(services.log->callsOf("recyclePaths").size(), 1u);  // the whole selection in one call
  const DuplicatesState& state = notifier.state();
  ASSERT_EQ(state.groups.size(), 2u);
  // Set a keeps "C:\1" and "C:\3", one of which is waste: 10 bytes, plus 5 from set c gives a
  // total of 15.
  EXPECT_EQ(state.groups[0].items.size(), 2u);  // set a keeps two copies, and wastes one now
  EXPECT_EQ(state.groups[0].wastedBytes, 10);
  EXPECT_EQ(state.groups[1].wastedBytes, 5);  // set c lost nothing
  EXPECT_EQ(state.totalWastedBytes(), 15);
  EXPECT_EQ(state.groups[1].hash, "c");  // set b is gone; the refused copy of set c stays marked
  EXPECT_EQ(marks(state.groups[1]), (std::vector<bool>{false, true}));
  EXPECT_EQ(state.statusMessage, QString("Moved 2 duplicate files to Recycle Bin."));
  EXPECT_FALSE(state.isCleaning);
  const auto records = services.activity.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].bytesAffected, 17);
  EXPECT_EQ(records[0].itemCount, 2);
  EXPECT_EQ(records[0].description, "Removed 2 duplicate redundant files");
  EXPECT_EQ(records[0].category, ActivityCategory::duplicates);
}

TEST_F(DuplicatesTest, FailuresKeepTheSetsAndTheMarks) {
  findSets({set("a", 10, {"C:\\1", "C:\\2"}, {})});
  services.log->handlers["recyclePaths"] = [](const EncodableMap&) { return failure("RECYCLE_ERROR", "x"); };
  notifier.deleteSelected();
  manual.runPending();
  // A failed recycle leaves the sets and the fresh-result marks untouched.
  EXPECT_TRUE(notifier.state().error.value_or("").startsWith("Failed to delete duplicates: "));
  EXPECT_EQ(marks(notifier.state().groups[0]), (std::vector<bool>{false, true}));

  services.log->handlers["startDuplicateScan"] = [](const EncodableMap&) { return failure("INVALID_ARGS", "x"); };
  notifier.scanFolder("");
  manual.runPending();
  EXPECT_TRUE(notifier.state().error.value_or("").startsWith("Duplicate scan failed: AppException: Failed to find duplicates."));
  // A failed scan keeps the groups from the earlier scan and writes no activity record.
  EXPECT_EQ(notifier.state().groups.size(), 1u);
  EXPECT_TRUE(services.activity.records().empty());
}

TEST_F(DuplicatesTest, AnOlderSearchAnsweringLateChangesNothing) {
  // Held calls wait until they are answered by index; here the newer call, index 1, is answered
  // before the older call, index 0.
  services.log->held.insert("startDuplicateScan");
  notifier.scanFolder("C:\\old");
  notifier.scanFolder("C:\\new");
  services.log->answer("startDuplicateScan", 1, success(EncodableList{set("new", 1, {"C:\\n1", "C:\\n2"}, {})}));
  manual.runPending();
  // The old scan's empty result arrives last; if it were applied it would clear groups and reset
  // currentPath to the old folder.
  services.log->answer("startDuplicateScan", 0, success(EncodableList{}));
  manual.runPending();
  ASSERT_EQ(notifier.state().groups.size(), 1u);
  EXPECT_EQ(notifier.state().groups[0].hash, "new");
  EXPECT_EQ(notifier.state().currentPath, "C:\\new");
}

}  // namespace
}  // namespace volmera
