#include "native/services/search/file_search.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "tests/native/platform/fixture_folder.h"
#include "tests/native/support/disk_usage.h"
#include "tests/native/support/trashed_copies.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

constexpr int kThreads = 4;

// An answer as a list of values: the search keeps its hits encoded.
EncodableList AsList(const EncodableValue& answer) {
  if (const auto* encoded = answer.As<engine::EncodedList>()) return encoded->Decode();
  return *answer.As<EncodableList>();
}

class FileSearchTest : public ::testing::Test {
 protected:
  FileSearchTest() : drives_(platform::DriveTable::FromText("", "T=" + fixture_.path())) {}

  EncodableList Search(SearchRequest request, const SearchOptions& options = {.threads = kThreads}) {
    if (request.root.empty()) request.root = u"T:\\";
    return AsList(SearchFiles(request, drives_, options));
  }
  static std::string Text(const EncodableValue& hit, const char* key) {
    return *hit.As<EncodableMap>()->Find(key)->As<std::string>();
  }
  static std::set<std::string> Paths(const EncodableList& hits) {
    std::set<std::string> paths;
    for (const EncodableValue& hit : hits) paths.insert(Text(hit, "path"));
    return paths;
  }

  volmera_test::FixtureFolder fixture_;
  platform::DriveTable drives_;
};

TEST_F(FileSearchTest, NameWordsExtensionsAndSizeWindow) {
  fixture_.File("docs/Annual Report.PDF", 3000);
  fixture_.File("docs/report-draft.txt", 100);
  fixture_.File("report/notes.txt", 200);  // the folder's name is not searched
  fixture_.File("photos/photo.JPG", 5000);
  fixture_.File("photos/a.png", 10);
  fixture_.File("photos/b.gif", 20);
  fixture_.File("photos/c.jpeg", 30);
  fixture_.File(".gitignore", 40);
  fixture_.File("README", 50);
  fixture_.File("app.log", 60);
  fixture_.File("x.logger", 70);
  struct Case {
    SearchRequest request;
    std::set<std::string> paths;
  } cases[] = {
      {{.query = u"REPORT"}, {"T:\\docs\\Annual Report.PDF", "T:\\docs\\report-draft.txt"}},
      {{.query = u"annual report"}, {"T:\\docs\\Annual Report.PDF"}},
      {{.query = u"*.log"}, {"T:\\app.log", "T:\\x.logger"}},
      {{.extension = u".JPG; *.png|gif"}, {"T:\\photos\\photo.JPG", "T:\\photos\\a.png", "T:\\photos\\b.gif"}},
      {{.extension = u"gitignore"}, {}},
      {{.query = u"t", .minSize = 100, .maxSize = 200}, {"T:\\docs\\report-draft.txt", "T:\\report\\notes.txt"}},
      {{.extension = u"txt", .maxSize = 150}, {"T:\\docs\\report-draft.txt"}},
  };
  for (const Case& c : cases) EXPECT_EQ(Paths(Search(c.request)), c.paths) << WideToUtf8(c.request.query);

  const EncodableList photo = Search({.query = u"photo"});
  ASSERT_EQ(photo.size(), 1u);
  const EncodableMap& hit = *photo[0].As<EncodableMap>();
  EXPECT_EQ(*hit.Find("name"), EncodableValue("photo.JPG"));
  EXPECT_EQ(*hit.Find("extension"), EncodableValue("JPG"));
  EXPECT_EQ(*hit.Find("sizeBytes"), EncodableValue(int64_t{5000}));
  EXPECT_GT(hit.Find("modifiedTime")->IntegerOr(0), 0);
  EXPECT_EQ(*hit.Find("isDirectory"), EncodableValue(false));
}

