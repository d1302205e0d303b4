// What the large-files screen writes and marks, from the controller's state alone.
#include <gtest/gtest.h>

#include "app/features/large_files/large_files_texts.h"

// Lets gtest print QString values as quoted UTF-8 in failure messages. It sits in the global
// namespace, beside QString, so argument-dependent lookup finds it.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace volmera {
namespace {

// Builds a FileNode from a path alone: the name after the last backslash, the extension after the
// name's last dot or empty, and the given size.
FileNode file(const QString& path, int64_t size) {
  FileNode node;
  node.path = path;
  node.name = path.mid(path.lastIndexOf('\\') + 1);
  const auto dot = node.name.lastIndexOf('.');
  node.extension = dot < 0 ? QString() : node.name.mid(dot + 1);
  node.sizeBytes = size;
  return node;
}

constexpr int64_t kMiB = 1024 * 1024;

TEST(LargeFilesTextsTest, TheStatusLineFollowsTheSearch) {
  LargeFilesState state;
  EXPECT_EQ(largeFilesStatusLine(state, {}), "Select a drive to find files taking up the most space");
  state.selectedDrive = "D";
  state.isScanning = true;
  EXPECT_EQ(largeFilesStatusLine(state, {}), "Scanning drive D: for large files...");
  state.isScanning = false;
  state.hasScanned = true;
  // 150 + 50 = 200 MiB, shown as "200 MB", with the drive letter taken from selectedDrive.
  EXPECT_EQ(largeFilesStatusLine(state, {file("D:\\a.bin", 150 * kMiB), file("D:\\b.bin", 50 * kMiB)}),
            "Drive D: — 2 large files found (200 MB)");
}

// The chip counts what choosing it lists: the same rule over the same list, at every size
// filter and whichever category is chosen now.
TEST(LargeFilesTextsTest, TheCachesChipCountsWhatChoosingItShows) {
  LargeFilesState state;
  const struct {
    const char* path;
    int64_t mib;
  } files[] = {
      {"D:\\Media\\film.mkv", 2000},
      {"C:\\home\\me\\Videos\\clip.mp4", 150},
      {"C:\\Users\\u\\AppData\\Local\\Temp\\t1.tmp", 20},
      {"C:\\Users\\u\\AppData\\Local\\Temp\\t2.bin", 120},
      {"C:\\tmp\\render.bin", 600},
      {"C:\\var\\tmp\\build.o", 60},
      {"C:\\var\\cache\\apt\\archives\\llvm.deb", 110},
      {"D:\\Temp\\trace.log", 15},
      {"C:\\usr\\lib\\libbig.so", 300},
      {"C:\\usr\\share\\tool\\install.log", 200},  // a log, but the system's
      {"C:\\opt\\tool\\crash.dmp", 70},
      {"D:\\Backup\\photos.7z", 5000},
  };
  for (const auto& f : files) state.scannedFiles.push_back(file(QString::fromUtf8(f.path), f.mib * kMiB));
  // Runs every size filter under two chosen categories. The chip's count must not depend on the
  // category chosen now, only on the size filter.
  for (LargeFileSizeFilter filter : kLargeFileSizeFilters) {
    for (LargeFileCategory category : {LargeFileCategory::all, LargeFileCategory::video}) {
      state.sizeFilter = filter;
      state.category = category;
      // A copy with the caches category chosen gives the number of files that choosing the chip
      // would list. The label must show that number, or no number when it is zero.
      LargeFilesState chosen = state;
      chosen.category = LargeFileCategory::safeToClear;
      const size_t listed = filteredLargeFiles(chosen).size();
      SCOPED_TRACE(label(filter).toStdString());
      EXPECT_EQ(categoryChipLabel(LargeFileCategory::safeToClear, state),
                listed == 0 ? QString("Caches & Temp") : QString("Caches & Temp (%1)").arg(listed));
      EXPECT_EQ(categoryChipLabel(LargeFileCategory::video, state), "Videos");
    }
  }
  state.sizeFilter = LargeFileSizeFilter::all;
  // The same twelve files give 6 caches at every size, 3 above 100 MB and none above 1 GB, so the
  // last label has no count.
  EXPECT_EQ(categoryChipLabel(LargeFileCategory::safeToClear, state), "Caches & Temp (6)");
  state.sizeFilter = LargeFileSizeFilter::gt100MB;
  EXPECT_EQ(categoryChipLabel(LargeFileCategory::safeToClear, state), "Caches & Temp (3)");
  state.sizeFilter = LargeFileSizeFilter::gt1GB;
  EXPECT_EQ(categoryChipLabel(LargeFileCategory::safeToClear, state), "Caches & Temp");
}

TEST(LargeFilesTextsTest, FileKindIconsGoByTheExtensionInAnyCase) {
  const struct {
    const char* extension;
    const AppIcon& icon;
  } cases[] = {
      {"MKV", AppIcons::movie},  {"webm", AppIcons::movie},      {"7z", AppIcons::archive},
      {"vhdx", AppIcons::disc},  {"Exe", AppIcons::playArrow},   {"m4a", AppIcons::musicNote},
      {"pptx", AppIcons::document}, {"bin", AppIcons::file},     {"", AppIcons::file},
      {"m4v", AppIcons::movie},  // a video in every list, so the film icon too
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    // Icons are compared by code point; "MKV" and "Exe" show that the extension's case does not
    // matter, and an empty extension gets the plain file icon.
    EXPECT_EQ(fileTypeIcon(QString::fromLatin1(c.extension)).codePoint, c.icon.codePoint);
  }
}

TEST(LargeFilesTextsTest, TheSizeBarIsMeasuredAgainstTheFirstRow) {
  // The fraction is size over the first row's size: 50/200 = 0.25. It is clamped to 1.0 when the
  // row is larger, and is 0.0 when the first size is 0 instead of dividing by it.
  EXPECT_DOUBLE_EQ(sizeBarFraction(50, 200), 0.25);
  EXPECT_DOUBLE_EQ(sizeBarFraction(300, 200), 1.0);  // under "smallest first" every bar is full
  EXPECT_DOUBLE_EQ(sizeBarFraction(50, 0), 0.0);
}

TEST(LargeFilesTextsTest, TheBulkConfirmationWarnsByTheSelectedFilesRatings) {
  const FileNode cacheA = file("C:\\Users\\u\\AppData\\Local\\Temp\\a.tmp", 10);
  const FileNode cacheB = file("D:\\Temp\\trace.log", 20);
  const FileNode zip = file("D:\\Backup\\photos.7z", 30);
  const FileNode system = file("C:\\Windows\\System32\\big.dll", 40);
  const FileNode film = file("D:\\Media\\film.mkv", 50);
  const FileNode installer = file("D:\\Images\\disk.iso", 60);
  using Kind = BulkNote::Kind;
  const struct {
    const char* name;
    std::vector<FileNode> selected;
    std::vector<Kind> notes;
  } cases[] = {
      {"caches and an archive", {cacheA, cacheB, zip}, {}},
      {"caches alone", {cacheA, cacheB}, {Kind::success}},
      {"caches and an installer", {cacheA, installer}, {}},
      {"a system file", {cacheA, system}, {Kind::danger}},
      {"a system and a personal file", {system, film}, {Kind::danger, Kind::warning}},
      {"a personal file", {film, cacheA}, {Kind::warning}},
  };
  // The selection is rated against this shown list; only shown files whose paths are in the set
  // count, and their sizes sum into rating.bytes.
  const std::vector<FileNode> shown{cacheA, cacheB, zip, system, film, installer};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OrderedPathSet selected;
    int64_t bytes = 0;
    for (const FileNode& chosen : c.selected) {
      selected.insert(chosen.path);
      bytes += chosen.sizeBytes;
    }
    const SelectionRating rating = rateSelection(shown, selected);
    EXPECT_EQ(rating.bytes, bytes);
    std::vector<Kind> kinds;
    for (const BulkNote& note : bulkNotes(rating)) kinds.push_back(note.kind);
    EXPECT_EQ(kinds, c.notes);
  }
  // One system file and one personal file give both notes, each with its count of 1 in the text.
  OrderedPathSet two;
  two.insert(system.path);
  two.insert(film.path);
  const std::vector<BulkNote> notes = bulkNotes(rateSelection(shown, two));
  ASSERT_EQ(notes.size(), 2u);
  EXPECT_EQ(notes[0].text,
            "Caution: Selection contains 1 system or application file(s). Deleting them may impact installed programs.");
  EXPECT_EQ(notes[1].text, "Note: Selection includes 1 user file(s) / applications. Make sure you don't actively need them.");
}

}  // namespace
}  // namespace volmera
