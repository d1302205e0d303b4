/*
 * Checks the storage view's text and display rules against fixed cases: count and share
 * formatting, treemap tile labels that must fit their tile, tile colours and icons by kind, and
 * the sidebar's ranked rows. Two tests build a ScanTree and drive these rules through it: the
 * folder view reads the tree through a FolderQuery lambda, and the sidebar filter runs both over a
 * plain list and inside the tree's largestChildren, and the two must agree item for item.
 */
#include "app/features/storage/storage_rules.h"

#include <gtest/gtest.h>

#include <tuple>

#include "app/features/storage/scan_provider.h"

namespace volmera {
namespace {

// Builds a FileNode from a path alone: the name is the last backslash-separated section, so
// "C:\x.mkv" gives "x.mkv"; other fields keep their defaults.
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
  // Below 1000 a count prints as is; from 1000 it rounds to whole thousands (1500 gives 2K, 999999
  // gives 1000K without changing unit), and from a million to one decimal of millions (1250000
  // gives 1.3M).
  const std::pair<int64_t, const char*> counts[] = {
      {0, "0"}, {999, "999"}, {1000, "1K"}, {1234, "1K"}, {1500, "2K"}, {999'999, "1000K"},
      {1'000'000, "1.0M"}, {1'250'000, "1.3M"}};
  for (const auto& [count, text] : counts) EXPECT_EQ(formatCount(count), text) << count;

  // 250 MiB of 1 GiB is 250/1024, about 24.41%, shown to one decimal; a zero total gives 0.0%.
  EXPECT_EQ(shareOfScanned(250LL << 20, 1LL << 30), "24.4% of scanned");
  EXPECT_EQ(shareOfScanned(5, 0), "0.0% of scanned");
  // A trailing separator is skipped before the last component is taken.
  EXPECT_EQ(folderBaseName("C:\\Users\\Bob\\"), "Bob");
  EXPECT_EQ(folderBaseName("C:\\Users"), "Users");
}

TEST(StorageRules, TileLabelsFitTheirTile) {
  struct Case {
    double w, h;
    bool shown, showsSize;
    int nameSize;
  };
  // Each case is width, height, then the expected shown flag, size line and name pixel size;
  // 40x100 and 50x100 show nothing while 51x29 does, so at these sizes a tile narrower than 51
  // pixels stays blank however tall it is.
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
  // Each repeat is one character of two UTF-16 units, so keeping 15 characters keeps 30 units; a
  // cut counted in units alone could end inside a pair.
  const TileLabel wide = treemapTileLabel(emoji.repeated(20), 127, 60);
  EXPECT_EQ(wide.name, emoji.repeated(15) + QString::fromUtf8("\u2026"));
}

TEST(StorageRules, TileColoursFollowTheKind) {
  // A folder takes its colour from the palette index even with a .mkv name, while a file goes by
  // its extension, matched regardless of case as "MKV" shows.
  EXPECT_EQ(getNodeColor(item("C:\\x.mkv", 1, true), 3), QColor(0xD97706)) << "a folder takes the palette";
  EXPECT_EQ(getNodeColor(item("C:\\a.MKV", 1, false, "MKV"), 0), QColor(0x9333EA));
  EXPECT_EQ(getNodeColor(item("C:\\a.raw", 1, false, "raw"), 0), QColor(0xEA580C));
  EXPECT_EQ(getNodeColor(item("C:\\a.appx", 1, false, "appx"), 0), QColor(0xDC2626));
  EXPECT_EQ(getNodeColor(item("C:\\a.xyz", 1, false, "xyz"), 12), QColor(0x059669));
  // Icon lookup ignores case as well.
  EXPECT_EQ(getFileIcon("PPTX").codePoint, AppIcons::document.codePoint);
  EXPECT_EQ(getFileIcon("raw").codePoint, AppIcons::image.codePoint) << "coloured as an image, drawn as one";
  EXPECT_EQ(getFileIcon("Pdf").codePoint, AppIcons::pdf.codePoint);
}

TEST(StorageRules, SidebarFiltersRanksAndLimits) {
  std::vector<FileNode> files;
  // Sizes fall from 1000 by one per file, so after the 100-row cap the last row is the 100th file
  // at 901 bytes.
  for (int i = 0; i < 500; ++i) files.push_back(item("C:\\f" + QString::number(i), 1000 - i, false, "bin"));
  auto rows = sidebarRows(files, "", "all");
  ASSERT_EQ(rows.size(), 100u);
  EXPECT_EQ(rows[0].rank, 1);
  EXPECT_EQ(rows[99].node.sizeBytes, 901);
  EXPECT_TRUE(sidebarRows(files, "", "folder").empty());

  const std::vector<FileNode> mixed{item("C:\\annual-report.PDF", 200, false, "pdf"), item("C:\\movie.mkv", 400, false, "mkv"),
                                    item("C:\\reports", 100, true), item("C:\\deck.pptx", 50, false, "pptx")};
  // The text matches names regardless of case and the category narrows by kind: the reports folder
  // fails "document", leaving one file.
  rows = sidebarRows(mixed, "REPORT", "document");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].node.name, "annual-report.PDF");
  EXPECT_EQ(sidebarRows(mixed, "", "document").size(), 2u) << "pptx is a document here as everywhere";
  // An unknown category key filters nothing out.
  EXPECT_EQ(sidebarRows(mixed, "", "unknown-key").size(), 4u);

