#include "native/services/scanner/scan_worker.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/syscall.h>

#include <filesystem>
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "native/platform/drive_root.h"
#include "tests/native/platform/fixture_folder.h"
#include "tests/native/platform/release_gate.h"
#include "tests/native/support/child_process.h"
#include "tests/native/support/disk_usage.h"
#include "tests/native/support/scan_events.h"

namespace volmera_host {
namespace {

using platform::DriveTable;
using volmera_test::EventLog;
using volmera_test::FixtureFolder;
using volmera_test::Number;
using volmera_test::ReleaseGate;
using volmera_test::Text;
using namespace volmera_test;

const std::set<std::string> kFileKeys = {"path", "name", "sizeBytes", "isDirectory", "extension", "modifiedTime",
                                         "isAccessible"};
const std::set<std::string> kFolderKeys = {"path", "name", "sizeBytes", "isDirectory", "modifiedTime", "isAccessible"};
const std::set<std::string> kInaccessibleKeys = {"path", "name", "sizeBytes", "isDirectory", "isAccessible"};

std::set<std::string> Keys(const EncodableMap& map) {
  std::set<std::string> keys;
  for (const auto& [key, value] : map) keys.insert(key);
  return keys;
}

// Every integer anywhere in the value is 64-bit: the app reads them as such.
bool AllIntegersAre64Bit(const EncodableValue& value) {
  if (value.Is<int32_t>()) return false;
  if (const auto* list = value.As<EncodableList>()) {
    for (const EncodableValue& item : *list) {
      if (!AllIntegersAre64Bit(item)) return false;
    }
  }
  if (const auto* map = value.As<EncodableMap>()) {
    for (const auto& [key, item] : *map) {
      if (!AllIntegersAre64Bit(item)) return false;
    }
  }
  return true;
}

// Scans `letter` of `table` once and returns the log when the run has ended.
std::unique_ptr<EventLog> ScanOnce(const DriveTable& table, char letter = 'T', int threads = ScanWorker::DefaultThreads()) {
  auto log = std::make_unique<EventLog>();
  ScanWorker worker([&](const EncodableValue& event) { log->Add(event); }, table, threads);
  worker.Start(letter);
  EXPECT_TRUE(log->WaitForRuns(1));
  return log;
}

std::map<std::string, EncodableMap> ByName(const std::vector<EncodableMap>& entries) {
  std::map<std::string, EncodableMap> byName;
  for (const EncodableMap& entry : entries) byName[Text(entry, "name")] = entry;
  return byName;
}

TEST(ScanWorker, ReportsEveryFileAndFolderInPostOrderWithExactShapes) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  fixture.WrittenFile("drive/file.txt", 10);
  fixture.Folder("drive/empty");
  fixture.File("drive/sub/nested.bin", int64_t{1} << 32);  // a hole: it holds next to nothing
  fixture.WrittenFile("drive/sub/deeper/x", 5);
  const timespec times[2] = {{1'700'000'000, 0}, {1'600'000'000, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, (root + "/file.txt").c_str(), times, 0), 0);

  const auto log = ScanOnce(DriveTable::FromText("", "T=" + root));
  ASSERT_EQ(log->Types().front(), "started");
  EXPECT_EQ(Text(AsMap(log->Events().front()), "root"), "T:\\");
  for (const EncodableValue& event : log->Events()) EXPECT_TRUE(AllIntegersAre64Bit(event));