TEST_F(FileSearchTest, LargestModeAnswersTheBiggestOfTheWholeTree) {
  std::vector<std::string> files;
  for (int i = 1; i <= 30; ++i) {
    files.push_back(fixture_.WrittenFile("f" + std::to_string(i % 4) + "/deep/er/file" + std::to_string(i), i * 1000));
  }
  const EncodableList largest = Search({.minSize = 5000, .maxResults = 10});
  ASSERT_EQ(largest.size(), 10u);
  for (size_t i = 0; i < largest.size(); ++i) {
    EXPECT_EQ(largest[i].As<EncodableMap>()->Find("sizeBytes")->IntegerOr(0), int64_t(30 - i) * 1000);
  }
  // The same size floor with a query is first-N: every match, however small the limit it needs.
  EXPECT_EQ(Search({.query = u"file", .minSize = 5000}).size(), 26u);
  // The floor of largest mode is on what a file holds, whole blocks of it.
  const auto holding = std::count_if(files.begin(), files.end(), [](const std::string& file) {
    return volmera_test::OnDisk(file) >= 29500;
  });
  EXPECT_EQ(Search({.minSize = 29500}).size(), static_cast<size_t>(holding));
}

// The largest files are those that hold the most on disk, what deleting them frees: a sparse
// disk image of a gigabyte that holds one block ranks below a file of a megabyte, and below
// the floor when the floor is above what it holds. A search by name weighs its length. Every
// hit carries both.
TEST_F(FileSearchTest, LargestModeWeighsWhatAFileHoldsOnDiskAndASearchByNameItsLength) {
  const std::string written = fixture_.WrittenFile("photos/holiday.mp4", 1 << 20);
  const std::string image = fixture_.File("vm/disk.img", int64_t{1} << 30);
  {
    const int fd = open(image.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string block(4096, 'd');
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), int64_t{1} << 29), 4096);
    close(fd);
  }
  const int64_t imageHolds = volmera_test::OnDisk(image);
  ASSERT_GT(imageHolds, 0);
  ASSERT_LT(imageHolds, 1 << 20);

  const EncodableList largest = Search({.minSize = 1});
  ASSERT_EQ(largest.size(), 2u);
  const EncodableMap& first = *largest[0].As<EncodableMap>();
  const EncodableMap& second = *largest[1].As<EncodableMap>();
  EXPECT_EQ(*first.Find("path"), EncodableValue("T:\\photos\\holiday.mp4"));
  EXPECT_EQ(*first.Find("allocatedBytes"), EncodableValue(volmera_test::OnDisk(written)));
  EXPECT_EQ(*second.Find("path"), EncodableValue("T:\\vm\\disk.img"));
  EXPECT_EQ(*second.Find("sizeBytes"), EncodableValue(int64_t{1} << 30));
  EXPECT_EQ(*second.Find("allocatedBytes"), EncodableValue(imageHolds));
  EXPECT_EQ(Paths(Search({.minSize = imageHolds + 1})), (std::set<std::string>{"T:\\photos\\holiday.mp4"}));

  const EncodableList byName = Search({.query = u"disk", .minSize = int64_t{1} << 29});
  ASSERT_EQ(byName.size(), 1u);
  EXPECT_EQ(*byName[0].As<EncodableMap>()->Find("allocatedBytes"), EncodableValue(imageHolds));
}

// Depth of a hit below the root: its file at the top is 1.
size_t DepthOf(const std::string& path) { return static_cast<size_t>(std::count(path.begin(), path.end(), '\\')) - 1; }

// The first folders listed hold more matches than the limit, and a few lie at the top: the
// nearest are answered, with threads or without.
TEST_F(FileSearchTest, FirstNAnswersTheNearestMatchesFirst) {
  for (int i = 0; i < 6; ++i) fixture_.File("top-match" + std::to_string(i), 1);
  for (int d = 0; d < 30; ++d) {
    for (int i = 0; i < 100; ++i) fixture_.File("d" + std::to_string(d) + "/match" + std::to_string(i), 1);
  }
  for (const int threads : {0, kThreads}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const std::set<std::string> paths = Paths(Search({.query = u"match", .maxResults = 1000}, {.threads = threads}));
    EXPECT_EQ(paths.size(), 1000u);
    for (int i = 0; i < 6; ++i) EXPECT_TRUE(paths.contains("T:\\top-match" + std::to_string(i))) << i;
  }
}

