#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/features/storage/scan_intake.h"
#include "engine/standard_codec.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

EncodableMap entry(const std::string& path, int64_t size, bool folder) {
  EncodableMap map{{"path", path},         {"name", path.substr(path.rfind('\\') + 1)},
                   {"sizeBytes", size},    {"isDirectory", folder},
                   {"modifiedTime", int64_t{1700000000}}, {"isAccessible", true}};
  if (!folder) map.Set("extension", "bin");
  return map;
}

// A batch as the scanner sends it: files and folders, one without a path, the unreadable root.
EncodableMap scannerBatch() {
  EncodableList entries{entry("C:\\a\\x.bin", 40, false), entry("C:\\a\\y.bin", 2, false), entry("C:\\a", 42, true),
                        entry("C:\\z.bin", int64_t{5} << 33, false),
                        EncodableMap{{"name", "no path"}, {"sizeBytes", int64_t{1}}},
                        EncodableMap{{"path", "C:\\"}, {"name", ""}, {"sizeBytes", int64_t{0}}, {"isDirectory", true},
                                     {"isAccessible", false}}};
  return EncodableMap{{"type", "batch"}, {"entries", std::move(entries)}, {"filesScanned", int64_t{3}},
                      {"foldersScanned", int32_t{1}}, {"totalBytes", (int64_t{5} << 33) + 42}};
}

struct Merged {
  std::vector<std::string> rows;  // every item of C:\ and C:\a, then the largest files
  ScanIntake::BatchEnd end;
};

Merged merge(ScanIntake::Batch batch) {
  ScanIntake intake;
  intake.add(std::move(batch));
  ScanTree tree;
  Merged merged;
  intake.merge(tree, 100, std::chrono::steady_clock::duration::max(),
               [&](const ScanIntake::BatchEnd& end) { merged.end = end; });
  const auto describe = [&](const std::vector<FileNode>& nodes) {
    for (const FileNode& n : nodes) {
      merged.rows.push_back(n.path.toStdString() + "|" + n.name.toStdString() + "|" + n.extension.toStdString() + "|" +
                            std::to_string(n.sizeBytes) + "|" + (n.isDirectory ? "d" : "f") + "|" +
                            (n.modifiedTime ? std::to_string(n.modifiedTime->toSecsSinceEpoch()) : "-"));
    }
  };
  describe(tree.childrenOf("C:\\"));
  describe(tree.childrenOf("C:\\a"));
  describe(tree.largestFiles(10));
  return merged;
}

// Read straight from its bytes, the scanner's batch gives the very batch that decoding it whole
// and reading the map gives.
TEST(ScanIntakeRead, TheEncodedBatchReadsAsItsDecodedMapDoes) {
  const EncodableMap event = scannerBatch();
  std::optional<ScanIntake::Batch> direct = ScanIntake::readEncoded(engine::EncodeValue(event), "c:\\");
  ASSERT_TRUE(direct.has_value());
  std::optional<ScanIntake::Batch> fromMap = ScanIntake::read(event, "c:\\");
  ASSERT_TRUE(fromMap.has_value());
  const Merged a = merge(std::move(*direct));
  const Merged b = merge(std::move(*fromMap));
  EXPECT_EQ(a.rows, b.rows);
  ASSERT_EQ(a.rows.size(), 7u);  // two items of C:\, two of C:\a, three largest files
  EXPECT_EQ(a.rows[0], "C:\\z.bin|z.bin|bin|42949672960|f|1700000000");
  EXPECT_TRUE(a.end.rootUnreadable);
  EXPECT_EQ(a.end.filesScanned, 3);
  EXPECT_EQ(a.end.foldersScanned, 1);
  EXPECT_EQ(a.end.totalBytes, b.end.totalBytes);
}

// Anything but the scanner's own shape is left to the whole decode.
TEST(ScanIntakeRead, AnyOtherShapeIsLeftToTheWholeDecode) {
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
  for (const auto& c : cases) {
    EXPECT_FALSE(ScanIntake::readEncoded(c.bytes, "C:\\").has_value()) << c.what;
  }
}

}  // namespace
}  // namespace volmera
