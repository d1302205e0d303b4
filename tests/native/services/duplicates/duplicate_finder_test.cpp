/*
 * Drives FindDuplicates against a scratch folder mapped as drive T, writing files of chosen sizes
 * and contents and reading back the list of group maps it returns. Write makes the files, Find
 * runs the search with a chosen number of hashing threads, and Groups turns each map into a Group.
 * A Group holds its paths as a set, so member order is ignored except where a test compares whole
 * lists. The cases cover the size floor, prefix and full hashing, ordering, hard links, skipped
 * entries, trashes, depth, root spellings, bind mounts and unreadable files. Two of them run in a
 * child process.
 */
#include "native/services/duplicates/duplicate_finder.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "tests/native/platform/fixture_folder.h"
#include "tests/native/support/child_process.h"
#include "tests/native/support/trashed_copies.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// One parsed group map; paths form a set so the comparisons below do not depend on the order the
// finder lists members in.
struct Group {
  int64_t fileSize;
  int64_t count;
  int64_t wasted;
  std::set<std::string> paths;
};

class DuplicateFinderTest : public ::testing::Test {
 protected:
  // Drive T is mapped onto the fixture folder, so every root here starts with T: and members come
  // back in Windows spelling.
  DuplicateFinderTest() : drives_(platform::DriveTable::FromText("", "T=" + fixture_.path())) {}

  // A file of `size` bytes of `fill`, with `tail` written at `tailAt` when given.
  void Write(const std::string& relative, size_t size, char fill, size_t tailAt = 0, char tail = 0) {
    std::string content(size, fill);
    // A tailAt of zero means no tail, so byte 0 can never be changed this way; tailAt must be
    // below size.
    if (tailAt > 0) content[tailAt] = tail;
    std::filesystem::create_directories(std::filesystem::path(fixture_ / relative).parent_path());
    std::ofstream(fixture_ / relative, std::ios::binary) << content;
  }

  EncodableList Find(const std::u16string& root = u"T:\\", int threads = 4) {
    // The result is dereferenced as a list, so a value of any other kind would crash the test
    // rather than fail it.
    return *FindDuplicates(root, drives_, {.hashThreads = threads}).As<EncodableList>();
  }

  static std::vector<Group> Groups(const EncodableList& list) {
    std::vector<Group> groups;
    for (const EncodableValue& value : list) {
      const EncodableMap& map = *value.As<EncodableMap>();
      // A missing or non-integer field becomes -1, which no expectation accepts, so it surfaces as
      // a failed comparison.
      Group group{map.Find("fileSize")->IntegerOr(-1), map.Find("count")->IntegerOr(-1),
                  map.Find("wastedBytes")->IntegerOr(-1), {}};
      for (const EncodableValue& path : *map.Find("paths")->As<EncodableList>()) group.paths.insert(*path.As<std::string>());
      // Dates run parallel to paths; comparing with the set's size also catches a path listed
      // twice, since the set would hold it once.
      EXPECT_EQ(map.Find("dates")->As<EncodableList>()->size(), group.paths.size());
      groups.push_back(std::move(group));
    }
    return groups;
  }

  // Reachable by the user nobody, wherever the checkout is: one case runs as that user.
  volmera_test::FixtureFolder fixture_ = volmera_test::FixtureFolder::ReachableByEveryone();
  // Built in the constructor from fixture_, which is declared first and so is already made by
  // then.
  platform::DriveTable drives_;
};

TEST_F(DuplicateFinderTest, SizesCountsAndWastedSpace) {
  Write("small/a", 511, 'x');
  Write("small/b", 511, 'x');
  Write("edge/a", 512, 'y');
  Write("edge/b", 512, 'y');
  Write("three/a", 1000, 'z');
  Write("three/b", 1000, 'z');
  Write("three/c", 1000, 'z');
  Write("alone", 2000, 'q');
  Write("other", 3000, 'q');
  const std::vector<Group> groups = Groups(Find());
  // The 511-byte pair is left out while the 512-byte pair is kept, and the lone 2000- and
  // 3000-byte files have no match, leaving two groups.
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[0].fileSize, 512);  // smallest first
  EXPECT_EQ(groups[0].count, 2);
  // Wasted bytes are fileSize times (count − 1): 512 × 1 here, and 1000 × 2 = 2000 for the triple
  // below.
  EXPECT_EQ(groups[0].wasted, 512);
  EXPECT_EQ(groups[0].paths, (std::set<std::string>{"T:\\edge\\a", "T:\\edge\\b"}));
  EXPECT_EQ(groups[1].fileSize, 1000);
  EXPECT_EQ(groups[1].count, 3);
  EXPECT_EQ(groups[1].wasted, 2000);
}