  const std::vector<EncodableMap> entries = log->Entries();
  std::map<std::string, size_t> position;
  for (size_t i = 0; i < entries.size(); ++i) position[Text(entries[i], "path")] = i;
  struct Expected {
    std::string path;
    std::string name;
    int64_t size;
    bool folder;
  };
  // What the disk holds: each item's own blocks, and a folder's with its contents.
  const int64_t file = OnDisk(root + "/file.txt"), nested = OnDisk(root + "/sub/nested.bin"),
                x = OnDisk(root + "/sub/deeper/x"), deeper = OnDisk(root + "/sub/deeper") + x;
  const Expected expected[] = {
      {"T:\\file.txt", "file.txt", file, false},
      {"T:\\empty", "empty", OnDisk(root + "/empty"), true},
      {"T:\\sub\\nested.bin", "nested.bin", nested, false},
      {"T:\\sub\\deeper\\x", "x", x, false},
      {"T:\\sub\\deeper", "deeper", deeper, true},
      {"T:\\sub", "sub", OnDisk(root + "/sub") + nested + deeper, true},
  };
  EXPECT_LT(nested, int64_t{1} << 32);
  ASSERT_EQ(entries.size(), std::size(expected));  // and no entry for the root itself
  for (const Expected& e : expected) {
    ASSERT_TRUE(position.count(e.path)) << e.path;
    const EncodableMap& entry = entries[position[e.path]];
    EXPECT_EQ(Text(entry, "name"), e.name);
    EXPECT_EQ(Number(entry, "sizeBytes"), e.size) << e.path;
    EXPECT_EQ(Flag(entry, "isDirectory"), e.folder);
    EXPECT_TRUE(Flag(entry, "isAccessible"));
    EXPECT_EQ(Keys(entry), e.folder ? kFolderKeys : kFileKeys) << e.path;
  }
  EXPECT_EQ(Number(entries[position["T:\\file.txt"]], "modifiedTime"), 1'600'000'000);
  EXPECT_EQ(Text(entries[position["T:\\file.txt"]], "extension"), "txt");
  // A folder comes after everything inside it.
  EXPECT_LT(position["T:\\sub\\deeper\\x"], position["T:\\sub\\deeper"]);
  EXPECT_LT(position["T:\\sub\\deeper"], position["T:\\sub"]);
  EXPECT_LT(position["T:\\sub\\nested.bin"], position["T:\\sub"]);

  const EncodableMap completed = log->Last();
  EXPECT_EQ(Text(completed, "type"), "completed");
  EXPECT_EQ(Number(completed, "totalFiles"), 3);
  EXPECT_EQ(Number(completed, "totalFolders"), 3);
  EXPECT_EQ(Number(completed, "totalBytes"), DuBytes(root) - OnDisk(root));
  EXPECT_GE(Number(completed, "durationMs"), 0);
}

// A file under several names, in one folder and across folders, counts once, by the first of
// its names in the stream, as du counts it; a sparse file counts what it holds, not its length.
// Threads reading ahead change none of it.
TEST(ScanWorker, SizesAreWhatTheDiskHoldsWithEachFileCountedOnce) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  const std::string shared = fixture.WrittenFile("drive/a/shared", 20000);
  fixture.Folder("drive/b/c");
  fixture.WrittenFile("drive/b/own", 5000);
  const std::string kept = fixture.WrittenFile("outside/kept", 9000);  // its other name lies outside the drive
  for (const auto& [from, name] : {std::pair{shared, "/a/shared-again"}, {shared, "/b/shared-elsewhere"},
                                   {shared, "/b/c/shared-deeper"}, {kept, "/b/c/kept"}}) {
    ASSERT_EQ(link(from.c_str(), (root + name).c_str()), 0) << name;
  }
  const std::string image = fixture.File("drive/disk.img", int64_t{1} << 30);
  {
    const int fd = open(image.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string block(4096, 'd');
    ASSERT_EQ(pwrite(fd, block.data(), block.size(), int64_t{1} << 29), 4096);
    close(fd);
  }
  fixture.Folder("drive/empty");
  const DriveTable table = DriveTable::FromText("", "T=" + root);
  const auto native = [&](const std::string& path) {
    std::string tail = path.substr(2);
    std::replace(tail.begin(), tail.end(), '\\', '/');
    return root + tail;
  };

  std::map<int, std::vector<std::pair<std::string, int64_t>>> figures;
  for (const int threads : {0, 4}) {
    const auto log = ScanOnce(table, 'T', threads);
    ASSERT_EQ(Text(log->Last(), "type"), "completed");
    const std::vector<EncodableMap> entries = log->Entries();
    for (const EncodableMap& entry : entries) figures[threads].push_back({Text(entry, "path"), Number(entry, "sizeBytes")});
    // The drive's total is what du counts beneath its root folder.
    EXPECT_EQ(Number(log->Last(), "totalBytes"), DuBytes(root) - OnDisk(root)) << threads << " threads";
    figures[threads].push_back({"total", Number(log->Last(), "totalBytes")});
  }
  EXPECT_EQ(figures[0], figures[4]);

  std::map<std::string, int64_t> held;  // what each folder's items add up to
  std::map<std::pair<dev_t, ino_t>, std::vector<std::pair<std::string, int64_t>>> names;
  for (const auto& [path, size] : figures[0]) {
    if (path == "total") continue;
    struct stat status {};
    ASSERT_EQ(lstat(native(path).c_str(), &status), 0) << path;
    held[path.substr(0, path.rfind('\\'))] += size;
    if (S_ISREG(status.st_mode)) names[{status.st_dev, status.st_ino}].push_back({path, size});
  }
  for (const auto& [path, size] : figures[0]) {
    struct stat status {};
    if (path == "total" || lstat(native(path).c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
    EXPECT_EQ(size, OnDisk(native(path)) + held[path]) << path;
  }
  EXPECT_EQ(figures[0].back().second, held["T:"]);
  // Of every file, its first name carries what it holds and the others nothing.
  for (const auto& [identity, named] : names) {
    EXPECT_EQ(named.front().second, OnDisk(native(named.front().first))) << named.front().first;
    for (size_t i = 1; i < named.size(); ++i) EXPECT_EQ(named[i].second, 0) << named[i].first;
  }
  const auto namesOf = [&](const std::string& file) {
    struct stat status {};
    EXPECT_EQ(lstat(file.c_str(), &status), 0) << file;
    return names[std::pair{status.st_dev, status.st_ino}];
  };
  EXPECT_EQ(namesOf(shared).size(), 4u);
  const auto imageNames = namesOf(image);
  ASSERT_EQ(imageNames.size(), 1u);
  EXPECT_GT(imageNames[0].second, 0);
  EXPECT_LT(imageNames[0].second, int64_t{1} << 20);  // far from its gigabyte of length
}

TEST(ScanWorker, SkipsLinksAndSpecialFilesWithoutCountingThem) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  const std::string outside = fixture.Folder("outside");
  fixture.File("outside/big", 1000);
  fixture.WrittenFile("drive/real", 1);
  std::filesystem::create_symlink(outside + "/big", root + "/to-file");
  std::filesystem::create_directory_symlink(outside, root + "/to-folder");
  std::filesystem::create_symlink(root + "/nowhere", root + "/dangling");
  ASSERT_EQ(mkfifo((root + "/fifo").c_str(), 0644), 0);

  const auto log = ScanOnce(DriveTable::FromText("", "T=" + root));
  const std::vector<EncodableMap> entries = log->Entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(Text(entries[0], "path"), "T:\\real");
  EXPECT_EQ(Number(log->Last(), "totalFiles"), 1);
  EXPECT_EQ(Number(log->Last(), "totalFolders"), 0);
  EXPECT_EQ(Number(log->Last(), "totalBytes"), OnDisk(root + "/real"));
}

TEST(ScanWorker, NamesThatCannotTravelAreSentWithoutPathButStillCount) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  fixture.WrittenFile("drive/a\\b", 3);
  fixture.WrittenFile("drive/bad\xFF/inner", 7);
  fixture.WrittenFile("drive/fine", 1);

  const auto log = ScanOnce(DriveTable::FromText("", "T=" + root));
  std::multiset<std::pair<std::string, std::string>> pathsAndNames;
  for (const EncodableMap& entry : log->Entries()) pathsAndNames.insert({Text(entry, "path"), Text(entry, "name")});
  // The folder and the file inside it lose their paths: a later call could not name them.
  const std::multiset<std::pair<std::string, std::string>> expected = {
      {"", ""}, {"", ""}, {"", "inner"}, {"T:\\fine", "fine"}};
  EXPECT_EQ(pathsAndNames, expected);
  EXPECT_EQ(Number(log->Last(), "totalBytes"), DuBytes(root) - OnDisk(root));
  EXPECT_EQ(Number(log->Last(), "totalFiles"), 3);
}

TEST(ScanWorker, ExtensionIsTheLowerCasedTextAfterTheLastInnerDot) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  const std::pair<std::string, std::string> cases[] = {
      {".profile", ""}, {"ARCHIVE.TAR.GZ", "gz"}, {"notes.", ""}, {"noext", ""},
      {"a.B", "b"},     {"É.TXT", "txt"},          {"x.ÄB", "Äb"},  // only A to Z fold
  };
  for (const auto& [name, extension] : cases) fixture.File("drive/" + name);

