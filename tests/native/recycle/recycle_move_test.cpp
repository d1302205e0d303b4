// Moving items into the home trash: counts, restore records, names, links and failed moves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <map>
#include <memory>
#include <regex>

#include "native/platform/drive_table.h"
#include "native/platform/linux/trash_info.h"
#include "native/platform/trash.h"
#include "native/platform/utf8.h"
#include "native/services/recycle/recycle_bin.h"
#include "tests/native/recycle/trash_fixture.h"
#include "tests/native/support/child_process.h"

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

// A name of bytes that are no UTF-8 (246 continuation bytes, alone or before ".txt"; the
// channel cannot name it, the move is still given it) is cut where it stands: it keeps a
// visible name in the trash and its record the whole name.
TEST_F(RecycleMoveTest, ALongNameOfBytesThatAreNoUtf8KeepsAVisibleName) {
  const std::string bytes(246, '\x80');
  for (const std::string& name : {bytes, bytes + ".txt"}) {
    SCOPED_TRACE(name.size());
    std::error_code ignored;
    fs::remove_all(World().homeTrash, ignored);
    WriteFile(workD / name, 4);

    const platform::TrashMove move = platform::TrashBatch().Move((workD / name).string());
    EXPECT_TRUE(move.moved);
    EXPECT_EQ(move.bytes, 4);

    const std::vector<std::string> trashed = Names(TrashFiles());
    ASSERT_EQ(trashed.size(), 1u);
    EXPECT_TRUE(trashed[0].starts_with('\x80')) << "hidden or cut to nothing";
    EXPECT_LE(trashed[0].size() + std::string(".trashinfo").size(), 255u);
    EXPECT_FALSE(fs::exists(workD / name));
    EXPECT_EQ(ReadRecord(TrashInfo() / (trashed[0] + ".trashinfo")).first,
              workD.string() + "/" + platform::trash::PercentEncodePath(name));
  }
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
  // Bytes that are no UTF-8 are cut where they stand: never to nothing, never to a hidden name.
  const std::string stray(300, '\x80');
  for (const std::string& name : {stray, stray + ".txt"}) {
    for (const int attempt : {1, 7}) {
      const std::string strayCut = platform::trash::TrashNameCandidate(name, attempt);
      EXPECT_EQ(strayCut.size(), platform::trash::kMaxTrashNameBytes) << name.size() << " #" << attempt;
      EXPECT_EQ(strayCut.front(), '\x80') << name.size() << " #" << attempt;
    }
  }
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

// The paths of one call are taken in the order given: a folder takes what is inside it along,
// and a path inside it that comes later went with it, so it counts as moved (it is never
// taken out of the trash), in this round of the call or a later one.
TEST_F(RecycleMoveTest, APathInsideAFolderMovedEarlierInTheCallMovedWithIt) {
  struct Case {
    std::vector<std::string> paths;
    RecycleCounts counts;
    std::vector<std::string> moved;
  };
  const std::string album = OnD("album"), photo = OnD("album\\a.jpg"), deep = OnD("album\\deep\\b.jpg");
  const std::string other = OnD("other.txt"), missing = OnD("album\\never.jpg");
  // More folders than one round of the call holds open, so the photo comes in a later round.
  std::vector<std::string> laterRound = {album};
  for (int i = 0; i < 300; ++i) laterRound.push_back(OnD("many\\" + std::to_string(i) + "\\f"));
  laterRound.push_back(photo);
  std::vector<std::string> laterRoundMoved = laterRound;
  const std::vector<Case> cases = {
      {{album, photo, other}, {3, 0, 405}, {album, photo, other}},
      {{album, deep}, {2, 0, 600}, {album, deep}},
      {{photo, album}, {2, 0, 400}, {photo, album}},
      // What the folder never held did not move with it.
      {{album, missing}, {1, 1, 0}, {album}},
      {laterRound, {302, 0, 400}, laterRoundMoved},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove_all(World().homeTrash, ignored);
    fs::remove_all(workD / "many", ignored);
    WriteFile(workD / "album" / "a.jpg", 400);
    WriteFile(workD / "album" / "deep" / "b.jpg", 600);
    WriteFile(workD / "other.txt", 5);
    for (int i = 0; i < 300; ++i) WriteFile(workD / "many" / std::to_string(i) / "f", 0);

    const RecycleReply reply = RecycleInFull(c.paths);

    EXPECT_EQ(reply.counts, c.counts) << c.paths.size() << " paths, " << c.paths.front() << " first";
    EXPECT_EQ(reply.moved, c.moved) << c.paths.size() << " paths, " << c.paths.front() << " first";
    EXPECT_FALSE(fs::exists(workD / "album"));
    // What the folder held went with it; only the items that moved themselves have records.
    EXPECT_EQ(fs::file_size(TrashFiles() / "album" / "deep" / "b.jpg"), 600u);
    std::vector<std::string> records;
    for (const std::string& name : Names(TrashFiles())) records.push_back(name + ".trashinfo");
    std::sort(records.begin(), records.end());
    EXPECT_EQ(Names(TrashInfo()), records);
  }
}

// The records in `trash`'s info/ whose items are not in its files/.
std::vector<std::string> RecordsWithoutItems(const fs::path& trash) {
  std::vector<std::string> orphans;
  for (const std::string& record : Names(trash / "info")) {
    const std::string item = record.substr(0, record.size() - std::string(".trashinfo").size());
    if (!fs::exists(fs::symlink_status(trash / "files" / item))) orphans.push_back(record);
  }
  return orphans;
}

// A call killed between its records and its moves leaves records of items that never moved:
// they name nothing, and the next move into that trash, or the next emptying, removes them.
// A record without its item that was written moments ago may be another program's whose item
// is on its way: a move leaves it until it has settled.
TEST_F(RecycleMoveTest, ARecordLeftWithoutItsItemByAKilledCallIsRemovedByTheNextCall) {
  constexpr int kPaths = 40;
  constexpr int kMovedBeforeTheKill = 3;
  for (const bool nextIsEmptying : {false, true}) {
    SCOPED_TRACE(nextIsEmptying ? "then emptied" : "then another move");
    std::error_code ignored;
    fs::remove_all(World().homeTrash, ignored);
    std::vector<std::string> paths;
    for (int i = 0; i < kPaths; ++i) {
      WriteFile(workD / "killed" / (std::to_string(i) + ".txt"), 3);
      paths.push_back((workD / "killed" / (std::to_string(i) + ".txt")).string());
    }
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Steps: the records written, the records durable, then one per item moved.
      int steps = 0;
      const platform::TrashBatch batch(platform::DriveTable::Instance(), [&] {
        if (++steps == 2 + kMovedBeforeTheKill) ::kill(::getpid(), SIGKILL);
      });
      batch.MoveAll(paths);
      ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    ASSERT_EQ(RecordsWithoutItems(World().homeTrash).size(), static_cast<size_t>(kPaths - kMovedBeforeTheKill));

    WriteFile(workD / "next.txt", 5);
    if (nextIsEmptying) {
      EXPECT_TRUE(EmptyRecycleBin(u"D:\\"));
      EXPECT_TRUE(Names(TrashInfo()).empty());
    } else {
      // Just written: left alone by an ordinary move, taken once settled.
      EXPECT_EQ(Recycle({OnD("next.txt")}), (RecycleCounts{1, 0, 5}));
      EXPECT_EQ(RecordsWithoutItems(World().homeTrash).size(), static_cast<size_t>(kPaths - kMovedBeforeTheKill));
      WriteFile(workD / "next.txt", 5);
      const platform::TrashBatch settled(platform::DriveTable::Instance(), {}, {}, std::chrono::seconds(0));
      EXPECT_TRUE(settled.Move((workD / "next.txt").string()).moved);
      EXPECT_EQ(RecordsWithoutItems(World().homeTrash), std::vector<std::string>{});
      // Every item that moved keeps its record.
      EXPECT_EQ(Names(TrashInfo()).size(), Names(TrashFiles()).size());
      EXPECT_EQ(Names(TrashFiles()).size(), static_cast<size_t>(kMovedBeforeTheKill + 2));
    }
    // The items that never moved are where they were.
    for (int i = kMovedBeforeTheKill; i < kPaths; ++i) EXPECT_TRUE(fs::exists(paths[i])) << paths[i];
  }
}

// A record that the disk does not take (its fsync fails) keeps its item where it is, and so
// does a failed write-back of the folder that lists the records; the others still move.
TEST_F(RecycleMoveTest, AnItemMovesOnlyOnceItsRecordIsOnTheDisk) {
  const auto nameOf = [](int fd) {
    std::string target(4096, '\0');
    const ssize_t size = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), target.data(), target.size());
    target.resize(size > 0 ? static_cast<size_t>(size) : 0);
    return target;
  };
  struct Case {
    const char* failing;  // the end of the path whose write-back fails
    std::vector<std::string> moved;
  };
  const std::vector<Case> cases = {
      {"/doomed.txt.trashinfo", {"keep.txt", "other.txt"}},
      {"/Trash/info", {}},
  };
  for (const Case& c : cases) {
    std::error_code ignored;
    fs::remove_all(World().homeTrash, ignored);
    std::vector<std::string> paths;
    for (const char* name : {"keep.txt", "doomed.txt", "other.txt"}) {
      WriteFile(workD / name, 3);
      paths.push_back((workD / name).string());
    }
    const platform::TrashBatch batch(platform::DriveTable::Instance(), {}, [&](int fd) {
      if (nameOf(fd).ends_with(c.failing)) {
        errno = EIO;
        return -1;
      }
      return ::fsync(fd);
    });

    const std::vector<platform::TrashMove> moves = batch.MoveAll(paths);

    std::vector<std::string> moved;
    for (size_t i = 0; i < moves.size(); ++i) {
      if (moves[i].moved) moved.push_back(fs::path(paths[i]).filename().string());
    }
    EXPECT_EQ(moved, c.moved) << c.failing;
    for (const char* name : {"keep.txt", "doomed.txt", "other.txt"}) {
      const bool stayed = std::find(moved.begin(), moved.end(), name) == moved.end();
      EXPECT_EQ(fs::exists(workD / name), stayed) << name << " with " << c.failing;
      EXPECT_EQ(fs::exists(TrashInfo() / (std::string(name) + ".trashinfo")), !stayed) << name << " with " << c.failing;
    }
  }
}

