/*
 * Checks that ScanIntake's direct read of a batch's encoded bytes (readEncoded) gives the same
 * batch as decoding the whole event and reading its map (read), and that it returns nothing for
 * any other shape, so the caller falls back on the whole decode. Each comparison merges the
 * batches into a fresh ScanTree and compares text rows of folder items and largest files, plus the
 * figures of the last batch end. The last test drives a real ScanWorker over a fixture folder
 * mapped to drive T and gathers its events under a mutex until the closing one arrives.
 */
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/features/storage/scan_intake.h"
#include "engine/standard_codec.h"
#include "native/platform/drive_table.h"
#include "native/services/scanner/scan_worker.h"
#include "tests/native/platform/fixture_folder.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// The name is the text after the last backslash; with no backslash, npos + 1 wraps to 0 and the
// whole path is the name. Only files get the "bin" extension.
EncodableMap entry(const std::string& path, int64_t size, bool folder) {
  EncodableMap map{{"path", path},         {"name", path.substr(path.rfind('\\') + 1)},
                   {"sizeBytes", size},    {"isDirectory", folder},
                   {"modifiedTime", int64_t{1700000000}}, {"isAccessible", true}};
  if (!folder) map.Set("extension", "bin");
  return map;
}

// A batch as the scanner sends it: files and folders, one without a path, the unreadable root.
EncodableMap scannerBatch() {
  // z.bin's size, 5 << 33 = 42949672960, needs more than 32 bits. The pathless entry and the
  // inaccessible "C:\" root test what a read skips or flags, and foldersScanned is sent as an
  // int32.
  EncodableList entries{entry("C:\\a\\x.bin", 40, false), entry("C:\\a\\y.bin", 2, false), entry("C:\\a", 42, true),
                        entry("C:\\z.bin", int64_t{5} << 33, false),
                        EncodableMap{{"name", "no path"}, {"sizeBytes", int64_t{1}}},
                        EncodableMap{{"path", "C:\\"}, {"name", ""}, {"sizeBytes", int64_t{0}}, {"isDirectory", true},
                                     {"isAccessible", false}}};
  return EncodableMap{{"type", "batch"}, {"entries", std::move(entries)}, {"filesScanned", int64_t{3}},
                      {"foldersScanned", int32_t{1}}, {"totalBytes", (int64_t{5} << 33) + 42}};
}

// The text rows and the last batch end of one merge, compared between the two ways of reading.
struct Merged {
  std::vector<std::string> rows;  // every item of each folder asked for, then the largest files
  ScanIntake::BatchEnd end;
};

// One intake takes every batch, and the merge is given no entry or time limit, so one call merges
// them all. Each reported end overwrites the last, so merged.end holds the final one.
Merged merge(std::vector<ScanIntake::Batch> batches, const std::vector<std::string>& folders = {"C:\\", "C:\\a"}) {
  ScanIntake intake;
  for (ScanIntake::Batch& batch : batches) intake.add(std::move(batch));
  ScanTree tree;
  Merged merged;
  intake.merge(tree, std::numeric_limits<size_t>::max(), std::chrono::steady_clock::duration::max(),
               [&](const ScanIntake::BatchEnd& end) { merged.end = end; });
  // Row form: path|name|extension|size|d or f|modified seconds, or "-" when there is no time.
  const auto describe = [&](const std::vector<FileNode>& nodes) {
    for (const FileNode& n : nodes) {
      merged.rows.push_back(n.path.toStdString() + "|" + n.name.toStdString() + "|" + n.extension.toStdString() + "|" +
                            std::to_string(n.sizeBytes) + "|" + (n.isDirectory ? "d" : "f") + "|" +
                            (n.modifiedTime ? std::to_string(n.modifiedTime->toSecsSinceEpoch()) : "-"));
    }
  };
  for (const std::string& folder : folders) describe(tree.childrenOf(folder));
  describe(tree.largestFiles(1000));
  return merged;
}

Merged merge(ScanIntake::Batch batch) {
  std::vector<ScanIntake::Batch> batches;
  batches.push_back(std::move(batch));
  return merge(std::move(batches));
}