  const auto byName = ByName(ScanOnce(DriveTable::FromText("", "T=" + root))->Entries());
  for (const auto& [name, extension] : cases) {
    ASSERT_TRUE(byName.count(name)) << name;
    EXPECT_EQ(Text(byName.at(name), "extension"), extension) << name;
  }
}

TEST(ScanWorker, SendsFullBatchesOfAThousandAndTheRestOnce) {
  struct Case {
    int files;
    std::vector<size_t> batches;
  };
  const Case cases[] = {{2500, {1000, 1000, 500}}, {1000, {1000}}, {999, {999}}, {0, {}}};
  for (const Case& c : cases) {
    FixtureFolder fixture;
    const std::string root = fixture.Folder("drive");
    for (int i = 0; i < c.files; ++i) fixture.WrittenFile("drive/f" + std::to_string(i), 2);

    const auto log = ScanOnce(DriveTable::FromText("", "T=" + root));
    std::vector<size_t> sizes;
    int64_t sent = 0;
    int64_t bytes = 0;
    for (const EncodableValue& event : log->Events()) {
      if (Type(event) != "batch") continue;
      const EncodableList& entries = *AsMap(event).Find("entries")->As<EncodableList>();
      sizes.push_back(entries.size());
      sent += static_cast<int64_t>(entries.size());
      for (const EncodableValue& entry : entries) bytes += Number(AsMap(entry), "sizeBytes");
      // The running totals are the counters when the batch left.
      EXPECT_EQ(Number(AsMap(event), "filesScanned"), sent);
      EXPECT_EQ(Number(AsMap(event), "totalBytes"), bytes);
      EXPECT_EQ(Number(AsMap(event), "foldersScanned"), 0);
    }
    EXPECT_EQ(sizes, c.batches) << c.files;
    EXPECT_EQ(log->Types().front(), "started");
    EXPECT_EQ(log->Types().back(), "completed");
    EXPECT_EQ(Number(log->Last(), "totalFiles"), c.files);
    EXPECT_EQ(Number(log->Last(), "totalBytes"), bytes) << c.files;
  }
}

// A receiver that falls behind holds the walk before each batch, not the batches in memory;
// a stop ends the wait, so that a receiver that never takes more cannot hold a run for ever.
TEST(ScanWorker, EachBatchWaitsForRoomFirstAndAStopEndsTheWait) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  for (int i = 0; i < 2500; ++i) fixture.File("drive/f" + std::to_string(i), 2);
  {
    SCOPED_TRACE("room for every batch");
    EventLog log;
    std::vector<size_t> sentBefore;  // events sent at each wait
    ScanWorker worker([&](const EncodableValue& event) { log.Add(event); }, DriveTable::FromText("", "T=" + root),
                      ScanWorker::DefaultThreads(),
                      [&](const std::function<bool()>&) { sentBefore.push_back(log.Events().size()); });
    worker.Start('T');
    ASSERT_TRUE(log.WaitForRuns(1));
    EXPECT_EQ(sentBefore, (std::vector<size_t>{1, 2, 3}));  // "started", then each batch
    EXPECT_EQ(log.Types().back(), "completed");
  }
  {
    SCOPED_TRACE("room for none");
    EventLog log;
    std::atomic<int> waits{0};
    ScanWorker worker([&](const EncodableValue& event) { log.Add(event); }, DriveTable::FromText("", "T=" + root),
                      ScanWorker::DefaultThreads(), [&](const std::function<bool()>& stopped) {
                        ++waits;
                        while (!stopped()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                      });
    worker.Start('T');
    while (waits.load() == 0) std::this_thread::yield();
    EXPECT_EQ(log.Types(), (std::vector<std::string>{"started"}));
    worker.RequestStop();
    ASSERT_TRUE(log.WaitForRuns(1));
    EXPECT_EQ(log.Types().back(), "cancelled");
  }
}

TEST(ScanWorker, ListsSixtyFourLevelsAndGivesTheNextAnEmptyEntry) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  std::string relative = "drive";
  for (int level = 1; level <= 66; ++level) {
    relative += "/d";
    if (level == 64) fixture.WrittenFile(relative + "/listed", 3);
    if (level == 65) fixture.WrittenFile(relative + "/beyond", 1000);
  }
  fixture.Folder(relative);
  // Level 1 holds the folders of levels 1 to 65 (their own blocks) and the listed file.
  int64_t levelOne = 0;
  std::string folder = root;
  for (int level = 1; level <= 65; ++level) {
    folder += "/d";
    levelOne += OnDisk(folder);
    if (level == 64) levelOne += OnDisk(folder + "/listed");
  }
  const int64_t deepestOwn = OnDisk(folder);