// A wide folder still being listed holds a few matches while a deeper folder elsewhere, listed
// beside it, holds more than the limit: the near ones are answered whatever the threads.
TEST_F(FileSearchTest, NearMatchesInAWideFolderBeatDeeperOnesFoundFirst) {
  const std::string wide = fixture_.Folder("wide");
  const std::string deeper = fixture_.Folder("other/deeper");
  const auto touch = [](const std::string& path) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot make " + path);
    close(fd);
  };
  for (int i = 0; i < 200'000; ++i) {
    touch(wide + "/other-" + std::to_string(i));
    if (i % 4000 == 3999) touch(wide + "/match-" + std::to_string(i));
  }
  for (int i = 0; i < 1000; ++i) touch(deeper + "/match-" + std::to_string(i));
  for (const int threads : {0, 4, 8}) {
    SCOPED_TRACE(std::to_string(threads) + " threads");
    const std::set<std::string> paths = Paths(Search({.query = u"match", .maxResults = 1000}, {.threads = threads}));
    EXPECT_EQ(paths.size(), 1000u);
    int near = 0;
    for (const std::string& path : paths) near += path.starts_with("T:\\wide\\") ? 1 : 0;
    EXPECT_EQ(near, 50);
  }
}

// A limited answer is the start of the nearest-first order: without threads exactly, in the
// order of the walk; with threads, the same hits level by level, only those of the last level
// it reaches chosen among.
TEST_F(FileSearchTest, ALimitedAnswerIsTheStartOfTheNearestFirstOrder) {
  std::string chain;
  std::set<std::string> all;
  for (int depth = 1; depth <= 5; ++depth) {
    for (int folder = 0; folder < 4; ++folder) {
      for (int i = 0; i < 7; ++i) {
        const std::string relative = chain + "f" + std::to_string(folder) + "/m" + std::to_string(i);
        fixture_.File(relative, 1);
      }
    }
    chain += "f0/";
  }
  const EncodableList whole = Search({.query = u"m", .maxResults = 100000}, {.threads = 0});
  std::vector<std::string> order;
  for (const EncodableValue& hit : whole) order.push_back(Text(hit, "path"));
  ASSERT_EQ(order.size(), 5u * 4 * 7);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end(),
                             [](const std::string& a, const std::string& b) { return DepthOf(a) < DepthOf(b); }));
  for (const int32_t limit : {1, 3, 30, 60, 100}) {
    SCOPED_TRACE("limit " + std::to_string(limit));
    // Without threads: the very start of that order, and the walk stops there.
    int listed = 0;
    SearchOptions alone{.threads = 0};
    alone.beforeListing = [&](const std::string&) { ++listed; };
    const EncodableList first = Search({.query = u"m", .maxResults = limit}, alone);
    EXPECT_EQ(first, EncodableList(whole.begin(), whole.begin() + limit));
    EXPECT_LT(listed, 1 + 5 * 4);
    for (int round = 0; round < 5; ++round) {
      const EncodableList hits = Search({.query = u"m", .maxResults = limit}, {.threads = kThreads});
      ASSERT_EQ(hits.size(), static_cast<size_t>(limit));
      const std::set<std::string> answered = Paths(hits);
      const size_t last = DepthOf(order[static_cast<size_t>(limit) - 1]);
      for (const std::string& path : order) {
        if (DepthOf(path) < last) {
          EXPECT_TRUE(answered.contains(path)) << path;
        } else if (DepthOf(path) > last) {
          EXPECT_FALSE(answered.contains(path)) << path;
        }
      }
    }
  }
}