TEST_F(DuplicateFinderTest, EmptyAndMissingRootsAndDistinctSizesGiveNoGroups) {
  EXPECT_TRUE(Find().empty());
  Write("a", 600, 'a');
  Write("b", 700, 'a');
  EXPECT_TRUE(Find().empty());
  // A root folder that does not exist yields an empty list, not an error value.
  EXPECT_TRUE(Find(u"T:\\missing").empty());
  EXPECT_TRUE(Find(u"Q:\\").empty());  // a letter that names no drive
}

TEST_F(DuplicateFinderTest, EqualPrefixesWithDifferentTailsAreToldApart) {
  Write("one", 10000, 'p');
  Write("two", 10000, 'p', 9000, '!');  // equal for the first 4096 bytes and long after
  Write("three", 10000, 'p');
  Write("four", 10000, 'p', 100, '?');  // differs within the prefix
  Write("small1", 4096, 's', 4095, '1');
  Write("small2", 4096, 's', 4095, '2');
  // Only one and three match: two differs past the prefix so only the full hash parts it from
  // them, four differs inside the prefix, and the 4096-byte pair differs only in its last byte.
  const std::vector<Group> groups = Groups(Find());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].paths, (std::set<std::string>{"T:\\one", "T:\\three"}));
}

TEST_F(DuplicateFinderTest, GroupMapHoldsTheDigestAndEachMembersDate) {
  Write("a", 600, 'a');
  Write("b", 600, 'a');
  const std::string a = fixture_ / "a";
  // Access time is left as it is and only the modification time is set, so the date checked below
  // is the modification time in whole seconds.
  const timespec times[2] = {{0, UTIME_OMIT}, {1'600'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, a.c_str(), times, 0), 0);
  const EncodableList list = Find();
  ASSERT_EQ(list.size(), 1u);
  const EncodableMap& group = *list[0].As<EncodableMap>();
  // The hash field is the hex digest of the whole content, equal to hashing 600 bytes of 'a'
  // directly.
  EXPECT_EQ(*group.Find("hash"), EncodableValue(DigestToHex(DigestBytes(std::string(600, 'a').data(), 600))));
  const EncodableList& paths = *group.Find("paths")->As<EncodableList>();
  const EncodableList& dates = *group.Find("dates")->As<EncodableList>();
  // Members come in no fixed order, so the date is looked up by the index of the matching path.
  for (size_t i = 0; i < paths.size(); ++i) {
    if (paths[i] == EncodableValue("T:\\a")) {
      EXPECT_EQ(dates[i], EncodableValue(int64_t{1'600'000'000}));
    }
  }
}

TEST_F(DuplicateFinderTest, GroupsAreOrderedBySizeThenDigestWhateverTheThreads) {
  for (int size = 0; size < 12; ++size) {
    for (char fill : {'a', 'b', 'c'}) {
      for (int copy = 0; copy < 2 + size % 3; ++copy) {
        // File sizes follow size % 5, from 700 to 900 in steps of 50, so indexes 0, 5 and 10 share
        // 700 bytes and, with one fill, identical content; 'a' at 700 bytes gathers 2 + 4 + 3 = 9
        // copies from folders d0 to d3.
        Write("d" + std::to_string(copy) + "/s" + std::to_string(size) + fill, 700 + 50 * (size % 5), fill);
      }
    }
  }
  const EncodableList one = Find(u"T:\\", 1);
  ASSERT_FALSE(one.empty());
  // Whole lists are compared, so member order inside each group must not depend on the thread
  // count either.
  EXPECT_EQ(Find(u"T:\\", 8), one);
  for (size_t i = 1; i < one.size(); ++i) {
    const EncodableMap& before = *one[i - 1].As<EncodableMap>();
    const EncodableMap& after = *one[i].As<EncodableMap>();
    const int64_t sizeBefore = before.Find("fileSize")->IntegerOr(0), sizeAfter = after.Find("fileSize")->IntegerOr(0);
    // The strict comparison also rules out two groups with the same size and digest.
    EXPECT_TRUE(sizeBefore < sizeAfter ||
                (sizeBefore == sizeAfter && *before.Find("hash")->As<std::string>() < *after.Find("hash")->As<std::string>()));
  }
}

TEST_F(DuplicateFinderTest, HardLinksAreOneFileNotCopies) {
  Write("data/a", 800, 'h');
  // Both links share the inode of data/a, one beside it and one at the top, so the three names are
  // one file and form no group.
  ASSERT_EQ(link((fixture_ / "data/a").c_str(), (fixture_ / "data/a-link").c_str()), 0);
  ASSERT_EQ(link((fixture_ / "data/a").c_str(), (fixture_ / "other-link").c_str()), 0);
  EXPECT_TRUE(Find().empty());

  Write("copy", 800, 'h');
  const std::vector<Group> groups = Groups(Find());
  ASSERT_EQ(groups.size(), 1u);
  // Count is 2: the three linked names add only one member beside the copy, and which name stands
  // for them is left open.
  EXPECT_EQ(groups[0].count, 2);
  EXPECT_EQ(groups[0].wasted, 800);  // deleting a link would free nothing
  EXPECT_TRUE(groups[0].paths.contains("T:\\copy"));
}

TEST_F(DuplicateFinderTest, SkippedFoldersLinksAndSpecialFiles) {
  Write("keep", 900, 'k');
  // Lower case still matches the bin's name, so the name check ignores case.
  Write("$recycle.bin/copy", 900, 'k');
  Write("System Volume Information/copy", 900, 'k');
  // A file, not a folder, named like the bin inside a subfolder; it is left out as well.
  Write("sub/$Recycle.Bin", 900, 'k');
  std::filesystem::create_symlink(fixture_ / "keep", fixture_ / "link-to-file");
  Write("elsewhere/copy", 900, 'k');
  // A relative target, resolved from the fixture folder; the copy behind it must be found only by
  // its real path.
  std::filesystem::create_symlink("elsewhere", fixture_ / "link-to-folder");
  ASSERT_EQ(mkfifo((fixture_ / "fifo").c_str(), 0600), 0);  // opening it would hang the scan
  const int unixSocket = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string socketPath = fixture_ / "sock";
  // Binding is tried only when the path fits in sun_path with room for the zeroed terminator;
  // otherwise the socket case is quietly left out.
  if (socketPath.size() < sizeof address.sun_path) {
    std::copy(socketPath.begin(), socketPath.end(), address.sun_path);
    ASSERT_EQ(bind(unixSocket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  }
  const std::vector<Group> groups = Groups(Find());
  close(unixSocket);
  ASSERT_EQ(groups.size(), 1u);
  // Only the two regular files reached without links or skipped folders make the group.
  EXPECT_EQ(groups[0].paths, (std::set<std::string>{"T:\\keep", "T:\\elsewhere\\copy"}));
}

// Trashed copies are no duplicates: neither the home trash (known by where it is, not by its
// name) nor a volume's trashes are walked.
TEST_F(DuplicateFinderTest, CopiesInTheTrashesAreNotListed) {
  const std::string content(1000, 't');
  Write("live/a.bin", 1000, 't');
  Write("live/b.bin", 1000, 't');
  Write("docs/Trash/kept.bin", 1000, 't');  // only named like the home trash
  const volmera_test::TrashedCopies trashed(fixture_.path(), content);
  const std::vector<Group> groups = Groups(Find());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].paths, (std::set<std::string>{"T:\\live\\a.bin", "T:\\live\\b.bin", "T:\\docs\\Trash\\kept.bin"}));
  // Three live members give 1000 × 2 = 2000; a trashed copy joining would raise both the count and
  // the waste.
  EXPECT_EQ(groups[0].wasted, 2000);
}

TEST_F(DuplicateFinderTest, FoldersBelowThirtyTwoLevelsAreNotListed) {
  std::string deep;
  for (int level = 1; level <= 33; ++level) {
    deep += "l" + std::to_string(level) + "/";
    // Level 32's file sits in the 32nd nested folder and level 33's in the 33rd, each with a
    // same-sized twin at the top; only the 1532-byte pair grouping shows the 32nd level is walked
    // and the 33rd is not.
    if (level >= 32) Write(deep + "f", 1500 + level, 'd');
    if (level >= 32) Write("top" + std::to_string(level), 1500 + level, 'd');
  }
  const std::vector<Group> groups = Groups(Find());
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0].fileSize, 1532);
}

// A root is read as Windows reads it: the drive alone is its root, doubled separators count
// once, and otherwise it keeps its spelling, with a backslash before each name.
TEST_F(DuplicateFinderTest, RootSpellings) {
  Write("data/x/a", 700, 'r');
  Write("data/b", 700, 'r');
  const struct {
    std::u16string root;
    std::set<std::string> paths;  // empty: the root is refused
  } cases[] = {
      {u"T:\\data", {"T:\\data\\x\\a", "T:\\data\\b"}},
      {u"T:\\data\\", {"T:\\data\\x\\a", "T:\\data\\b"}},
      {u"T:/data", {"T:/data\\x\\a", "T:/data\\b"}},
      {u"T:", {"T:\\data\\x\\a", "T:\\data\\b"}},
      {u"t:", {"t:\\data\\x\\a", "t:\\data\\b"}},
      {u"T:\\\\data", {"T:\\data\\x\\a", "T:\\data\\b"}},
      {u"T:\\data\\\\", {"T:\\data\\x\\a", "T:\\data\\b"}},
      {u"T://data//", {"T:/data/x\\a", "T:/data/b"}},
      {u"T:\\.\\data", {}},
      {u"T:\\data\\..", {}},
      {u"T:\\data\\x\\..\\x", {}},
      {u"Tdata", {}},
  };
  // ASSERT_EQ inside the loop ends the test at the first case with a wrong group count; the root
  // is streamed into each message to name the case.
  for (const auto& c : cases) {
    const EncodableList found = Find(c.root);
    if (c.paths.empty()) {
      EXPECT_TRUE(found.empty()) << WideToUtf8(c.root);
    } else {
      ASSERT_EQ(found.size(), 1u) << WideToUtf8(c.root);
      EXPECT_EQ(Groups(found)[0].paths, c.paths) << WideToUtf8(c.root);
    }
  }
}

TEST_F(DuplicateFinderTest, ABindMountCannotMakeAFileItsOwnDuplicate) {
  Write("real/only", 1200, 'b');
  fixture_.Folder("bound");
  const std::string root = fixture_.path();
  const std::string result = volmera_test::RunInChild([&]() -> std::string {
    // The child gets its own mount namespace and makes every mount private first, so the bind of
    // real onto bound is never seen outside it.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((root + "/real").c_str(), (root + "/bound").c_str(), nullptr, MS_BIND, nullptr) != 0) {
      // Lacking the rights for any of the three steps skips the test rather than failing it.
      return "skip";
    }
    // Guards against a bind that shows nothing, under which an empty result would prove nothing.
    if (!std::filesystem::exists(root + "/bound/only")) return "the bind mount shows nothing";
    platform::DriveTable drives = platform::DriveTable::FromText("", "T=" + root);
    const EncodableValue found = FindDuplicates(u"T:\\", drives);
    // Under the bind, real/only and bound/only are one file seen through two paths; an empty
    // string is the pass, and any other text reports the failure to the parent.
    return found.As<EncodableList>()->empty() ? "" : "the file was its own duplicate";
  });
  if (result == "skip") GTEST_SKIP() << "cannot make a private mount namespace here";
  EXPECT_EQ(result, "");
}