  const auto log = ScanOnce(DriveTable::FromText("", "T=" + root));
  const std::vector<EncodableMap> entries = log->Entries();
  std::string deepest = "T:";
  for (int level = 1; level <= 65; ++level) deepest += "\\d";
  // Levels 1 to 65 have entries; the 65th is not listed, so it holds only its own blocks.
  size_t folders = 0;
  for (const EncodableMap& entry : entries) {
    folders += Flag(entry, "isDirectory");
    EXPECT_NE(Text(entry, "name"), "beyond");
    if (Text(entry, "path") == deepest) {
      EXPECT_EQ(Number(entry, "sizeBytes"), deepestOwn);
    }
  }
  EXPECT_EQ(folders, 65u);
  EXPECT_EQ(Number(entries.back(), "sizeBytes"), levelOne);  // level 1, the last entry
  EXPECT_EQ(Number(log->Last(), "totalFiles"), 1);
  EXPECT_EQ(Number(log->Last(), "totalFolders"), 65);
}

void ExpectInaccessibleRootShape(const EventLog& log, const std::string& root) {
  const std::vector<EncodableValue> events = log.Events();
  ASSERT_EQ(log.Types(), (std::vector<std::string>{"started", "batch", "completed"}));
  const EncodableMap& batch = AsMap(events[1]);
  const EncodableList& entries = *batch.Find("entries")->As<EncodableList>();
  ASSERT_EQ(entries.size(), 1u);
  const EncodableMap& entry = AsMap(entries[0]);
  EXPECT_EQ(Keys(entry), kInaccessibleKeys);
  EXPECT_EQ(Text(entry, "path"), root);
  EXPECT_EQ(Text(entry, "name"), "");
  EXPECT_EQ(Number(entry, "sizeBytes"), 0);
  EXPECT_TRUE(Flag(entry, "isDirectory"));
  EXPECT_FALSE(Flag(entry, "isAccessible"));
  for (const char* key : {"filesScanned", "foldersScanned", "totalBytes"}) EXPECT_EQ(Number(batch, key), 0);
  for (const char* key : {"totalFiles", "totalFolders", "totalBytes"}) EXPECT_EQ(Number(log.Last(), key), 0);
  for (const EncodableValue& event : events) EXPECT_TRUE(AllIntegersAre64Bit(event));
}

TEST(ScanWorker, ALetterWithoutDriveIsAnInaccessibleRoot) {
  FixtureFolder fixture;
  ExpectInaccessibleRootShape(*ScanOnce(DriveTable::FromText("", "T=" + fixture.path()), 'Q'), "Q:\\");
}

TEST(ScanWorker, ARootThatDoesNotAnswerIsAnInaccessibleRootAndHoldsNoOneUp) {
  // A drive whose root check never returns, as on a network mount whose server is gone.
  auto gate = std::make_shared<ReleaseGate>();
  EventLog log;
  {
    ScanWorker worker([&](const EncodableValue& event) { log.Add(event); },
                      [gate](char) {
                        gate->Pass();
                        return platform::FileDescriptor();
                      },
                      {.rootBound = std::chrono::milliseconds(100)});
    worker.Start('H');
    ASSERT_TRUE(log.WaitForRuns(1));
    ExpectInaccessibleRootShape(log, "H:\\");
    EXPECT_TRUE(gate->WaitForArrivals(1));

    // A restart does not wait for the hung check, and does not start another one.
    worker.Start('H');
    ASSERT_TRUE(log.WaitForRuns(2));
    EXPECT_EQ(log.Types().size(), 6u);
    EXPECT_EQ(gate->arrivals(), 1);
    worker.Start('H');
  }  // and neither does the destruction
  EXPECT_TRUE(IsClosing(log.Types().back()));
  gate->Open();
}