// Read straight from its bytes, the scanner's batch gives the very batch that decoding it whole
// and reading the map gives.
TEST(ScanIntakeRead, TheEncodedBatchReadsAsItsDecodedMapDoes) {
  const EncodableMap event = scannerBatch();
  // The root is passed in lower case while the entries use "C:\", and both reads get the same
  // root.
  std::optional<ScanIntake::Batch> direct = ScanIntake::readEncoded(engine::EncodeValue(event), "c:\\");
  ASSERT_TRUE(direct.has_value());
  std::optional<ScanIntake::Batch> fromMap = ScanIntake::read(event, "c:\\");
  ASSERT_TRUE(fromMap.has_value());
  const Merged a = merge(std::move(*direct));
  const Merged b = merge(std::move(*fromMap));
  EXPECT_EQ(a.rows, b.rows);
  ASSERT_EQ(a.rows.size(), 7u);  // two items of C:\, two of C:\a, three largest files
  // The largest file comes first in C:\'s items, with its 64-bit size and time intact.
  EXPECT_EQ(a.rows[0], "C:\\z.bin|z.bin|bin|42949672960|f|1700000000");
  // Comes from the "C:\" entry marked inaccessible.
  EXPECT_TRUE(a.end.rootUnreadable);
  EXPECT_EQ(a.end.filesScanned, 3);
  EXPECT_EQ(a.end.foldersScanned, 1);
  EXPECT_EQ(a.end.totalBytes, b.end.totalBytes);
}

// A time no clock reaches (a file system keeps whatever `touch -d` was given) stops at the end of
// the range on both ways in, rather than wrapping.
TEST(ScanIntakeRead, ATimeBeyondAnyClockReadsTheSameBothWays) {
  // Both ends of the int64 range, passed as a file's modified time.
  for (const int64_t seconds : {std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::min()}) {
    EncodableMap far = entry("C:\\far.bin", 1, false);
    far.Set("modifiedTime", seconds);
    const EncodableMap event{{"type", "batch"}, {"entries", EncodableList{far}}, {"filesScanned", int64_t{1}},
                             {"foldersScanned", int64_t{0}}, {"totalBytes", int64_t{1}}};
    std::optional<ScanIntake::Batch> direct = ScanIntake::readEncoded(engine::EncodeValue(event), "c:\\");
    std::optional<ScanIntake::Batch> fromMap = ScanIntake::read(event, "c:\\");
    ASSERT_TRUE(direct.has_value());
    ASSERT_TRUE(fromMap.has_value());
    EXPECT_EQ(merge(std::move(*direct)).rows, merge(std::move(*fromMap)).rows) << seconds;
  }
}

// Anything but the scanner's own shape is left to the whole decode.
TEST(ScanIntakeRead, AnyOtherShapeIsLeftToTheWholeDecode) {
  // Keeps the rest of the scanner's batch and swaps its entries for the one changed entry.
  const auto withEntry = [](EncodableMap changed) {
    EncodableMap event = scannerBatch();
    event.Set("entries", EncodableList{std::move(changed)});
    return engine::EncodeValue(event);
  };
  EncodableMap textTime = entry("C:\\t", 1, false);
  textTime.Set("modifiedTime", "2024-01-02T03:04:05.000Z");
  EncodableMap fractionalSize = entry("C:\\t", 1, false);
  fractionalSize.Set("sizeBytes", 1.5);
  EncodableMap unknownKey = entry("C:\\t", 1, false);
  unknownKey.Set("owner", "bob");
  EncodableMap closing{{"type", "completed"}, {"totalFiles", int64_t{1}}};
  EncodableMap notABatch = scannerBatch();
  notABatch.Set("type", "batches");
  // A byte after a whole event, and an event cut to half its length.
  engine::ByteBuffer trailing = engine::EncodeValue(scannerBatch());
  trailing.push_back(0);
  engine::ByteBuffer truncated = engine::EncodeValue(scannerBatch());
  truncated.resize(truncated.size() / 2);

  const struct {
    const char* what;
    engine::ByteBuffer bytes;
  } cases[] = {
      {"a time as text", withEntry(textTime)},
      {"a size that is not whole", withEntry(fractionalSize)},
      {"a field the scanner never sends", withEntry(unknownKey)},
      {"an entry that is not a map", engine::EncodeValue(EncodableMap{{"type", "batch"}, {"entries", EncodableList{7}}})},
      {"a closing event", engine::EncodeValue(closing)},
      {"another type", engine::EncodeValue(notABatch)},
      {"bytes after the event", trailing},
      {"an event cut short", truncated},
  };
  // Every case must give no batch.
  for (const auto& c : cases) {
    EXPECT_FALSE(ScanIntake::readEncoded(c.bytes, "C:\\").has_value()) << c.what;
  }
}

