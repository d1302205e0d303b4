#include "app/features/storage/storage_rules.h"

#include <gtest/gtest.h>

#include "app/features/storage/scan_provider.h"

namespace volmera {
namespace {

FileNode item(const QString& path, int64_t size, bool folder = false, const QString& ext = {}) {
  FileNode n;
  n.path = path;
  n.name = path.section('\\', -1);
  n.sizeBytes = size;
  n.isDirectory = folder;
  n.extension = ext;
  return n;
}

TEST(StorageRules, CountsAndSharesAsText) {
  const std::pair<int64_t, const char*> counts[] = {
      {0, "0"}, {999, "999"}, {1000, "1K"}, {1234, "1K"}, {1500, "2K"}, {999'999, "1000K"},
      {1'000'000, "1.0M"}, {1'250'000, "1.3M"}};
  for (const auto& [count, text] : counts) EXPECT_EQ(formatCount(count), text) << count;

  EXPECT_EQ(shareOfScanned(250LL << 20, 1LL << 30), "24.4% of scanned");
  EXPECT_EQ(shareOfScanned(5, 0), "0.0% of scanned");
  EXPECT_EQ(folderBaseName("C:\\Users\\Bob\\"), "Bob");
  EXPECT_EQ(folderBaseName("C:\\Users"), "Users");
}

TEST(StorageRules, TileLabelsFitTheirTile) {
  struct Case {
    double w, h;
    bool shown, showsSize;
    int nameSize;
  };
  for (const Case& c : {Case{40, 100, false, false, 0}, Case{100, 40, true, false, 11}, Case{130, 60, true, true, 12},
                        Case{51, 29, true, false, 11}, Case{50, 100, false, false, 0}}) {
    const TileLabel label = treemapTileLabel("name", c.w, c.h);
    EXPECT_EQ(label.shown, c.shown) << c.w << "x" << c.h;
    if (!c.shown) continue;
    EXPECT_EQ(label.showsSize, c.showsSize) << c.w << "x" << c.h;
    EXPECT_EQ(label.namePixelSize, c.nameSize) << c.w << "x" << c.h;
  }
  // A 40-character name on a tile 127 pixels wide keeps 15 characters and "…".
  const TileLabel cut = treemapTileLabel(QString(40, 'x'), 127, 60);
  EXPECT_EQ(cut.name, QString(15, 'x') + QString::fromUtf8("\u2026"));
  // A cut never splits a character outside the basic plane.
  const QString emoji = QString::fromUtf8("\xF0\x9F\x8E\xA5");
  const TileLabel wide = treemapTileLabel(emoji.repeated(20), 127, 60);
  EXPECT_EQ(wide.name, emoji.repeated(15) + QString::fromUtf8("\u2026"));
}

TEST(StorageRules, TileColoursFollowTheKind) {
  EXPECT_EQ(treemapTileColor(item("C:\\x.mkv", 1, true), 3), QColor(0xD97706)) << "a folder takes the palette";
  EXPECT_EQ(treemapTileColor(item("C:\\a.MKV", 1, false, "MKV"), 0), QColor(0x9333EA));
  EXPECT_EQ(treemapTileColor(item("C:\\a.raw", 1, false, "raw"), 0), QColor(0xEA580C));
  EXPECT_EQ(treemapTileColor(item("C:\\a.appx", 1, false, "appx"), 0), QColor(0xDC2626));
  EXPECT_EQ(treemapTileColor(item("C:\\a.xyz", 1, false, "xyz"), 12), QColor(0x059669));
  EXPECT_EQ(fileIconFor("PPTX").codePoint, AppIcons::document.codePoint);
  EXPECT_EQ(fileIconFor("raw").codePoint, AppIcons::file.codePoint);
  EXPECT_EQ(fileIconFor("Pdf").codePoint, AppIcons::pdf.codePoint);
}

TEST(StorageRules, SidebarFiltersRanksAndLimits) {
  std::vector<FileNode> files;
  for (int i = 0; i < 500; ++i) files.push_back(item("C:\\f" + QString::number(i), 1000 - i, false, "bin"));
  auto rows = sidebarRows(files, "", "all");
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows[0].rank, 1);
  EXPECT_EQ(rows[99].node.sizeBytes, 901);
  EXPECT_TRUE(sidebarRows(files, "", "folder").empty());

  const std::vector<FileNode> mixed{item("C:\\annual-report.PDF", 200, false, "pdf"), item("C:\\movie.mkv", 400, false, "mkv"),
                                    item("C:\\reports", 100, true), item("C:\\deck.pptx", 50, false, "pptx")};
  rows = sidebarRows(mixed, "REPORT", "document");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].node.name, "annual-report.PDF");
  EXPECT_TRUE(sidebarRows(mixed, "", "document").size() == 1u) << "pptx is no document here";
  EXPECT_EQ(sidebarRows(mixed, "", "unknown-key").size(), 4u);

  rows = sidebarRows({item("C:\\a", 10), item("C:\\b", 5)}, "", "all");
  EXPECT_DOUBLE_EQ(rows[1].fraction, 0.5);
  rows = sidebarRows({item("C:\\a", 0), item("C:\\b", 0)}, "", "all");
  EXPECT_DOUBLE_EQ(rows[0].fraction, 0.0);
}

TEST(StorageRules, FolderViewFallsBackOnRootItemsOfTheSamePrefix) {
  ScanState scan;
  scan.children = {item("C:\\Users", 10, true), item("C:\\Users.old", 5, true), item("C:\\Windows", 3, true)};
  auto none = [](const QString&) { return std::vector<FileNode>{}; };
  auto names = [](const std::vector<FileNode>& nodes) {
    QStringList out;
    for (const FileNode& n : nodes) out << n.name;
    return out;
  };
  EXPECT_EQ(names(currentFolderItems(scan, {}, none)), QStringList({"Users", "Users.old", "Windows"}));
  EXPECT_EQ(names(currentFolderItems(scan, {"c:\\users"}, none)), QStringList({"Users", "Users.old"}));
  EXPECT_TRUE(currentFolderItems(scan, {"C:\\Users", "C:\\Users\\Bob"}, none).empty());
  auto some = [](const QString&) { return std::vector<FileNode>{item("C:\\Users\\Bob", 4, true)}; };
  EXPECT_EQ(names(currentFolderItems(scan, {"C:\\Users"}, some)), QStringList({"Bob"}));
}

}  // namespace
}  // namespace volmera