// Opens the roots of `table`'s drives.
ScanWorker::RootOpener OpenerOf(DriveTable table) {
  return [table](char letter) mutable {
    const std::optional<platform::Drive> drive = table.ForLetter(letter);
    return drive ? platform::OpenDriveRoot(*drive) : platform::FileDescriptor();
  };
}

TEST(ScanWorker, ARootThatOpensButCannotBeListedIsAnInaccessibleRoot) {
  FixtureFolder fixture;
  fixture.File("drive/f", 1);
  const DriveTable table = DriveTable::FromText("", "T=" + fixture.path() + "/drive");
  for (const int threads : {0, 2}) {
    SCOPED_TRACE(threads);
    EventLog log;
    ScanWorker worker([&](const EncodableValue& event) { log.Add(event); }, OpenerOf(table),
                      {.threads = threads,
                       .rootBound = std::chrono::milliseconds(20'000),
                       .readEntries = [](int, char*, size_t) -> long {
                         errno = EIO;
                         return -1;
                       }});
    worker.Start('T');
    ASSERT_TRUE(log.WaitForRuns(1));
    ExpectInaccessibleRootShape(log, "T:\\");
  }
}

TEST(ScanWorker, TheDurationIsTimedFromBeforeStartedToTheEndOfTheWalk) {
  FixtureFolder fixture;
  fixture.File("drive/f", 1);
  // A clock that moves a second at each reading, and writes the reading down among the events.
  std::mutex mutex;
  std::vector<std::string> sequence;
  auto ticks = std::make_shared<std::atomic<int>>(0);
  ScanWorker::Options options{.threads = 0, .rootBound = std::chrono::milliseconds(20'000)};
  options.now = [&, ticks] {
    std::lock_guard lock(mutex);
    sequence.push_back("clock");
    return std::chrono::steady_clock::time_point(std::chrono::seconds(++*ticks));
  };
  EventLog log;
  ScanWorker worker(
      [&](const EncodableValue& event) {
        {
          std::lock_guard lock(mutex);
          sequence.push_back(Type(event));
        }
        log.Add(event);
      },
      OpenerOf(DriveTable::FromText("", "T=" + fixture.path() + "/drive")), options);
  worker.Start('T');
  ASSERT_TRUE(log.WaitForRuns(1));
  std::lock_guard lock(mutex);
  EXPECT_EQ(sequence, (std::vector<std::string>{"clock", "started", "batch", "clock", "completed"}));
  EXPECT_EQ(Number(log.Last(), "durationMs"), 1000);
}

// One entry in a form that shows its shape: reachable or not, size, keys, and whether it has
// a real modification time.
std::string Shape(const EncodableMap& entry) {
  const std::set<std::string> keys = Keys(entry);
  std::string shape = std::string(Flag(entry, "isAccessible") ? "accessible" : "inaccessible") +
                      " size=" + std::to_string(Number(entry, "sizeBytes")) + " keys=" +
                      (keys == kInaccessibleKeys ? "short"
                       : keys == kFolderKeys     ? "folder"
                       : keys == kFileKeys       ? "file"
                                                 : "?");
  if (keys.count("modifiedTime")) shape += Number(entry, "modifiedTime") == 0 ? " time=0" : " time=set";
  return shape;
}

TEST(ScanWorker, FoldersThatCannotBeOpenedOrExaminedKeepTheEntryShapes) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to hand the fixture to the user nobody";
  const FixtureFolder fixture = FixtureFolder::ReachableByEveryone();
  const std::string root = fixture.Folder("drive");
  fixture.WrittenFile("drive/locked/secret", 100);
  fixture.WrittenFile("drive/open/file", 4);
  // Listable but not searchable: its items have names and types, but no status.
  fixture.File("drive/unsearchable/f", 50);
  fixture.Folder("drive/unsearchable/d");
  const std::string lockedRoot = fixture.Folder("locked-root");
  fixture.File("locked-root/x", 1);
  // nobody must reach the fixture, but not inside the locked folders.
  for (const std::string& folder : {root, root + "/open"}) chmod(folder.c_str(), 0755);
  chmod((root + "/open/file").c_str(), 0644);
  chmod((root + "/locked").c_str(), 0);
  chmod((root + "/unsearchable").c_str(), 0444);
  chmod(lockedRoot.c_str(), 0);
  const DriveTable table = DriveTable::FromText("", "T=" + root + ";U=" + lockedRoot);
  // What nobody can tell is 0; a folder that could be examined but not listed holds its own blocks.
  const auto size = [&](const char* path) { return " size=" + std::to_string(OnDisk(root + path)); };
  const int64_t bytes = OnDisk(root + "/locked") + OnDisk(root + "/unsearchable") + OnDisk(root + "/open") +
                        OnDisk(root + "/open/file");

  const std::string problems = RunAsNobody([&] {
    std::ostringstream out;
    const auto log = ScanOnce(table, 'T');
    std::map<std::string, std::vector<std::string>> shapes;
    for (const EncodableMap& entry : log->Entries()) shapes[Text(entry, "path")].push_back(Shape(entry));
    const std::pair<std::string, std::vector<std::string>> expected[] = {
        // The failed open's own entry first, then the ordinary one its parent adds.
        {"T:\\locked", {"inaccessible size=0 keys=short", "accessible" + size("/locked") + " keys=folder time=set"}},
        {"T:\\unsearchable", {"accessible" + size("/unsearchable") + " keys=folder time=set"}},
        {"T:\\unsearchable\\f", {"accessible size=0 keys=file time=0"}},
        {"T:\\unsearchable\\d", {"inaccessible size=0 keys=short", "accessible size=0 keys=folder time=0"}},
        {"T:\\open\\file", {"accessible" + size("/open/file") + " keys=file time=set"}},
    };
    for (const auto& [path, shape] : expected) {
      if (shapes[path] != shape) {
        out << path << ":";
        for (const std::string& s : shapes[path]) out << " [" << s << "]";
        out << "\n";
      }
    }
    for (const EncodableValue& event : log->Events()) {
      if (!AllIntegersAre64Bit(event)) out << "an integer that is not 64-bit\n";
    }
    // Each folder counts once, however many entries it has.
    if (Number(log->Last(), "totalFolders") != 4) out << "folders counted " << Number(log->Last(), "totalFolders") << "\n";
    if (Number(log->Last(), "totalFiles") != 2) out << "files counted " << Number(log->Last(), "totalFiles") << "\n";
    if (Number(log->Last(), "totalBytes") != bytes) out << "bytes " << Number(log->Last(), "totalBytes") << "\n";

    // A root that cannot be opened.
    const auto rootLog = ScanOnce(table, 'U');
    const auto entries = rootLog->Entries();
    if (rootLog->Types() != std::vector<std::string>{"started", "batch", "completed"} || entries.size() != 1 ||
        Text(entries[0], "path") != "U:\\" || Flag(entries[0], "isAccessible") ||
        Number(rootLog->Last(), "totalFolders") != 0) {
      out << "unreadable root shape wrong\n";
    }
    return out.str();
  });
  EXPECT_EQ(problems, "");
}

TEST(ScanWorker, AStopEndsTheRunWithTheOpenFoldersAndCancelled) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  for (int i = 0; i < 3000; ++i) fixture.WrittenFile("drive/a/b/f" + std::to_string(i), 1);

  EventLog log;
  ScanWorker* self = nullptr;
  ScanWorker worker(
      [&](const EncodableValue& event) {
        log.Add(event);
        if (Type(event) == "batch") self->RequestStop();
      },
      DriveTable::FromText("", "T=" + root));
  self = &worker;
  worker.Start('T');
  ASSERT_TRUE(log.WaitForRuns(1));

  ASSERT_EQ(log.Types(), (std::vector<std::string>{"started", "batch", "batch", "cancelled"}));
  const std::vector<EncodableValue> events = log.Events();
  const EncodableList& last = *AsMap(events[2]).Find("entries")->As<EncodableList>();
  // The folders that were open when the stop was seen, with what they had summed so far: the
  // files of the first batch, and their own blocks.
  int64_t sent = 0;
  for (const EncodableValue& entry : *AsMap(events[1]).Find("entries")->As<EncodableList>()) {
    sent += Number(AsMap(entry), "sizeBytes");
  }
  EXPECT_GT(sent, 0);
  ASSERT_EQ(last.size(), 2u);
  EXPECT_EQ(Text(AsMap(last[0]), "path"), "T:\\a\\b");
  EXPECT_EQ(Number(AsMap(last[0]), "sizeBytes"), sent + OnDisk(root + "/a/b"));
  EXPECT_EQ(Text(AsMap(last[1]), "path"), "T:\\a");
  EXPECT_EQ(Number(AsMap(last[1]), "sizeBytes"), sent + OnDisk(root + "/a/b") + OnDisk(root + "/a"));
}

TEST(ScanWorker, ARestartEndsTheOldRunBeforeTheNewOneStarts) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  for (const char* folder : {"a", "b"}) {
    for (int i = 0; i < 2500; ++i) fixture.File("drive/" + std::string(folder) + "/f" + std::to_string(i), 1);
  }

  // The first run is held at its second folder's listing once it has sent a batch, so that
  // the restart overtakes it mid-stream however slowly the test itself runs.
  // Shared with the overtaken run, which nobody waits for.
  struct Progress {
    std::atomic<int> runs{0};
    std::atomic<bool> firstRunSentABatch{false};
  };
  auto progress = std::make_shared<Progress>();
  auto gate = std::make_shared<ReleaseGate>();
  ScanWorker::Options options{.threads = 0, .rootBound = std::chrono::minutes(1)};
  options.readEntries = [progress, gate](int fd, char* buffer, size_t size) -> long {
    if (progress->runs == 1 && progress->firstRunSentABatch) gate->Pass();
    return syscall(SYS_getdents64, fd, buffer, size);
  };
  DriveTable table = DriveTable::FromText("", "T=" + root);
  EventLog log;
  ScanWorker worker(
      [&](const EncodableValue& event) {
        if (Type(event) == "started") ++progress->runs;
        if (progress->runs == 1 && Type(event) == "batch") progress->firstRunSentABatch = true;
        log.Add(event);
      },
      [table](char letter) mutable {
        const std::optional<platform::Drive> drive = table.ForLetter(letter);
        return drive ? platform::OpenDriveRoot(*drive) : platform::FileDescriptor();
      },
      options);
  worker.Start('T');
  EXPECT_TRUE(gate->WaitForArrivals(1));
  worker.Start('T');
  gate->Open();
  ASSERT_TRUE(log.WaitForRuns(2));

  const std::vector<std::string> types = log.Types();
  const auto second = std::find(types.begin() + 1, types.end(), "started");
  ASSERT_NE(second, types.end());
  EXPECT_EQ(*(second - 1), "cancelled");  // the old run's closing event comes first
  EXPECT_GE(std::count(types.begin(), second, "batch"), 1);
  // 5,000 files and the two folders' own entries, 1,000 entries a batch.
  EXPECT_EQ(std::count(second, types.end(), "batch"), 6);
  EXPECT_EQ(types.back(), "completed");
  // The new run counts from zero.
  const EncodableMap firstNewBatch = AsMap(log.Events()[second - types.begin() + 1]);
  EXPECT_EQ(Number(firstNewBatch, "filesScanned"), 1000);
  EXPECT_EQ(Number(log.Last(), "totalFiles"), 5000);
}