TEST_F(FileSearchTest, SkippedAndExcludedFoldersLinksAndCaseSensitiveNames) {
  fixture_.File("Node_Modules/pkg/target.js");
  fixture_.File("src/node_modules/target.js");
  fixture_.File("src/.git");
  fixture_.File("Windows/WinSxS/target.dll");
  fixture_.File("Foo/target.a");
  fixture_.File("foo/target.b");  // a second folder on a case-sensitive file system
  fixture_.File("Foo/Target.c");
  fixture_.File("Foo/target.C");
  fixture_.File("linked/target.linked");
  std::filesystem::create_symlink("linked", fixture_ / "link-to-folder");
  mkfifo((fixture_ / "target.fifo").c_str(), 0600);
  EXPECT_EQ(Paths(Search({.query = u"target"})),
            (std::set<std::string>{"T:\\Foo\\target.a", "T:\\foo\\target.b", "T:\\Foo\\Target.c", "T:\\Foo\\target.C",
                                   "T:\\linked\\target.linked"}));
  EXPECT_TRUE(Search({.query = u".git"}).empty());
  // The root itself is always listed, even a system folder.
  EXPECT_EQ(Paths(Search({.root = u"T:\\Windows\\WinSxS", .query = u"target"})),
            (std::set<std::string>{"T:\\Windows\\WinSxS\\target.dll"}));
  // A root given without its separator, or with slashes, reads as normalised.
  EXPECT_EQ(Paths(Search({.root = u"T:/Foo", .query = u"target.a"})), (std::set<std::string>{"T:\\Foo\\target.a"}));
  EXPECT_TRUE(Search({.root = u"T:\\missing"}).empty());
}

// Trashed files are no hits, neither by name nor among the largest: the home trash is known
// by where it is (a folder only named like it is searched), a volume's by their names.
TEST_F(FileSearchTest, FilesInTheTrashesAreNotFound) {
  fixture_.WrittenFile("live/a_live.bin", 1000);
  fixture_.WrittenFile("docs/Trash/files/a_kept.bin", 1000);
  const volmera_test::TrashedCopies trashed(fixture_.path(), std::string(1000, 't'));
  const std::set<std::string> live = {"T:\\live\\a_live.bin", "T:\\docs\\Trash\\files\\a_kept.bin"};
  EXPECT_EQ(Paths(Search({.query = u"a_"})), live);
  EXPECT_EQ(Paths(Search({.extension = u"bin"})), live);
  EXPECT_EQ(Paths(Search({.minSize = 500})), live);
}

TEST_F(FileSearchTest, CancelAnswersWhatWasFound) {
  for (int i = 0; i < 40; ++i) fixture_.File("d" + std::to_string(i) + "/hit", 1);
  for (const int threads : {0, kThreads}) {
    SCOPED_TRACE(threads);
    int listed = 0;
    SearchOptions cancelAfterFive{.threads = threads};
    cancelAfterFive.beforeListing = [&](const std::string&) {
      if (++listed == 5) cancelAfterFive.cancel.Cancel();
    };
    // The root, then three folders of one hit each; the walk stops at the fifth listing. With
    // threads, a folder entered before may not have given its hit yet.
    const size_t hits = Search({.query = u"hit"}, cancelAfterFive).size();
    if (threads == 0) {
      EXPECT_EQ(hits, 3u);
    } else {
      EXPECT_LE(hits, 3u);
    }
    EXPECT_EQ(listed, 5);
  }
  EXPECT_EQ(Search({.query = u"hit"}).size(), 40u);
}

TEST_F(FileSearchTest, AnExceptionBeforeAListingStopsTheWalkAndReachesTheCaller) {
  for (int i = 0; i < 40; ++i) fixture_.File("d" + std::to_string(i) + "/e" + std::to_string(i), 1);
  for (const int failOn : {1, 3}) {  // the root's listing, or one the walk enters
    SCOPED_TRACE(failOn);
    int listed = 0;
    const SearchOptions failing{.threads = kThreads, .beforeListing = [&](const std::string&) {
                                  if (++listed == failOn) throw std::bad_alloc();
                                }};
    EXPECT_THROW(SearchFiles({.root = u"T:\\"}, drives_, failing), std::bad_alloc);
    EXPECT_EQ(listed, failOn);
  }
}

}  // namespace
}  // namespace volmera_host
