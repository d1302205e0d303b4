#include <algorithm>
#include <filesystem>
#include <map>
#include <ostream>

#include <gtest/gtest.h>

#include "app/core/state/scheduler.h"
#include "app/features/storage/scan_provider.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

EncodableValue file(const std::string& path, int64_t size, const std::string& ext = "") {
  const std::string name = path.substr(path.rfind('\\') + 1);
  EncodableMap entry{{"path", path},           {"name", name},          {"sizeBytes", size},
                     {"isDirectory", false},   {"modifiedTime", int64_t{1700000000}},
                     {"isAccessible", true}};
  if (!ext.empty()) entry.Set("extension", ext);
  return entry;
}

EncodableValue folder(const std::string& path, int64_t size) {
  const std::string name = path.substr(path.rfind('\\') + 1);
  return EncodableMap{{"path", path},       {"name", name},
                      {"sizeBytes", size},  {"isDirectory", true},
                      {"modifiedTime", int64_t{1700000000}}, {"isAccessible", true}};
}

EncodableValue unreadable(const std::string& path) {
  return EncodableMap{{"path", path}, {"name", path.substr(path.rfind('\\') + 1)}, {"sizeBytes", int64_t{0}},
                      {"isDirectory", true}, {"isAccessible", false}};
}

EncodableValue batch(EncodableList entries, int64_t files, int64_t folders, std::optional<int64_t> bytes) {
  EncodableMap event{{"type", "batch"}, {"entries", std::move(entries)}, {"filesScanned", files},
                     {"foldersScanned", folders}};
  if (bytes) event.Set("totalBytes", *bytes);
  return event;
}

EncodableValue started() { return EncodableMap{{"type", "started"}, {"root", "C:\\"}}; }

EncodableValue completed(int64_t files, int64_t folders, int64_t bytes, int64_t ms = 1234) {
  return EncodableMap{{"type", "completed"}, {"totalFiles", files}, {"totalFolders", folders},
                      {"totalBytes", bytes}, {"durationMs", ms}};
}

// A drive of files, by their paths below C:\ and sizes, streamed as the scanner streams it:
// post-order, each folder's entry after its contents with their sum, in batches that carry
// the running counts.
struct Drive {
  std::map<std::string, int64_t> files;

  struct Folder {
    std::map<std::string, Folder> folders;
    std::map<std::string, int64_t> files;
  };
  Folder tree() const {
    Folder root;
    for (const auto& [path, size] : files) {
      Folder* at = &root;
      std::string rest = path;
      for (size_t cut; (cut = rest.find('\\')) != std::string::npos; rest = rest.substr(cut + 1)) {
        at = &at->folders[rest.substr(0, cut)];
      }
      at->files[rest] = size;
    }
    return root;
  }
  // The entries in the stream's order; answers the folder's size.
  static int64_t stream(const Folder& folder, const std::string& path, std::vector<EncodableValue>& out) {
    int64_t total = 0;
    for (const auto& [name, child] : folder.folders) {
      const std::string childPath = path + "\\" + name;
      const int64_t size = stream(child, childPath, out);
      out.push_back(volmera::folder(childPath, size));
      total += size;
    }
    for (const auto& [name, size] : folder.files) {
      out.push_back(file(path + "\\" + name, size));
      total += size;
    }
    return total;
  }
  std::vector<EncodableValue> entries() const {
    std::vector<EncodableValue> out;
    stream(tree(), "C:", out);
    return out;
  }
  // Without `path` and, for a folder, everything beneath it.
  Drive without(const std::string& path) const {
    Drive left;
    for (const auto& [p, size] : files) {
      if (p != path && !p.starts_with(path + "\\")) left.files[p] = size;
    }
    return left;
  }
};

// The first `count` entries of `drive`'s scan in batches of three, then its "completed" when
// `complete`.
void sendScan(testing::FakeEventChannel& events, const Drive& drive, size_t count, bool complete) {
  const std::vector<EncodableValue> entries = drive.entries();
  count = std::min(count, entries.size());
  int64_t files = 0, folders = 0, bytes = 0;
  for (size_t at = 0; at < count;) {
    EncodableList batch;
    for (; at < count && batch.size() < 3; ++at) {
      const EncodableMap& entry = std::get<EncodableMap>(entries[at]);
      if (std::get<bool>(*entry.Find("isDirectory"))) {
        ++folders;
      } else {
        ++files;
        bytes += std::get<int64_t>(*entry.Find("sizeBytes"));
      }
      batch.push_back(entries[at]);
    }
    events.send(volmera::batch(std::move(batch), files, folders, bytes));
  }
  if (complete) events.send(completed(files, folders, bytes));
}

// Everything a screen can read of a scan: each folder's items (path, size, kind) reached from
// the root, the totals, and the largest files.
struct Seen {
  std::map<std::string, std::vector<std::string>> folders{};
  int64_t files = 0, folderCount = 0, bytes = 0;
  std::vector<std::string> largest{};
  bool operator==(const Seen&) const = default;
};

void PrintTo(const Seen& seen, std::ostream* os) {
  *os << seen.files << " files, " << seen.folderCount << " folders, " << seen.bytes << " bytes;";
  for (const auto& [folder, items] : seen.folders) {
    *os << " " << folder << ":";
    for (const std::string& item : items) *os << " " << item;
  }
}