// Checks that a run's events come in the one order a listener can follow: every run opens
// with "started" and ends with one closing event before the next run's "started".
std::string StreamOrderProblems(const std::vector<std::string>& types) {
  bool open = false;
  for (size_t i = 0; i < types.size(); ++i) {
    const std::string& type = types[i];
    const bool expected = type == "started" ? !open : open;
    if (!expected) return type + " out of order at event " + std::to_string(i);
    if (type == "started") open = true;
    if (IsClosing(type)) open = false;
  }
  return open ? "the last run never ended" : "";
}

TEST(ScanWorker, QuickRestartsKeepTheOldRunsCloseBeforeTheNewStart) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  for (int i = 0; i < 1500; ++i) fixture.File("drive/f" + std::to_string(i), 1);
  EventLog log;
  ScanWorker worker([&](const EncodableValue& event) { log.Add(event); }, DriveTable::FromText("", "T=" + root));
  constexpr int kRounds = 12;
  for (int round = 0; round < kRounds; ++round) {
    // Cancel and re-scan, or a second "startScan", at once after the first.
    worker.Start('T');
    if (round % 2 == 0) worker.RequestStop();
    worker.Start('T');
    ASSERT_TRUE(log.WaitForRuns(2 * (round + 1)));
    const std::vector<std::string> types = log.Types();
    ASSERT_EQ(StreamOrderProblems(types), "") << "round " << round;
    // The run that was overtaken is cancelled; the last one completes with everything.
    EXPECT_EQ(types.back(), "completed");
    EXPECT_EQ(Number(log.Last(), "totalFiles"), 1500);
  }
}