// One call with paths that cannot move among others: a protected one, one that vanished and
// one in a shared sticky folder that belongs to another user. Only the others move, and the
// answer names exactly those, as they were given. Root may move anyone's file, so this runs
// as the user nobody.
TEST_F(RecycleMoveTest, TheAnswerNamesExactlyThePathsThatMoved) {
  using volmera_test::kNobody;
  if (::geteuid() != 0) GTEST_SKIP() << "a file of another user can only be made as root";
  const fs::path own = World().reachable / "mover";
  const fs::path sticky = World().reachable / "shared";
  fs::create_directories(own);
  fs::create_directories(sticky);
  ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  WriteFile(sticky / "roots.txt", 4);  // root's

  const std::vector<std::string> paths = {
      "N:\\mover\\a.txt",
      "C:\\Windows\\System32\\drivers\\etc\\hosts",
      "N:\\mover\\vanished.txt",
      "N:\\shared\\roots.txt",
      "N:\\shared\\mine.txt",
      "n:/mover//b.txt",
  };
  const std::string problem = volmera_test::RunAsNobody([&]() -> std::string {
    ::setenv("HOME", own.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (own / "data").c_str(), 1);
    WriteFile(own / "a.txt", 1);
    WriteFile(own / "vanished.txt", 1);
    WriteFile(own / "b.txt", 2);
    WriteFile(sticky / "mine.txt", 3);
    std::error_code error;
    fs::remove(own / "vanished.txt", error);
    const RecycleReply reply = RecycleInFull(paths);
    std::string seen;
    for (const std::string& path : reply.moved) seen += path + ";";
    if (seen != paths[0] + ";" + paths[4] + ";" + paths[5] + ";") return "moved " + seen;
    if (!(reply.counts == RecycleCounts{3, 3, 6})) return "counts " + ::testing::PrintToString(reply.counts);
    return fs::exists(sticky / "roots.txt") && !fs::exists(sticky / "mine.txt") ? "" : "the wrong files moved";
  });
  if (problem == volmera_test::kCannotDropPrivileges) GTEST_SKIP() << "cannot switch to the user nobody here";
  EXPECT_EQ(problem, "");
  std::error_code ignored;
  fs::remove_all(own, ignored);
  fs::remove_all(sticky, ignored);
}

}  // namespace
}  // namespace volmera_host::testing
