// Moving items into the home trash: counts, restore records, names, links and failed moves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>

#include "native/platform/drive_table.h"
#include "native/platform/linux/trash_info.h"
#include "native/platform/trash.h"
#include "native/platform/utf8.h"
#include "tests/native/recycle/trash_fixture.h"

namespace volmera_host::testing {
namespace {

fs::path TrashFiles() { return World().homeTrash / "files"; }
fs::path TrashInfo() { return World().homeTrash / "info"; }

// The record's two values, after checking its exact layout.
std::pair<std::string, std::string> ReadRecord(const fs::path& record) {
  static const std::regex layout("\\[Trash Info\\]\nPath=([^\n]*)\nDeletionDate=([^\n]*)\n");
  std::smatch match;
  const std::string text = ReadFile(record);
  EXPECT_TRUE(std::regex_match(text, match, layout)) << text;
  return match.size() == 3 ? std::pair{match[1].str(), match[2].str()} : std::pair<std::string, std::string>{};
}

using RecycleMoveTest = TrashTest;

TEST_F(RecycleMoveTest, MovesAFileAndWritesItsRestoreRecord) {
  const std::string name = "report 100% \xC3\xA9t\xC3\xA9.txt";  // "report 100% été.txt"
  WriteFile(workD / "sub" / name, 1000);
  const time_t before = ::time(nullptr);

  EXPECT_EQ(Recycle({OnD("sub\\" + name)}), (RecycleCounts{1, 0, 1000}));

  EXPECT_FALSE(fs::exists(workD / "sub" / name));
  EXPECT_EQ(fs::file_size(TrashFiles() / name), 1000u);
  const auto [path, date] = ReadRecord(TrashInfo() / (name + ".trashinfo"));
  EXPECT_EQ(path, (workD / "sub").string() + "/report%20100%25%20%C3%A9t%C3%A9.txt");
  // Local time, to the second, in the fixed layout.
  std::tm parsed{};
  ASSERT_NE(::strptime(date.c_str(), "%Y-%m-%dT%H:%M:%S", &parsed), nullptr) << date;
  ASSERT_EQ(date.size(), 19u) << date;
  parsed.tm_isdst = -1;
  const time_t written = ::mktime(&parsed);
  EXPECT_GE(written, before - 1);
  EXPECT_LE(written, ::time(nullptr) + 1);
}

// A call with many paths judges them all against one reading of the mount table: reading it
// for each path made 5,000 paths take seconds.
TEST_F(RecycleMoveTest, ManyPathsAreJudgedAgainstOneReadingOfTheMountTable) {
  auto reads = std::make_shared<std::atomic<int>>(0);
  const platform::DriveTable drives = platform::DriveTable::FromMountInfoSource(
      [reads] {
        ++*reads;
        return ReadFile("/proc/self/mountinfo");
      },
      std::getenv("VOLMERA_SUBST"));
  constexpr int kPaths = 200;
  for (int i = 0; i < kPaths; ++i) WriteFile(workD / ("f" + std::to_string(i)), 1);

  const platform::TrashBatch batch(drives);
  int moved = 0;
  for (int i = 0; i < kPaths; ++i) moved += batch.Move((workD / ("f" + std::to_string(i))).string()).moved;

  EXPECT_EQ(moved, kPaths);
  EXPECT_EQ(reads->load(), 1);
}

// A batch that dies after any of its steps (records written, made durable, each move, the
// files folder synced) leaves every item where it was or in a trash with a record that
// names it: never an item in the trash without its record.
TEST_F(RecycleMoveTest, ACrashAtAnyStepLeavesEveryItemInPlaceOrRestorable) {
  struct Item {
    fs::path path;
    fs::path trash;
  };
  std::vector<Item> items;
  for (const char* name : {"one.txt", "two.txt", "sub/one.txt", "sub/deep/three.bin"}) {
    items.push_back({workD / name, World().homeTrash});
  }
  if (!workE.empty()) items.push_back({workE / "on-e.txt", World().volume / PrivateTrashName()});
  std::vector<std::string> paths;
  for (const Item& item : items) paths.push_back(item.path.string());
  constexpr int kCrashed = 3;
  constexpr int kFinished = 4;

  for (int crashAt = 1;; ++crashAt) {
    for (const Item& item : items) {
      WriteFile(item.path, 7, 'c');
      std::error_code ignored;
      fs::remove_all(item.trash, ignored);
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int steps = 0;
      const platform::TrashBatch batch(platform::DriveTable::Instance(), [&] {
        if (++steps == crashAt) ::_exit(kCrashed);
      });
      batch.MoveAll(paths);
      ::_exit(kFinished);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    const int outcome = WEXITSTATUS(status);
    ASSERT_TRUE(outcome == kCrashed || outcome == kFinished) << outcome;

    // What each record says was trashed under its name.
    std::map<fs::path, std::string> restorable;
    for (const fs::path& trash : {World().homeTrash, World().volume / PrivateTrashName()}) {
      for (const std::string& record : Names(trash / "info")) {
        const std::string name = record.substr(0, record.size() - std::string(".trashinfo").size());
        std::string original = ReadRecord(trash / "info" / record).first;
        if (trash != World().homeTrash) original = (World().volume / original).string();
        if (fs::exists(trash / "files" / name)) restorable[original] = ReadFile(trash / "files" / name);
      }
      for (const std::string& name : Names(trash / "files")) {
        EXPECT_TRUE(fs::exists(trash / "info" / (name + ".trashinfo"))) << name << " after step " << crashAt;
      }
    }
    int trashed = 0;
    for (const Item& item : items) {
      const bool inPlace = fs::exists(item.path);
      const auto found = restorable.find(item.path);
      EXPECT_NE(inPlace, found != restorable.end()) << item.path << " after step " << crashAt;
      if (found != restorable.end()) {
        EXPECT_EQ(found->second, std::string(7, 'c'));
        ++trashed;
      }
    }
    if (outcome == kFinished) {
      EXPECT_EQ(trashed, static_cast<int>(items.size()));
      EXPECT_GT(crashAt, static_cast<int>(items.size()));  // every move was a step
      break;
    }
  }
}

TEST_F(RecycleMoveTest, AFolderMovesWholeAndFreesNoBytes) {
  WriteFile(workD / "album" / "a.jpg", 400);
  WriteFile(workD / "album" / "deep" / "b.jpg", 600);

  EXPECT_EQ(Recycle({OnD("album")}), (RecycleCounts{1, 0, 0}));

  EXPECT_FALSE(fs::exists(workD / "album"));
  EXPECT_EQ(fs::file_size(TrashFiles() / "album" / "deep" / "b.jpg"), 600u);
  EXPECT_EQ(ReadRecord(TrashInfo() / "album.trashinfo").first, workD.string() + "/album");
}

TEST_F(RecycleMoveTest, CountsEveryPathThatIsNotMoved) {
  const std::vector<std::pair<std::vector<std::string>, RecycleCounts>> cases = {
      {{}, {0, 0, 0}},
      {{OnD("missing.txt")}, {0, 1, 0}},
      {{""}, {0, 1, 0}},
      {{"C:"}, {0, 1, 0}},
      {{OnD("bad\xFF name")}, {0, 1, 0}},  // not UTF-8: never turned into some other name
      {{OnD("missing.txt"), "", OnD("gone\\x")}, {0, 3, 0}},
  };
  WriteFile(workD / "bad\xEF\xBF\xBD name", 5);  // what a lenient conversion would name
  for (const auto& [paths, counts] : cases) {
    EXPECT_EQ(Recycle(paths), counts) << (paths.empty() ? "(no paths)" : paths.front());
  }
  EXPECT_TRUE(fs::exists(workD / "bad\xEF\xBF\xBD name"));
  EXPECT_TRUE(Names(TrashInfo()).empty());
}

TEST_F(RecycleMoveTest, OneRefusedPathDoesNotStopTheOthers) {
  WriteFile(workD / "one.bin", 10);
  WriteFile(workD / "two.bin", 20);

  EXPECT_EQ(Recycle({OnD("one.bin"), "D:\\home", OnD("two.bin")}), (RecycleCounts{2, 1, 30}));

  EXPECT_TRUE(fs::exists(World().home));
  EXPECT_EQ(Names(TrashFiles()), (std::vector<std::string>{"one.bin", "two.bin"}));
}

TEST_F(RecycleMoveTest, TheSameNameTwiceGetsTwoEntries) {
  WriteFile(workD / "first" / "a.txt", 1);
  WriteFile(workD / "second" / "a.txt", 2);

  EXPECT_EQ(Recycle({OnD("first\\a.txt"), OnD("second\\a.txt")}), (RecycleCounts{2, 0, 3}));

  EXPECT_EQ(Names(TrashFiles()), (std::vector<std::string>{"a.2.txt", "a.txt"}));
  EXPECT_EQ(ReadRecord(TrashInfo() / "a.txt.trashinfo").first, (workD / "first" / "a.txt").string());
  EXPECT_EQ(ReadRecord(TrashInfo() / "a.2.txt.trashinfo").first, (workD / "second" / "a.txt").string());
  EXPECT_EQ(fs::file_size(TrashFiles() / "a.2.txt"), 2u);
}

TEST_F(RecycleMoveTest, ALongNameIsShortenedToFitItsRecord) {
  std::string name;
  for (int i = 0; i < 123; ++i) name += "\xC3\xA9";  // 246 bytes
  name += ".txt";
  WriteFile(workD / name, 4);

  EXPECT_EQ(Recycle({OnD(name)}), (RecycleCounts{1, 0, 4}));

  const std::vector<std::string> trashed = Names(TrashFiles());
  ASSERT_EQ(trashed.size(), 1u);
  EXPECT_LE(trashed[0].size() + std::string(".trashinfo").size(), 255u);
  EXPECT_TRUE(platform::IsValidUtf8(trashed[0]));
  EXPECT_TRUE(trashed[0].ends_with(".txt"));
  EXPECT_EQ(ReadRecord(TrashInfo() / (trashed[0] + ".trashinfo")).first,
            workD.string() + "/" + platform::trash::PercentEncodePath(name));
}

TEST(TrashName, KeepsTheExtensionAndCutsOnlyWholeCharacters) {
  const std::string longStem(300, 'a');
  const std::vector<std::tuple<std::string, int, std::string>> cases = {
      {"a.txt", 1, "a.txt"},
      {"a.txt", 2, "a.2.txt"},
      {"archive.tar.gz", 3, "archive.tar.3.gz"},
      {".bashrc", 2, ".bashrc.2"},
      {"noext", 2, "noext.2"},
      {longStem + ".txt", 12, std::string(platform::trash::kMaxTrashNameBytes - 7, 'a') + ".12.txt"},
  };
  for (const auto& [name, attempt, expected] : cases) {
    EXPECT_EQ(platform::trash::TrashNameCandidate(name, attempt), expected) << name << " #" << attempt;
  }
  // A two-byte letter that would straddle the limit is dropped whole.
  std::string letters;
  for (int i = 0; i < 150; ++i) letters += "\xC3\xA9";
  const std::string cut = platform::trash::TrashNameCandidate("ab" + letters, 1);
  EXPECT_EQ(cut.size(), platform::trash::kMaxTrashNameBytes - 1);
  EXPECT_TRUE(platform::IsValidUtf8(cut));
}

TEST_F(RecycleMoveTest, ALinkIsTrashedAsItselfAndItsTargetStays) {
  WriteFile(workD / "target.txt", 9, 't');
  fs::create_symlink(workD / "target.txt", workD / "link.txt");

  EXPECT_EQ(Recycle({OnD("link.txt")}), (RecycleCounts{1, 0, 0}));

  EXPECT_TRUE(fs::is_symlink(TrashFiles() / "link.txt"));
  EXPECT_EQ(ReadFile(workD / "target.txt"), std::string(9, 't'));
}

TEST_F(RecycleMoveTest, AFailedMoveTakesItsRecordBack) {
  // The folder that holds the trash cannot move into its own trash.
  EXPECT_EQ(Recycle({"D:\\home\\data"}), (RecycleCounts{0, 1, 0}));

  EXPECT_TRUE(fs::exists(World().homeTrash));
  EXPECT_TRUE(Names(TrashInfo()).empty());
  EXPECT_TRUE(Names(TrashFiles()).empty());
}

}  // namespace
}  // namespace volmera_host::testing