// The scanner's own batches, as it sends them for a small drive, are read straight from their
// bytes (none of them falls back on the whole decode) into the tree that decoding them gives.
TEST(ScanIntakeRead, TheScannersOwnBatchesTakeTheFastReadToTheSameTree) {
  volmera_test::FixtureFolder fixture;
  const std::string root = fixture / "drive";
  std::vector<std::string> folders = {"T:\\"};
  std::filesystem::create_directories(root + "/empty");
  for (int f = 0; f < 3; ++f) {
    const std::string folder = "f" + std::to_string(f);
    folders.push_back("T:\\" + folder);
    folders.push_back("T:\\" + folder + "\\deep");
    std::filesystem::create_directories(root + "/" + folder + "/deep");
    // Odd i goes straight in the folder, even i under deep. Sizes are i % 17, so the 42 files with
    // i a multiple of 17 are empty: 700 - 42 = 658 non-empty files per folder, 1974 in all.
    for (int i = 0; i < 700; ++i) {  // batches of a thousand: several, the last one short
      const std::string name = (i % 2 ? "/" : "/deep/") + std::string("file ") + std::to_string(i) + ".Bin";
      std::ofstream(root + "/" + folder + name) << std::string(static_cast<size_t>(i % 17), 'x');
    }
  }
  // A file name with non-ASCII UTF-8 bytes, and the 1975th non-empty file.
  std::ofstream(root + "/caf\xC3\xA9.txt") << "hello";

  std::mutex lock;
  std::condition_variable changed;
  std::vector<engine::EncodableValue> events;
  bool ended = false;
  {
    // Each event is stored under the lock. ended turns true at the first event that is neither
    // "started" nor "batch", which wakes the waiting thread.
    volmera_host::ScanWorker worker(
        [&](const EncodableValue& event) {
          std::lock_guard guard(lock);
          events.push_back(event);
          const std::string* type = scan_fields::text(std::get<EncodableMap>(event), "type");
          ended = ended || (type && *type != "started" && *type != "batch");
          changed.notify_all();
        },
        volmera_host::platform::DriveTable::FromText("", "T=" + root), 2);
    worker.Start(u'T');
    std::unique_lock guard(lock);
    // Waits at most 60 seconds. Leaving the block destroys the guard and then the worker, so
    // events is read only after the worker is gone.
    ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(60), [&] { return ended; }));
  }

  std::vector<ScanIntake::Batch> direct;
  std::vector<ScanIntake::Batch> decoded;
  for (const EncodableValue& event : events) {
    const EncodableMap& map = std::get<EncodableMap>(event);
    // Only batches are compared. The started and closing events are skipped.
    if (*scan_fields::text(map, "type") != "batch") continue;
    // Each event is encoded again to the bytes it would cross the channel as.
    std::optional<ScanIntake::Batch> fast = ScanIntake::readEncoded(engine::EncodeValue(event), "t:\\");
    ASSERT_TRUE(fast.has_value()) << "a batch of the scanner's own left to the whole decode";
    direct.push_back(std::move(*fast));
    const engine::Decoded<EncodableValue> whole = engine::DecodeValue(engine::EncodeValue(event));
    ASSERT_TRUE(whole);
    // The reference batch: decode the whole event, then read its map.
    decoded.push_back(*ScanIntake::read(std::get<EncodableMap>(*whole.value), "t:\\"));
  }
  // 2101 files plus their folders, in batches of a thousand, make at least three batches.
  ASSERT_GE(direct.size(), 3u);
  const Merged a = merge(std::move(direct), folders);
  const Merged b = merge(std::move(decoded), folders);
  EXPECT_EQ(a.rows, b.rows);
  // 1,975 files that are not empty, six folders holding them, the thousand largest files.
  EXPECT_GE(a.rows.size(), 1975u + 6 + 1000) << "the items of every folder and the largest files";
  // Empty files are counted as well: 3 × 700, plus the UTF-8-named text file.
  EXPECT_EQ(a.end.filesScanned, 3 * 700 + 1);
  EXPECT_EQ(a.end.totalBytes, b.end.totalBytes);
}

}  // namespace
}  // namespace volmera