TEST_F(DuplicateFinderTest, AnUnreadableCopyIsDroppedAndItsGroupWithIt) {
  // Root passes permission checks, so the unreadable files only take effect when the search runs
  // as nobody, and switching to nobody takes root.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the fixture to the user nobody";
  Write("a", 700, 'u');
  Write("b", 700, 'u');
  Write("c", 900, 'v');
  Write("d", 900, 'v');
  Write("e", 900, 'v');
  // With a and c unreadable, the 700-byte pair is left with b alone and drops out, while the
  // 900-byte group keeps d and e.
  chmod((fixture_ / "a").c_str(), 0);
  chmod((fixture_ / "c").c_str(), 0);
  chmod(fixture_.path().c_str(), 0755);  // nobody must reach the fixture
  const std::string root = fixture_.path();
  const std::string result = volmera_test::RunAsNobody([&]() -> std::string {
    platform::DriveTable drives = platform::DriveTable::FromText("", "T=" + root);
    const std::vector<Group> groups = Groups(*FindDuplicates(u"T:\\", drives).As<EncodableList>());
    if (groups.size() != 1) return "groups: " + std::to_string(groups.size());
    return groups[0].paths == std::set<std::string>{"T:\\d", "T:\\e"} ? "" : "wrong members";
  });
  EXPECT_EQ(result, "");
}

}  // namespace
}  // namespace volmera_host