TEST(ScanWorker, ReScanningAndDestructionNeverWaitForADriveThatStoppedAnswering) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  fixture.File("drive/a/f", 1);
  // Every listing below the root hangs, as on a network share whose server died mid-scan.
  auto gate = std::make_shared<ReleaseGate>();
  auto rootFolder = std::make_shared<std::string>(root);
  ScanWorker::Options options{.threads = 0, .rootBound = std::chrono::milliseconds(5000)};
  options.readEntries = [gate, rootFolder](int fd, char* buffer, size_t size) -> long {
    std::error_code error;
    if (std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error) != *rootFolder) gate->Pass();
    return syscall(SYS_getdents64, fd, buffer, size);
  };
  DriveTable table = DriveTable::FromText("", "T=" + root);
  EventLog log;
  auto worker = std::make_unique<ScanWorker>(
      [&](const EncodableValue& event) { log.Add(event); },
      [table](char letter) mutable {
        const std::optional<platform::Drive> drive = table.ForLetter(letter);
        return drive ? platform::OpenDriveRoot(*drive) : platform::FileDescriptor();
      },
      options);
  // Run on another thread so that a call that blocks fails the test instead of hanging it.
  const auto returnsPromptly = [](const std::function<void()>& call) {
    return std::async(std::launch::async, call).wait_for(std::chrono::minutes(1)) == std::future_status::ready;
  };

  worker->Start('T');
  ASSERT_TRUE(gate->WaitForArrivals(1));
  ASSERT_TRUE(returnsPromptly([&] { worker->Start('T'); }));
  ASSERT_TRUE(gate->WaitForArrivals(2));
  ASSERT_TRUE(returnsPromptly([&] { worker.reset(); }));
  EXPECT_EQ(log.Types(), (std::vector<std::string>{"started", "cancelled", "started", "cancelled"}));

  // The stuck runs finish on their own once the drive answers, and send nothing more.
  gate->Open();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(log.Types().size(), 4u);
}