Seen seenOf(const ScanNotifier& notifier) {
  Seen seen{.files = notifier.state().totalFiles, .folderCount = notifier.state().totalFolders,
            .bytes = notifier.state().totalBytes};
  for (const FileNode& f : notifier.state().largestFiles) seen.largest.push_back(f.path.toStdString());
  std::vector<std::string> pending{"C:\\"};
  while (!pending.empty()) {
    const std::string folder = pending.back();
    pending.pop_back();
    std::vector<std::string>& items = seen.folders[folder];
    for (const FileNode& n : notifier.getChildrenForPath(QString::fromStdString(folder))) {
      items.push_back(n.path.toStdString() + " " + std::to_string(n.sizeBytes) + (n.isDirectory ? " d" : ""));
      if (n.isDirectory) pending.push_back(n.path.toStdString());
    }
  }
  return seen;
}

std::vector<std::string> pathsOf(const std::vector<FileNode>& nodes) {
  std::vector<std::string> paths;
  for (const FileNode& n : nodes) paths.push_back(n.path.toStdString());
  return paths;
}

class ScanNotifierTest : public ::testing::Test {
 protected:
  ScanNotifierTest()
      : storeFile_(std::filesystem::path(VOLMERA_TEST_SCRATCH) /
                   (std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json")),
        services_((std::filesystem::remove(storeFile_), storeFile_)),
        notifier_(std::make_shared<ScanNotifier>(services_.bridge, services_.activity, services_.events)) {
    previous_ = setScheduler(&scheduler_);
  }
  ~ScanNotifierTest() override {
    notifier_->dispose();
    notifier_.reset();
    setScheduler(previous_);
  }

  void start(const char* letter = "C") {
    notifier_->startScan(letter);
    scheduler_.runPending();
    events().send(started());
  }

  // A scan of C that completed with a small tree and totals of 100 files, 1 GB.
  void completeSmallDrive() {
    start();
    events().send(batch({file("C:\\Temp\\big.iso", 10 << 20, "iso"), file("C:\\Temp\\b.txt", 5, "txt"),
                         folder("C:\\Temp", (10 << 20) + 5), file("C:\\Temp2\\c.bin", 7, "bin"),
                         folder("C:\\Temp2", 7), file("C:\\root.dat", 3, "dat")},
                        4, 2, (10 << 20) + 15));
    events().send(completed(100, 2, int64_t{1} << 30));
    scheduler_.runPending();
  }

  void recycleAnswers(std::function<engine::MethodReply()> answer) {
    (*services_.handlers)["recyclePaths"] = [answer](const EncodableValue&) { return answer(); };
  }

  bool deleteNow(const FileNode& node) {
    auto result = notifier_->deleteItem(node);
    scheduler_.runPending();
    EXPECT_TRUE(result.isReady());
    return result.value();
  }

  FileNode childNamed(const std::vector<FileNode>& nodes, const QString& name) {
    for (const FileNode& n : nodes) {
      if (n.name == name) return n;
    }
    ADD_FAILURE() << "no child " << name.toStdString();
    return {};
  }

  testing::FakeEventChannel& events() { return *services_.events; }
  const ScanState& state() const { return notifier_->state(); }

  ManualScheduler scheduler_;
  Scheduler* previous_ = nullptr;
  std::filesystem::path storeFile_;
  testing::ScanServices services_;
  std::shared_ptr<ScanNotifier> notifier_;
};

TEST_F(ScanNotifierTest, MergesAPostOrderStreamIntoFolders) {
  start();
  events().send(batch(
      {
          file("C:\\Windows\\System32\\x.dll", 100, "dll"),
          folder("C:\\Windows\\System32", 100),
          unreadable("C:\\Windows\\Locked"),  // then its parent's ordinary entry
          EncodableMap{{"path", "C:\\Windows\\Locked"}, {"name", "Locked"}, {"sizeBytes", int64_t{0}},
                       {"isDirectory", true}, {"isAccessible", true}, {"modifiedTime", int64_t{5}}},
          folder("C:\\Windows", 100),
          file("C:\\Users\\Bob\\a.mkv", 500, "mkv"),
          file("C:\\Users\\Bob\\A.mkv", 300, "mkv"),  // differs only in case: a file of its own
          folder("C:\\Users\\Bob", 800),
          folder("C:\\Users\\Bob", 900),  // the later entry for a path wins
          folder("C:\\Users", 900),
          file("C:\\empty.txt", 0, "txt"),
          EncodableValue(int64_t{7}),              // not a map: skipped
          EncodableMap{{"name", "no path"}},       // no path: skipped
      },
      3, 5, 900));
  EXPECT_TRUE(state().children.empty()) << "nothing is published before the first refresh";

  scheduler_.advance(250ms);
  EXPECT_EQ(state().phase, ScanPhase::scanning);
  EXPECT_EQ(pathsOf(state().children), (std::vector<std::string>{"C:\\Users", "C:\\Windows"}));
  EXPECT_EQ(state().children[0].sizeBytes, 900);
  EXPECT_EQ(pathsOf(state().largestFiles),
            (std::vector<std::string>{"C:\\Users\\Bob\\a.mkv", "C:\\Users\\Bob\\A.mkv", "C:\\Windows\\System32\\x.dll"}));
  EXPECT_EQ(state().totalFiles, 3);
  EXPECT_EQ(state().totalFolders, 5);
  EXPECT_EQ(state().totalBytes, 900);

  // Folder lookups take any form of the drive letter and a trailing separator.
  for (const char* path : {"C:\\Windows", "c:\\Windows\\", "C:\\Windows\\"}) {
    EXPECT_EQ(pathsOf(notifier_->getChildrenForPath(path)), (std::vector<std::string>{"C:\\Windows\\System32"}))
        << path;
  }
  EXPECT_TRUE(notifier_->getChildrenForPath("C:\\WINDOWS").empty()) << "names are case-sensitive";
  EXPECT_EQ(notifier_->getChildrenForPath("C:\\Users\\Bob").size(), 2u);
  const FileNode dll = notifier_->getChildrenForPath("C:\\Windows\\System32").at(0);
  EXPECT_EQ(dll.name, "x.dll");
  EXPECT_EQ(dll.extension, "dll");
  EXPECT_FALSE(dll.isDirectory);
  ASSERT_TRUE(dll.modifiedTime.has_value());
  EXPECT_EQ(dll.modifiedTime->toSecsSinceEpoch(), 1700000000);
}

TEST_F(ScanNotifierTest, CountsAreTakenFromBatchesAndBytesOnlyWhenPositive) {
  start();
  events().send(batch({file("C:\\a", 10)}, 1, 1, 10));
  events().send(batch({}, 2, 3, std::nullopt));
  scheduler_.advance(250ms);
  EXPECT_EQ(state().totalFiles, 2);
  EXPECT_EQ(state().totalFolders, 3);
  EXPECT_EQ(state().totalBytes, 10);
  events().send(batch({}, 4, 3, 0));
  scheduler_.advance(250ms);
  EXPECT_EQ(state().totalFiles, 4);
  EXPECT_EQ(state().totalBytes, 10);
  // A batch without an entry list changes nothing at all.
  events().send(EncodableMap{{"type", "batch"}, {"filesScanned", int64_t{99}}});
  scheduler_.advance(250ms);
  EXPECT_EQ(state().totalFiles, 4);
}

// A burst as the event loop hands it over at the end of a big scan: the deliveries only queue
// the entries, and each turn of the loop after them merges one bounded slice; the scan
// completes once the last slice is in.
TEST_F(ScanNotifierTest, ABurstOfBatchesIsMergedInBoundedSlicesBeforeTheScanCompletes) {
  start();
  constexpr int kBatches = 12;
  for (int b = 0; b < kBatches; ++b) {
    EncodableList entries;
    for (int i = 0; i < 1000; ++i) entries.push_back(file("C:\\f" + std::to_string(b * 1000 + i), 1 + i, "bin"));
    events().send(batch(std::move(entries), (b + 1) * 1000, 1, std::nullopt));
  }
  events().send(completed(kBatches * 1000, 1, 0));
  const auto merged = [&] { return notifier_->folderItems(std::nullopt, 1).count; };
  EXPECT_EQ(merged(), 0) << "a delivery merges nothing itself";

  int slices = 0;
  int64_t before = 0;
  while (scheduler_.runNext()) {
    ++slices;
    const int64_t now = merged();
    EXPECT_LE(now - before, static_cast<int64_t>(ScanFeed::kSliceEntries));
    if (now < kBatches * 1000) {
      EXPECT_EQ(state().phase, ScanPhase::scanning) << "completed before its entries";
    }
    before = now;
  }
  EXPECT_EQ(merged(), kBatches * 1000);
  EXPECT_GE(slices, static_cast<int>(kBatches * 1000 / ScanFeed::kSliceEntries));
  EXPECT_EQ(state().phase, ScanPhase::completed);
  EXPECT_EQ(state().totalFiles, kBatches * 1000);
  EXPECT_EQ(state().largestFiles.front().sizeBytes, 1000);
}

// What the app has received and not yet decoded is counted as held by it, so the scanner waits
// for room while the tree falls behind, as it does for events still on their way; each event
// leaves the count as it is taken.
TEST_F(ScanNotifierTest, EventsNotYetTakenCountAsHeldUntilTaken) {
  start();
  size_t sent = engine::EncodeValue(started()).size();
  for (int b = 0; b < 3; ++b) {
    EncodableList entries;
    for (int i = 0; i < 10; ++i) entries.push_back(file("C:\\f" + std::to_string(b * 10 + i), 1, "bin"));
    const EncodableValue event = batch(std::move(entries), b * 10 + 10, 1, std::nullopt);
    sent += engine::EncodeValue(event).size();
    events().send(event);
  }
  EXPECT_EQ(events().heldBytes(), sent) << "the started event and three batches";
  ASSERT_TRUE(scheduler_.runNext());
  EXPECT_EQ(events().heldBytes(), sent - engine::EncodeValue(started()).size());
  scheduler_.runPending();
  EXPECT_EQ(events().heldBytes(), 0u);
  EXPECT_EQ(notifier_->folderItems(std::nullopt, 1).count, 30);
}

// A drive whose folder vanished, or whose root cannot be opened, sends its root as an entry
// that cannot be opened and then "completed" with nothing found: that is a failed scan. A
// folder below the root that cannot be opened is an ordinary part of a completed scan.
TEST_F(ScanNotifierTest, UnreadableRootEndsInTheErrorStateUnrecorded) {
  const struct {
    const char* path;
    ScanPhase phase;
  } cases[] = {{"C:\\", ScanPhase::error}, {"c:\\", ScanPhase::error}, {"C:\\Locked", ScanPhase::completed}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    start();
    events().send(batch({EncodableMap{{"path", c.path}, {"name", ""}, {"sizeBytes", int64_t{0}},
                                      {"isDirectory", true}, {"isAccessible", false}}},
                        0, 0, 0));
    events().send(completed(0, 0, 0, 12));
    scheduler_.runPending();
    EXPECT_EQ(state().phase, c.phase);
    EXPECT_TRUE(state().children.empty());
    EXPECT_FALSE(events().listening()) << "the subscription ends with the scan";
    EXPECT_EQ(scheduler_.activeTimers(), 0);
    if (c.phase == ScanPhase::error) {
      EXPECT_EQ(state().errorMessage, "Could not open drive C: (its folder is missing or cannot be read)");
    }
  }
  // Only the scan that reached its root is recorded.
  const auto records = services_.activity.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "Drive C: Scan Completed");
}

TEST_F(ScanNotifierTest, LargestFilesAreTrimmedToTheThousandLargestPerBatch) {
  start();
  // The 600 largest files live in C:\top, the others in C:\rest.
  EncodableList entries;
  for (int64_t size = 1; size <= 2001; ++size) {
    entries.push_back(file((size > 1401 ? "C:\\top\\f" : "C:\\rest\\f") + std::to_string(size), size));
  }
  entries.push_back(folder("C:\\top", 1));
  events().send(batch(std::move(entries), 2001, 2, 2001 * 1001));
  scheduler_.advance(250ms);
  ASSERT_EQ(state().largestFiles.size(), 200u);
  EXPECT_EQ(state().largestFiles.front().sizeBytes, 2001);
  EXPECT_EQ(state().largestFiles.back().sizeBytes, 1802);

  events().send(completed(2001, 2, 2001 * 1001));
  scheduler_.runPending();
  ASSERT_EQ(state().largestFiles.size(), 500u);
  EXPECT_EQ(state().largestFiles.back().sizeBytes, 1502);

  // Without C:\top only the 400 files of the 1000 kept by the trim remain: the ones it dropped
  // (1 to 1001) do not come back.
  recycleAnswers([] { return testing::successReply(EncodableMap{{"successCount", int64_t{1}}}); });
  ASSERT_TRUE(deleteNow(childNamed(state().children, "top")));
  ASSERT_EQ(state().largestFiles.size(), 400u);
  EXPECT_EQ(state().largestFiles.front().sizeBytes, 1401);
  EXPECT_EQ(state().largestFiles.back().sizeBytes, 1002);
}

// However many items the root holds, the state carries its largest ones, largest first, while
// scanning and once complete; the rest come from folderItems, as far as a view asks.
TEST_F(ScanNotifierTest, TheStateCarriesTheRootsLargestChildrenAndFolderItemsTheRest) {
  start();
  EncodableList entries;
  for (int64_t size = 0; size <= 300; ++size) entries.push_back(file("C:\\f" + std::to_string(size), size));
  events().send(batch(std::move(entries), 301, 0, 300 * 301 / 2));
  scheduler_.advance(250ms);
  ASSERT_EQ(state().children.size(), ScanNotifier::kRootChildrenShown);
  EXPECT_EQ(state().children.front().sizeBytes, 300);

  events().send(completed(301, 0, 300 * 301 / 2));
  scheduler_.runPending();
  ASSERT_EQ(state().children.size(), ScanNotifier::kRootChildrenShown);
  for (size_t i = 0; i < state().children.size(); ++i) {
    EXPECT_EQ(state().children[i].sizeBytes, static_cast<int64_t>(300 - i));
  }
  const FolderItems all = notifier_->folderItems(std::nullopt, 1000);
  EXPECT_EQ(all.count, 300);
  ASSERT_EQ(all.largest.size(), 300u);
  EXPECT_EQ(all.largest.back().sizeBytes, 1);
}

TEST_F(ScanNotifierTest, DeletingAFileLowersTotalsAndRecordsIt) {
  completeSmallDrive();
  recycleAnswers([] { return testing::successReply(EncodableMap{{"successCount", int64_t{1}}}); });
  const FileNode iso = notifier_->getChildrenForPath("C:\\Temp").at(0);
  ASSERT_EQ(iso.name, "big.iso");
  ASSERT_TRUE(deleteNow(iso));

  EXPECT_EQ(state().totalFiles, 99);
  EXPECT_EQ(state().totalFolders, 2);
  EXPECT_EQ(state().totalBytes, (int64_t{1} << 30) - (10 << 20));
  EXPECT_EQ(pathsOf(notifier_->getChildrenForPath("C:\\Temp")), (std::vector<std::string>{"C:\\Temp\\b.txt"}));
  EXPECT_EQ(childNamed(state().children, "Temp").sizeBytes, 5) << "its folder lost its size";
  EXPECT_EQ(state().largestFiles.size(), 3u);
  ASSERT_EQ(services_.callsOf("recyclePaths"), 1);
  EXPECT_EQ(services_.calls->back().arguments, EncodableValue(EncodableMap{{"paths", EncodableList{"C:\\Temp\\big.iso"}}}));

  const auto records = services_.activity.records();
  ASSERT_EQ(records.size(), 2u);  // the scan, then the recycle
  EXPECT_EQ(records[0].category, ActivityCategory::manualRecycle);
  EXPECT_EQ(records[0].title, "Recycled big.iso");
  EXPECT_EQ(records[0].description, "Moved C:\\Temp\\big.iso to Windows Recycle Bin");
  EXPECT_EQ(records[0].bytesAffected, 10 << 20);
  EXPECT_EQ(records[0].driveLetter, QString("C"));
  ASSERT_EQ(records[0].breakdown.size(), 1u);
  EXPECT_EQ(records[0].breakdown[0].categoryName, "File");
}

TEST_F(ScanNotifierTest, DeletingAFolderRemovesEverythingBeneathItOnly) {
  completeSmallDrive();
  recycleAnswers([] { return testing::successReply(EncodableMap{{"successCount", int64_t{1}}}); });
  ASSERT_TRUE(deleteNow(childNamed(state().children, "Temp")));

  EXPECT_EQ(pathsOf(state().children), (std::vector<std::string>{"C:\\Temp2", "C:\\root.dat"}));
  EXPECT_TRUE(notifier_->getChildrenForPath("C:\\Temp").empty());
  EXPECT_EQ(notifier_->getChildrenForPath("C:\\Temp2").size(), 1u);
  EXPECT_EQ(pathsOf(state().largestFiles), (std::vector<std::string>{"C:\\Temp2\\c.bin", "C:\\root.dat"}));
  EXPECT_EQ(state().totalFiles, 98) << "the two files beneath it went with it";
  EXPECT_EQ(state().totalFolders, 1);
  EXPECT_EQ(services_.activity.records()[0].breakdown[0].categoryName, "Folder");
}

struct FailedRecycle {
  const char* name;
  std::function<engine::MethodReply()> answer;
};

void PrintTo(const FailedRecycle& c, std::ostream* os) { *os << c.name; }

class ScanNotifierFailedRecycle : public ScanNotifierTest, public ::testing::WithParamInterface<FailedRecycle> {};

// Whether the channel fails or the Recycle Bin refuses the item, nothing changes.
TEST_P(ScanNotifierFailedRecycle, ChangesNothingAndRecordsNothing) {
  completeSmallDrive();
  recycleAnswers(GetParam().answer);
  const ScanState before = state();
  EXPECT_FALSE(deleteNow(childNamed(state().children, "Temp")));
  EXPECT_EQ(pathsOf(state().children), pathsOf(before.children));
  EXPECT_EQ(pathsOf(state().largestFiles), pathsOf(before.largestFiles));
  EXPECT_EQ(state().totalFiles, before.totalFiles);
  EXPECT_EQ(state().totalBytes, before.totalBytes);
  EXPECT_EQ(notifier_->getChildrenForPath("C:\\Temp").size(), 2u);
  EXPECT_EQ(services_.activity.records().size(), 1u) << "only the scan is recorded";
}

INSTANTIATE_TEST_SUITE_P(
    Storage, ScanNotifierFailedRecycle,
    ::testing::Values(
        FailedRecycle{"ChannelError", [] { return testing::errorReply("RECYCLE_ERROR", "Failed to recycle paths."); }},
        FailedRecycle{"Refused", [] {
                        return testing::successReply(EncodableMap{
                            {"successCount", int64_t{0}}, {"failedCount", int64_t{1}}, {"freedBytes", int64_t{0}}});
                      }},
        FailedRecycle{"EmptyAnswer", [] { return testing::successReply(EncodableValue()); }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanNotifierTest, EventsBeforeTheNewRunStartedAreIgnored) {
  start();
  events().send(batch({file("C:\\old\\a", 5)}, 1, 1, 5));
  notifier_->startScan("C");
  scheduler_.runPending();
  EXPECT_EQ(events().listens, 2);
  // The run being stopped still delivers its last batch and "cancelled" before the new start.
  events().send(batch({file("C:\\stale\\b", 9)}, 7, 7, 9));
  events().send(EncodableMap{{"type", "cancelled"}});
  EXPECT_EQ(state().phase, ScanPhase::scanning);
  EXPECT_TRUE(events().listening());

  events().send(started());
  events().send(batch({file("C:\\new\\c", 3), folder("C:\\new", 3)}, 1, 1, 3));
  events().send(completed(1, 1, 3));
  scheduler_.runPending();
  EXPECT_EQ(state().phase, ScanPhase::completed);
  EXPECT_EQ(pathsOf(state().children), (std::vector<std::string>{"C:\\new"}));
  EXPECT_TRUE(notifier_->getChildrenForPath("C:\\stale").empty());
  EXPECT_TRUE(notifier_->getChildrenForPath("C:\\old").empty()) << "a new scan starts from an empty tree";
}

struct EndingCase {
  const char* name;
  std::function<void(testing::FakeEventChannel&)> end;
  ScanPhase phase;
  std::optional<std::string> message;
};

void PrintTo(const EndingCase& c, std::ostream* os) { *os << c.name; }

class ScanNotifierEnding : public ScanNotifierTest, public ::testing::WithParamInterface<EndingCase> {};

// Every way a run ends stops the refresh and the listening and keeps the last published tree.
TEST_P(ScanNotifierEnding, StopsRefreshAndListening) {
  start();
  events().send(batch({file("C:\\a\\x", 4), folder("C:\\a", 4)}, 1, 1, 4));
  scheduler_.advance(250ms);
  GetParam().end(events());
  scheduler_.runPending();
  EXPECT_EQ(state().phase, GetParam().phase);
  if (GetParam().message) {
    ASSERT_TRUE(state().errorMessage.has_value());
    EXPECT_EQ(state().errorMessage->toStdString(), *GetParam().message);
  }
  EXPECT_EQ(pathsOf(state().children), (std::vector<std::string>{"C:\\a"}));
  EXPECT_EQ(scheduler_.activeTimers(), 0);
  EXPECT_FALSE(events().listening());
}

INSTANTIATE_TEST_SUITE_P(
    Storage, ScanNotifierEnding,
    ::testing::Values(
        EndingCase{"Cancelled", [](auto& e) { e.send(EncodableMap{{"type", "cancelled"}}); }, ScanPhase::cancelled,
                   std::nullopt},
        EndingCase{"ErrorEvent", [](auto& e) { e.send(EncodableMap{{"type", "error"}, {"message", "disk gone"}}); },
                   ScanPhase::error, "disk gone"},
        EndingCase{"ErrorEventWithoutMessage", [](auto& e) { e.send(EncodableMap{{"type", "error"}}); },
                   ScanPhase::error, "Unknown error"},
        EndingCase{"StreamError", [](auto& e) { e.fail("STREAM", "lost"); }, ScanPhase::error,
                   "PlatformException(STREAM, lost)"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanNotifierTest, FailedNativeStartEndsInError) {
  (*services_.handlers)["startScan"] = [](const EncodableValue&) {
    return testing::errorReply("SCAN_ERROR", "Failed to start scan.");
  };
  notifier_->startScan("D");
  scheduler_.runPending();
  EXPECT_EQ(state().phase, ScanPhase::error);
  ASSERT_TRUE(state().errorMessage.has_value());
  EXPECT_TRUE(state().errorMessage->startsWith("AppException: Failed to start scan for D: (caused by: "))
      << state().errorMessage->toStdString();
  EXPECT_EQ(state().driveLetter, QString("D"));
  EXPECT_FALSE(events().listening());
  EXPECT_EQ(scheduler_.activeTimers(), 0);
}

TEST_F(ScanNotifierTest, CancelStopsARunningScanAndKeepsItsTree) {
  start();
  events().send(batch({file("C:\\a\\x", 4), folder("C:\\a", 4)}, 1, 1, 4));
  scheduler_.advance(250ms);
  notifier_->cancelScan();
  scheduler_.runPending();
  EXPECT_EQ(services_.callsOf("cancelScan"), 1);
  EXPECT_EQ(state().phase, ScanPhase::cancelled);
  EXPECT_EQ(pathsOf(state().children), (std::vector<std::string>{"C:\\a"}));
  EXPECT_EQ(notifier_->getChildrenForPath("C:\\a").size(), 1u);
  EXPECT_FALSE(events().listening());
}

// A cancelled scan is shown as of one moment: its totals, its root's items and what a view
// reads of the tree all stand for the same whole batches, however far the merging had come, and
// nothing is merged after it. Batches of 1,500 entries, so that a slice of the intake ends
// inside one.
TEST_F(ScanNotifierTest, ACancelledScanShowsOneMomentAndStaysAsItIs) {
  constexpr int64_t kPerBatch = 1500;
  const struct {
    const char* name;
    bool byTheUser;  // else by the native side's "cancelled"
  } cases[] = {{"cancelled by the user mid-merge", true}, {"cancelled by the scanner", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    start();
    events().send(batch({file("C:\\a\\x", 4), folder("C:\\a", 4)}, 1, 1, 4));
    scheduler_.advance(250ms);
    for (int64_t b = 1; b <= 4; ++b) {
      const std::string dir = "C:\\d" + std::to_string(b);
      EncodableList entries;
      for (int64_t i = 0; i + 1 < kPerBatch; ++i) entries.push_back(file(dir + "\\f" + std::to_string(i), 1));
      entries.push_back(folder(dir, kPerBatch - 1));
      events().send(batch(std::move(entries), 1 + b * (kPerBatch - 1), 1 + b, 4 + b * (kPerBatch - 1)));
    }
    if (c.byTheUser) {
      ASSERT_TRUE(scheduler_.runNext()) << "one slice of the intake";
      notifier_->cancelScan();
    } else {
      events().send(EncodableMap{{"type", "cancelled"}});
    }
    scheduler_.runPending();
    ASSERT_EQ(state().phase, ScanPhase::cancelled);

    // The folders d1 to dk came in whole, and the totals are those of batch k.
    const int64_t k = state().totalFolders - 1;
    EXPECT_GE(k, 1);
    // By the user, the batch a slice ended in is finished and the rest dropped; the scanner's end
    // comes after every batch it sent.
    EXPECT_EQ(k <= 3, c.byTheUser) << "folders d1 to d" << k;
    EXPECT_EQ(state().totalFiles, 1 + k * (kPerBatch - 1));
    EXPECT_EQ(state().totalBytes, 4 + k * (kPerBatch - 1));
    ASSERT_EQ(state().children.size(), static_cast<size_t>(k + 1));
    int64_t rootBytes = 0;
    for (const FileNode& child : state().children) rootBytes += child.sizeBytes;
    EXPECT_EQ(rootBytes, state().totalBytes);
    const auto treeSeen = [&] { return notifier_->folderItems(std::nullopt, 100); };
    EXPECT_EQ(pathsOf(treeSeen().largest), pathsOf(state().children));
    EXPECT_EQ(state().largestFiles.size(), ScanNotifier::kFinalLargestFiles) << "as at any end of a scan";

    scheduler_.advance(1s);
    scheduler_.runPending();
    EXPECT_EQ(treeSeen().count, k + 1) << "nothing merged after the cancel";
    EXPECT_EQ(state().totalBytes, 4 + k * (kPerBatch - 1));
    EXPECT_EQ(scheduler_.activeTimers(), 0);
  }
}

TEST_F(ScanNotifierTest, CancelAfterCompletionKeepsThePhase) {
  completeSmallDrive();
  notifier_->cancelScan();
  scheduler_.runPending();
  EXPECT_EQ(state().phase, ScanPhase::completed);
  EXPECT_EQ(services_.callsOf("cancelScan"), 0);
}

// The scanner's running counts and its closing figures still count an item removed during the
// scan; the figures shown never do. A folder whose own entry comes after the removal loses the
// item's size too.
TEST_F(ScanNotifierTest, DeletingMidScanStaysOffEveryLaterFigure) {
  start();
  events().send(batch({file("C:\\a\\x", 4), file("C:\\a\\y", 6), folder("C:\\a", 10), file("C:\\b\\z", 30)}, 3, 2, 40));
  scheduler_.advance(250ms);
  recycleAnswers([] { return testing::successReply(EncodableMap{{"successCount", int64_t{1}}}); });
  ASSERT_TRUE(deleteNow(notifier_->getChildrenForPath("C:\\a").at(0)));  // y, 6 bytes
  EXPECT_EQ(state().totalFiles, 2);
  ASSERT_TRUE(deleteNow(state().largestFiles.at(0)));  // z, in the folder still open
  EXPECT_EQ(state().totalFiles, 1);
  EXPECT_EQ(state().totalBytes, 4);
  events().send(batch({file("C:\\b\\w", 2), folder("C:\\b", 32)}, 4, 2, 42));
  scheduler_.advance(250ms);
  EXPECT_EQ(state().totalFiles, 2) << "the later batches' counts less what was removed";
  EXPECT_EQ(state().totalBytes, 6);
  events().send(completed(4, 2, 42));
  scheduler_.runPending();
  ASSERT_EQ(state().phase, ScanPhase::completed);
  EXPECT_EQ(state().totalFiles, 2);
  EXPECT_EQ(state().totalFolders, 2);
  EXPECT_EQ(state().totalBytes, 6);
  EXPECT_EQ(pathsOf(state().children), (std::vector<std::string>{"C:\\a", "C:\\b"}));
  EXPECT_EQ(state().children[0].sizeBytes, 4);
  EXPECT_EQ(state().children[1].sizeBytes, 2) << "its entry came after the removal beneath it";
  const auto records = services_.activity.records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].title, "Drive C: Scan Completed");
}

// A drive with folders in folders, for the tests of what a delete and a cancel leave.
Drive nestedDrive() {
  return Drive{.files = {{"Media\\Videos\\a.mkv", 310}, {"Media\\Videos\\b.mkv", 420}, {"Media\\Music\\s.mp3", 125},
                         {"Docs\\x.txt", 10}, {"Docs\\Old\\y.txt", 20}, {"Docs\\Old\\Older\\z.txt", 30},
                         {"Docs\\Old\\Older\\w.txt", 40}, {"top.bin", 7}}};
}

// After a file and then a folder with folders in it go to the Recycle Bin, every figure reads as
// a scan of what is left: each folder above them, the totals and the counts, the largest files.
TEST_F(ScanNotifierTest, AfterADeleteEveryFigureIsThatOfAScanOfWhatIsLeft) {
  Drive drive = nestedDrive();
  start();
  sendScan(events(), drive, std::numeric_limits<size_t>::max(), true);
  scheduler_.runPending();
  ASSERT_EQ(state().phase, ScanPhase::completed);
  recycleAnswers([] { return testing::successReply(EncodableMap{{"successCount", int64_t{1}}}); });

  const struct {
    std::string parent, path;
  } deletes[] = {{"C:\\Media\\Videos", "C:\\Media\\Videos\\a.mkv"}, {"C:\\Docs", "C:\\Docs\\Old"}};
  for (const auto& d : deletes) {
    SCOPED_TRACE(d.path);
    std::optional<FileNode> item;
    for (const FileNode& n : notifier_->getChildrenForPath(QString::fromStdString(d.parent))) {
      if (n.path.toStdString() == d.path) item = n;
    }
    ASSERT_TRUE(item.has_value());
    ASSERT_TRUE(deleteNow(*item));
    drive = drive.without(d.path.substr(3));

    testing::ScanServices freshServices(storeFile_.parent_path() / (storeFile_.stem().string() + "-fresh.json"));
    ScanNotifier fresh(freshServices.bridge, freshServices.activity, freshServices.events);
    fresh.startScan("C");
    scheduler_.runPending();
    freshServices.events->send(started());
    sendScan(*freshServices.events, drive, std::numeric_limits<size_t>::max(), true);
    scheduler_.runPending();
    ASSERT_EQ(fresh.state().phase, ScanPhase::completed);
    EXPECT_EQ(seenOf(*notifier_), seenOf(fresh));
    fresh.dispose();
  }
  EXPECT_EQ(state().totalFiles, 4);
  EXPECT_EQ(state().totalFolders, 4);
  EXPECT_EQ(childNamed(state().children, "Media").sizeBytes, 545);
}

// A scan cancelled wherever its stream stood shows what it counted: each folder whose own entry
// had not come is the sum of what came beneath it, each folder the sum of its items, the root's
// items the totals, and the counts those of the items shown.
TEST_F(ScanNotifierTest, ACancelledScansFoldersAndTotalsAreWhatItCounted) {
  const Drive drive = nestedDrive();
  for (const bool byTheUser : {true, false}) {
    for (size_t sent = 1; sent < drive.entries().size(); ++sent) {
      SCOPED_TRACE(std::to_string(sent) + (byTheUser ? " entries, cancelled by the user" : " entries, by the scanner"));
      start();
      sendScan(events(), drive, sent, false);
      if (byTheUser) {
        notifier_->cancelScan();
      } else {
        events().send(EncodableMap{{"type", "cancelled"}});
      }
      scheduler_.runPending();
      ASSERT_EQ(state().phase, ScanPhase::cancelled);

      int64_t files = 0, folders = 0, rootBytes = 0;
      for (std::vector<std::string> pending{"C:\\"}; !pending.empty();) {
        const std::string folder = pending.back();
        pending.pop_back();
        int64_t sum = 0;
        for (const FileNode& n : notifier_->getChildrenForPath(QString::fromStdString(folder))) {
          sum += n.sizeBytes;
          ++(n.isDirectory ? folders : files);
          if (n.isDirectory) pending.push_back(n.path.toStdString());
        }
        if (folder == "C:\\") {
          rootBytes = sum;
        } else {
          const std::optional<FileNode> self = notifier_->itemAt(QString::fromStdString(folder));
          ASSERT_TRUE(self.has_value()) << folder;
          EXPECT_EQ(self->sizeBytes, sum) << folder;
        }
      }
      EXPECT_EQ(rootBytes, state().totalBytes);
      EXPECT_EQ(files, state().totalFiles);
      EXPECT_EQ(folders, state().totalFolders);
      EXPECT_EQ(static_cast<int64_t>(state().largestFiles.size()), files);
    }
  }
}

// A scan whose "completed" came while its batches were still being merged stays a completed
// scan when the user cancels then: its tree whole, its figures its own, recorded once.
TEST_F(ScanNotifierTest, ACancelAfterTheCompletedCameKeepsTheScanCompleted) {
  const Drive drive = nestedDrive();
  start();
  sendScan(events(), drive, std::numeric_limits<size_t>::max(), true);
  notifier_->cancelScan();
  scheduler_.runPending();
  EXPECT_EQ(state().phase, ScanPhase::completed);
  EXPECT_EQ(state().totalFiles, 8);
  EXPECT_EQ(state().totalBytes, 962);
  EXPECT_EQ(state().largestFiles.size(), 8u);
  int scans = 0;
  for (const auto& record : services_.activity.records()) scans += record.title == "Drive C: Scan Completed" ? 1 : 0;
  EXPECT_EQ(scans, 1);
  EXPECT_EQ(scheduler_.activeTimers(), 0);
}

// A step of the merge that fails (out of memory) ends the scan in error with nothing held and
// the native scan asked to stop; the next scan merges and completes.
TEST_F(ScanNotifierTest, AFailedMergeEndsTheScanInErrorAndTheNextScanCompletes) {
  const Drive drive = nestedDrive();
  start();
  sendScan(events(), drive, 5, false);
  events().failNextHeldReport();
  scheduler_.runPending();
  EXPECT_EQ(state().phase, ScanPhase::error);
  EXPECT_EQ(state().errorMessage, "The scan stopped because of an unexpected error.");
  EXPECT_EQ(events().heldBytes(), 0u);
  EXPECT_FALSE(events().listening());
  EXPECT_EQ(services_.callsOf("cancelScan"), 1);
  EXPECT_EQ(scheduler_.activeTimers(), 0);

  start();
  sendScan(events(), drive, std::numeric_limits<size_t>::max(), true);
  scheduler_.runPending();
  EXPECT_EQ(state().phase, ScanPhase::completed);
  EXPECT_EQ(state().totalFiles, 8);
  EXPECT_EQ(notifier_->getChildrenForPath("C:\\Docs\\Old\\Older").size(), 2u);
  EXPECT_EQ(events().heldBytes(), 0u);
}

TEST(ScanPathRules, TextFormsOfTheKeyAndParent) {
  EXPECT_EQ(ScanNotifier::normalizeKey("C:\\Users\\"), "c:\\Users");
  EXPECT_EQ(ScanNotifier::normalizeKey("C:\\"), "c:\\");
  EXPECT_EQ(ScanNotifier::getParentPath("C:\\Users\\Bob"), "C:\\Users");
  EXPECT_EQ(ScanNotifier::getParentPath(QString::fromUtf8("C:\\caf\xC3\xA9\\x")), QString::fromUtf8("C:\\caf\xC3\xA9"));
  EXPECT_EQ(ScanNotifier::getParentPath("abc"), "");
}

}  // namespace
}  // namespace volmera