  rows = sidebarRows({item("C:\\a", 10), item("C:\\b", 5)}, "", "all");
  // The fraction is taken against the first, largest row: 5 of 10 gives 0.5, and all-zero sizes
  // give 0.
  EXPECT_DOUBLE_EQ(rows[1].fraction, 0.5);
  rows = sidebarRows({item("C:\\a", 0), item("C:\\b", 0)}, "", "all");
  EXPECT_DOUBLE_EQ(rows[0].fraction, 0.0);
}

// The folder view asks the scan's tree; a folder with no items at all falls back on the root's
// items whose path begins with the folder's path.
TEST(StorageRules, FolderViewFallsBackOnRootItemsOfTheSamePrefix) {
  ScanTree tree;
  // Users.old, Windows and Empty have no items of their own; only Users holds Bob, which is what
  // the fallback cases below rely on.
  for (const auto& [path, size, folder] : {std::tuple{"C:\\Users\\Bob", 4, true}, {"C:\\Users", 10, true},
                                           {"C:\\Users.old", 5, true}, {"C:\\Windows", 3, true},
                                           {"C:\\Empty", 2, true}}) {
    tree.add({path, std::string_view(path).substr(std::string_view(path).rfind('\\') + 1), size, folder, "", {}});
  }
  // A missing folder is asked for as the root key.
  const FolderQuery query = [&](const std::optional<QString>& folder, size_t limit, const ChildFilter& keep) {
    return tree.largestChildren(folder ? folder->toStdString() : std::string("c:\\"), limit, keep);
  };
  auto names = [&](const QStringList& pathStack, const ChildFilter& keep = {}) {
    QStringList out;
    for (const FileNode& n : currentFolderItems(pathStack, "c:\\", 10, keep, query).largest) out << n.name;
    return out;
  };
  const ChildFilter onlyOld = [](const TreeChild& c) { return c.name.ends_with(".old"); };
  EXPECT_EQ(names({}), QStringList({"Users", "Users.old", "Windows", "Empty"}));
  EXPECT_EQ(names({"C:\\Users"}), QStringList({"Bob"}));
  EXPECT_EQ(names({"C:\\Users"}, onlyOld), QStringList()) << "a folder with items that none pass does not fall back";
  // Empty has no items, so the view lists the root's items whose path begins with "c:\empty",
  // matched regardless of case.
  EXPECT_EQ(names({"c:\\empty"}), QStringList({"Empty"}));
  EXPECT_EQ(names({"c:\\users\\bob"}), QStringList()) << "below the first level nothing begins the same";
  tree.remove("C:\\Users\\Bob", true);
  // With Bob removed Users is empty too, and its prefix now picks up both Users and Users.old.
  EXPECT_EQ(names({"C:\\USERS"}), QStringList({"Users", "Users.old"}));
  EXPECT_EQ(names({"C:\\USERS"}, onlyOld), QStringList({"Users.old"}));
  const FolderItems fallback = currentFolderItems({"C:\\Users"}, "c:\\", 1, {}, query);
  EXPECT_EQ(fallback.count, 2);
  // Users drops from 10 to 6 as Bob's 4 bytes leave it; with Users.old's 5 that gives 11, and
  // count and total cover both matches though the limit lists one.
  EXPECT_EQ(fallback.totalBytes, 11) << "Bob's bytes left Users too";
  EXPECT_EQ(fallback.largest.size(), 1u);
}

// The sidebar's filter runs inside the tree on every item of a folder, and keeps what the same
// filter keeps of a list: by name ignoring case (also outside ASCII) and by kind.
TEST(StorageRules, SidebarFilterKeepsTheSameInTheTreeAsInAList) {
  ScanTree tree;
  std::vector<FileNode> items;
  int64_t size = 100;
  for (const auto& [name, ext, folder] :
       {std::tuple{"annual-report.PDF", "pdf", false}, {"REPORTS", "", true}, {"movie.MKV", "mkv", false},
        {"deck.pptx", "pptx", false}, {"\xC3\x84rger.txt", "txt", false}, {"\xC3\xA4rger-2.zip", "zip", false},
        {"\xE2\x84\xAA-logs.iso", "iso", false}, {"data.tar", "tar", false}, {"video.WebM", "webm", false}}) {
    const std::string path = std::string("C:\\d\\") + name;
    tree.add({path, name, size, folder, ext, {}});
    items.push_back(item(QString::fromStdString(path), size--, folder, ext));
  }
  const struct {
    const char* query;
    const char* category;
    int kept;
  } cases[] = {{"", "all", 9},         {"REPORT", "all", 2},      {"report", "document", 1}, {"", "folder", 1},
               {"", "video", 2},       {"", "archive", 3},        {"\xC3\xA4rger", "all", 2}, {"k-", "all", 1},
               {"", "unknown-key", 9}, {"nothing", "all", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.query) + " / " + c.category);
    const QString query = QString::fromUtf8(c.query);
    QStringList fromList;
    for (const SidebarRow& row : sidebarRows(items, query, c.category)) fromList << row.node.name;
    QStringList fromTree;
    const FolderItems kept = tree.largestChildren("C:\\d", kSidebarRowLimit, sidebarFilter(query, c.category));
    for (const FileNode& n : kept.largest) fromTree << n.name;
    EXPECT_EQ(fromList.size(), c.kept);
    EXPECT_EQ(fromTree, fromList);
    EXPECT_EQ(kept.count, c.kept);
  }
  // An empty ChildFilter is what the tree takes as keeping every child.
  EXPECT_FALSE(sidebarFilter("", "all")) << "keeping everything needs no filter";
}

}  // namespace
}  // namespace volmera