TEST(ScanWorker, AFailureOnTheScanThreadEndsTheRunWithAnErrorEvent) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  for (int i = 0; i < 1500; ++i) fixture.File("drive/f" + std::to_string(i), 1);
  // The events a sink throws on (the first time each), and what it is given of the run.
  const struct {
    std::set<std::string> refused;
    std::vector<std::string> types;
  } cases[] = {
      {{"batch"}, {"started", "batch", "error"}},
      {{"completed"}, {"started", "batch", "batch", "completed", "error"}},
      // Nothing more to say then, but the run is over: the next starts without closing it.
      {{"completed", "error"}, {"started", "batch", "batch", "completed", "error"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(*c.refused.begin() + std::to_string(c.refused.size()));
    EventLog log;
    std::mutex mutex;
    std::set<std::string> refused = c.refused;
    ScanWorker worker(
        [&](const EncodableValue& event) {
          log.Add(event);
          std::lock_guard lock(mutex);
          if (refused.erase(Type(event)) != 0) throw std::runtime_error("sink broke");
        },
        DriveTable::FromText("", "T=" + root));
    const size_t closings = std::count_if(c.types.begin(), c.types.end(),
                                          [](const std::string& type) { return type == "completed" || type == "error"; });
    worker.Start('T');
    ASSERT_TRUE(log.WaitForRuns(closings));
    EXPECT_EQ(log.Types(), c.types);
    EXPECT_EQ(Keys(log.Last()), (std::set<std::string>{"type", "message"}));
    EXPECT_FALSE(Text(log.Last(), "message").empty());

    // The worker is still usable.
    const size_t before = log.Types().size();
    worker.Start('T');
    ASSERT_TRUE(log.WaitForRuns(closings + 1));
    const std::vector<std::string> types = log.Types();
    EXPECT_EQ(types.at(before), "started");
    EXPECT_EQ(types.back(), "completed");
  }
}

// At start the plugin makes its scan worker, and with it the drive table, on the main thread: a
// substituted folder whose look never returns is not looked at then, and a scan of it ends
// with the drive unreadable instead of waiting on it.
TEST(ScanWorker, AStuckSubstitutedFolderHoldsNeitherTheStartNorAScan) {
  FixtureFolder fixture;
  const std::string share = fixture.Folder("share");
  auto gate = std::make_shared<ReleaseGate>();
  auto looks = std::make_shared<std::atomic<int>>(0);
  const platform::FolderChecks checks{.lookUp = [share, gate, looks](const std::string& folder) {
                                        ++*looks;
                                        if (folder == share) gate->Pass();
                                        return platform::LookUpFolder(folder);
                                      },
                                      .bound = std::chrono::milliseconds(300)};
  EventLog log;
  {
    ScanWorker worker([&](const EncodableValue& event) { log.Add(event); },
                      DriveTable::FromMountInfoSource(platform::ReadProcMountInfo, "S=" + share, checks));
    EXPECT_EQ(*looks, 0);
    worker.Start('S');
    ASSERT_TRUE(log.WaitForRuns(1));
  }
  EXPECT_EQ(log.Types(), (std::vector<std::string>{"started", "batch", "completed"}));
  ASSERT_EQ(log.Entries().size(), 1u);
  EXPECT_FALSE(Flag(log.Entries().front(), "isAccessible"));
  EXPECT_EQ(gate->arrivals(), 1);
  gate->Open();
}

TEST(ScanWorker, MountPointsInsideTheDriveAreNotEntered) {
  FixtureFolder fixture;
  const std::string root = fixture.Folder("drive");
  fixture.WrittenFile("drive/own", 1);
  fixture.WrittenFile("drive/sibling/file", 10);
  fixture.Folder("drive/bound");
  fixture.Folder("drive/tmp");
  const DriveTable table = DriveTable::FromText("", "T=" + root);
  // Neither mount point, nor anything on the other side, counts.
  const int64_t bytes = OnDisk(root + "/own") + OnDisk(root + "/sibling") + OnDisk(root + "/sibling/file");

  // Mounts are made in a private mount namespace of a child, so nothing leaks to the machine.
  const std::string result = RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount((root + "/sibling").c_str(), (root + "/bound").c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        mount("tmpfs", (root + "/tmp").c_str(), "tmpfs", 0, "size=1m") != 0) {
      return std::string("skip");
    }
    close(open((root + "/tmp/inside").c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644));
    const auto log = ScanOnce(table);
    std::string paths;
    for (const EncodableMap& entry : log->Entries()) paths += Text(entry, "path") + ";";
    return paths + "bytes=" + std::to_string(Number(log->Last(), "totalBytes"));
  });
  if (result == "skip") GTEST_SKIP() << "cannot make a private mount namespace here";

  std::set<std::string> paths;
  std::stringstream parts(result);
  for (std::string part; std::getline(parts, part, ';');) paths.insert(part);
  EXPECT_EQ(paths,
            (std::set<std::string>{"T:\\own", "T:\\sibling\\file", "T:\\sibling", "bytes=" + std::to_string(bytes)}));
}

}  // namespace
}  // namespace volmera_host
