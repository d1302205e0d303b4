// The large-files controller over the fake channel: what a search lists, the filters and
// sorts, the selection, and recycling with answers that move only some files.
#include <gtest/gtest.h>

#include "app/features/large_files/large_files_provider.h"
#include "tool_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using testing::failure;
using testing::success;

// A hit whose file holds `size` bytes on disk, and is as long unless `length` says otherwise.
EncodableMap hit(const char* path, int64_t size, std::optional<int64_t> modified = 1'700'000'000,
                 bool isDirectory = false, std::optional<int64_t> length = std::nullopt) {
  // The name starts after the last backslash; these hits use backslashes only. A name with no dot
  // gets the whole name as its extension, since lastIndexOf gives -1.
  const QString text = QString::fromUtf8(path);
  const QString name = text.mid(text.lastIndexOf('\\') + 1);
  // sizeBytes is the length when one is given and the allocated size otherwise; allocatedBytes is
  // always `size`. A sparse file takes a length larger than its size.
  EncodableMap map{{"path", path},
                   {"name", name.toStdString()},
                   {"sizeBytes", length.value_or(size)},
                   {"allocatedBytes", size},
                   {"isDirectory", isDirectory},
                   {"extension", name.mid(name.lastIndexOf('.') + 1).toStdString()}};
  // An empty `modified` leaves the key out, so a hit can arrive undated.
  if (modified) map.Append("modifiedTime", *modified);
  return map;
}

std::vector<QString> pathsOf(const std::vector<FileNode>& files) {
  std::vector<QString> paths;
  for (const FileNode& file : files) paths.push_back(file.path);
  return paths;
}

class LargeFilesTest : public testing::ToolTest {
 protected:
  // Every later searchFiles call gets a copy of these hits until the handler is replaced.
  void answerSearchWith(EncodableList hits) {
    services.log->handlers["searchFiles"] = [hits](const EncodableMap&) { return success(hits); };
  }
  // scanDrive only queues the work; running the manual scheduler's pending tasks applies the
  // answer before the test asserts.
  void search(std::optional<QString> drive = std::nullopt) {
    notifier.scanDrive(drive);
    manual.runPending();
  }

  // Built on the fixture's bridge, recycler and activity log, so calls and records can be read
  // back from `services`.
  LargeFilesNotifier notifier{services.bridge, services.recycler, services.activity};
};

// Of the seven hits three stay: "c:/dir//a.bin" differs from the first only in drive case,
// separators and a doubled slash, and is dropped as a duplicate. The folder, the zero-byte file
// and the blank path are dropped too, while "A.bin " (other case, trailing space) stays with its
// spelling as sent.
TEST_F(LargeFilesTest, SearchListsEachFileOnceWithItsPathAsSent) {
  answerSearchWith({hit("C:\\dir\\a.bin", 300), hit("c:/dir//a.bin", 300), hit("C:\\dir\\A.bin ", 200),
                    hit("C:\\dir\\folder", 900, 1, true), hit("C:\\dir\\empty.bin", 0),
                    hit("C:\\dir\\undated.bin", 100, std::nullopt), hit("  ", 50)});
  search("D");

  const auto* call = services.log->callsOf("searchFiles").at(0);
  // Drive "D" is sent as the root "D:\\", with a 10 MiB floor and a cap of 2500 results.
  EXPECT_EQ(std::get<std::string>(*call->arguments.Find("rootPath")), "D:\\");
  EXPECT_EQ(call->arguments.Find("minSize")->IntegerOr(-1), 10 * 1024 * 1024);
  EXPECT_EQ(call->arguments.Find("maxResults")->IntegerOr(-1), 2500);

  const LargeFilesState& state = notifier.state();
  EXPECT_EQ(pathsOf(state.scannedFiles), (std::vector<QString>{"C:\\dir\\a.bin", "C:\\dir\\A.bin ", "C:\\dir\\undated.bin"}));
  EXPECT_FALSE(state.scannedFiles[2].modifiedTime.has_value());
  EXPECT_TRUE(state.hasScanned);
  EXPECT_FALSE(state.isScanning);
  // The message counts the files kept, not the seven hits sent.
  EXPECT_EQ(state.statusMessage, QString("Found 3 large files on drive D:"));
}

TEST_F(LargeFilesTest, FiltersBySizeAndCategoryAndSorts) {
  constexpr int64_t mb = 1024 * 1024;
  answerSearchWith({hit("C:\\v\\b.mp4", 100 * mb - 1, 300), hit("C:\\v\\a.MKV", 100 * mb, 100),
                    hit("C:\\v\\C.iso", 700 * mb, 200), hit("C:\\v\\d.log", 200 * mb, std::nullopt)});
  search();

  // Of b.mp4 at 100 MiB minus one byte and a.MKV at exactly 100 MiB, only a.MKV passes the default
  // filter.
  LargeFilesState state = notifier.state();  // > 100 MB by default: exactly 100 MB passes
  state.sort = LargeFileSort::sizeDesc;
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\C.iso", "C:\\v\\d.log", "C:\\v\\a.MKV"}));
  state.sort = LargeFileSort::sizeAsc;
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\a.MKV", "C:\\v\\d.log", "C:\\v\\C.iso"}));
  state.sort = LargeFileSort::nameAsc;
  // Names compare without regard to case: "a.MKV" < "C.iso" < "d.log".
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\a.MKV", "C:\\v\\C.iso", "C:\\v\\d.log"}));
  state.sort = LargeFileSort::dateDesc;  // an undated file comes last
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\C.iso", "C:\\v\\a.MKV", "C:\\v\\d.log"}));

  state.sizeFilter = LargeFileSizeFilter::gt50MB;
  state.category = LargeFileCategory::video;
  state.sort = LargeFileSort::sizeDesc;
  // Lowering the floor to 50 MB lets b.mp4 back in, and the upper-case "MKV" still counts as
  // video.
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\a.MKV", "C:\\v\\b.mp4"}));
  state.category = LargeFileCategory::safeToClear;
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\d.log"}));
}

// What deleting a file frees is what it holds on disk: a sparse image of 20 GiB that holds a
// few blocks ranks and filters by those, and shows them.
TEST_F(LargeFilesTest, FilesRankAndFilterByWhatTheyHoldOnDisk) {
  constexpr int64_t mb = 1024 * 1024;
  // disk.img is 20 GiB long but holds 12 MiB, and b.mkv is 30 MiB long but holds 40 MiB.
  answerSearchWith({hit("C:\\vm\\disk.img", 12 * mb, 1, false, int64_t{20} << 30), hit("C:\\v\\a.mkv", 150 * mb),
                    hit("C:\\v\\b.mkv", 40 * mb, 1, false, 30 * mb)});
  search();

  LargeFilesState state = notifier.state();
  state.sort = LargeFileSort::sizeDesc;
  state.sizeFilter = LargeFileSizeFilter::all;
  // Ranked by what they hold: 150 MiB, 40 MiB, 12 MiB, so the 20 GiB image comes last and shows 12
  // MiB as its size.
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\a.mkv", "C:\\v\\b.mkv", "C:\\vm\\disk.img"}));
  EXPECT_EQ(filteredLargeFiles(state).back().sizeBytes, 12 * mb);
  state.sizeFilter = LargeFileSizeFilter::gt50MB;
  // Over 50 MB only a.mkv remains; b.mkv at 40 MiB held is dropped, and its 30 MiB length is never
  // used.
  EXPECT_EQ(pathsOf(filteredLargeFiles(state)), (std::vector<QString>{"C:\\v\\a.mkv"}));
}

// Changing the sort keeps the selection, while changing the category or the size filter empties
// it, even when the selected file would still be shown.
TEST_F(LargeFilesTest, FiltersEmptyTheSelectionAndTheSortKeepsIt) {
  answerSearchWith({hit("C:\\a.bin", 200 * 1024 * 1024)});
  search();
  notifier.toggleSelect("C:\\a.bin");
  notifier.setSort(LargeFileSort::nameAsc);
  EXPECT_TRUE(notifier.state().selectedPaths.contains("C:\\a.bin"));
  notifier.setCategory(LargeFileCategory::video);
  EXPECT_TRUE(notifier.state().selectedPaths.empty());
  notifier.selectAll(notifier.state().scannedFiles);
  notifier.setSizeFilter(LargeFileSizeFilter::gt1GB);
  EXPECT_TRUE(notifier.state().selectedPaths.empty());
}

TEST_F(LargeFilesTest, SelectingTheCurrentDriveDoesNotSearchAndAnotherSearchesAtOnce) {
  answerSearchWith({});
  // C is already the selected drive, so choosing it again sends no search.
  notifier.selectDrive("C");
  manual.runPending();
  EXPECT_TRUE(services.log->callsOf("searchFiles").empty());

  services.log->handlers["searchFiles"] = [](const EncodableMap&) { return failure("SEARCH_ERROR", "x"); };
  search();
  ASSERT_TRUE(notifier.state().errorMessage.has_value());
  notifier.toggleSelect("C:\\x");
  answerSearchWith({});
  // A different drive clears the selection and the error and searches at once; the failed search
  // and this one make two calls.
  notifier.selectDrive("D");
  EXPECT_EQ(notifier.state().selectedDrive, "D");
  EXPECT_TRUE(notifier.state().selectedPaths.empty());
  EXPECT_FALSE(notifier.state().errorMessage.has_value());
  EXPECT_EQ(services.log->callsOf("searchFiles").size(), 2u);
}

TEST_F(LargeFilesTest, AFailedSearchKeepsTheSameDrivesFilesButNotAnotherDrives) {
  answerSearchWith({hit("C:\\a.bin", 200 * 1024 * 1024)});
  search("C");
  services.log->handlers["searchFiles"] = [](const EncodableMap&) { return failure("SEARCH_ERROR", "boom"); };

  search("C");
  EXPECT_EQ(notifier.state().scannedFiles.size(), 1u);
  EXPECT_TRUE(notifier.state().errorMessage.value_or("").startsWith(
      "Failed to scan drive C: AppException: Failed to search files."))
      << notifier.state().errorMessage.value_or("").toStdString();

  // The handler still fails, but since D is another drive C's file is dropped rather than kept.
  search("D");
  EXPECT_TRUE(notifier.state().scannedFiles.empty());
  EXPECT_EQ(notifier.state().selectedDrive, "D");
}

TEST_F(LargeFilesTest, AnOlderSearchAnsweringLateChangesNothing) {
  // Held calls wait unanswered until answer(name, index, reply) answers the call at that index, so
  // the answers can come back in either order.
  services.log->held.insert("searchFiles");
  notifier.scanDrive("C");
  notifier.scanDrive("D");
  services.log->answer("searchFiles", 1, success(EncodableList{hit("D:\\new.bin", 50'000'000)}));
  manual.runPending();
  // The older C search answers last and is ignored: the list, the drive and the scanning flag stay
  // as the D answer left them.
  services.log->answer("searchFiles", 0, success(EncodableList{hit("C:\\old.bin", 50'000'000)}));
  manual.runPending();
  EXPECT_EQ(pathsOf(notifier.state().scannedFiles), (std::vector<QString>{"D:\\new.bin"}));
  EXPECT_EQ(notifier.state().selectedDrive, "D");
  EXPECT_FALSE(notifier.state().isScanning);
}

TEST_F(LargeFilesTest, ABulkRecycleDropsRecordsAndReportsOnlyWhatMoved) {
  answerSearchWith({hit("C:\\1.bin", 100), hit("C:\\2.bin", 200), hit("C:\\3.bin", 300), hit("C:\\4.bin", 400),
                    hit("C:\\5.bin", 500)});
  search();
  notifier.selectAll(notifier.state().scannedFiles);
  // The fake recycler reports every path sent as moved except these two.
  services.recycleRefusing({"C:\\2.bin", "C:\\4.bin"});

  bool result = false;
  notifier.recycleSelected().then([&](bool moved) { result = moved; });
  EXPECT_TRUE(notifier.state().isDeleting);
  bool again = true;
  // A second bulk recycle while the first is running resolves false and sends no call of its own.
  notifier.recycleSelected().then([&](bool moved) { again = moved; });  // while the first runs
  manual.runPending();

  EXPECT_TRUE(result);
  EXPECT_FALSE(again);
  EXPECT_EQ(services.log->callsOf("recyclePaths").size(), 1u);
  // All five paths went out in one call; only the refused two remain listed afterward.
  EXPECT_EQ(services.recycledPaths(),
            (std::vector<std::string>{"C:\\1.bin", "C:\\2.bin", "C:\\3.bin", "C:\\4.bin", "C:\\5.bin"}));
  const LargeFilesState& state = notifier.state();
  EXPECT_EQ(pathsOf(state.scannedFiles), (std::vector<QString>{"C:\\2.bin", "C:\\4.bin"}));
  EXPECT_TRUE(state.selectedPaths.empty());
  EXPECT_FALSE(state.isDeleting);
  EXPECT_EQ(state.statusMessage, QString("Moved 3 files to Recycle Bin (2 files were skipped or locked)."));
  const auto records = services.activity.records();
  ASSERT_EQ(records.size(), 1u);
  // The record counts only what moved: 100 + 300 + 500 = 900 bytes over 3 files.
  EXPECT_EQ(records[0].bytesAffected, 900);
  EXPECT_EQ(records[0].itemCount, 3);
  EXPECT_EQ(records[0].description, "Removed 3 large files (900 B)");
  EXPECT_EQ(records[0].category, ActivityCategory::largeFiles);
}

TEST_F(LargeFilesTest, ARecycleThatMovesNothingOrFailsKeepsEverything) {
  answerSearchWith({hit("C:\\1.bin", 100), hit("C:\\locked.bin", 200)});
  search();
  services.recycleRefusing({"C:\\1.bin", "C:\\locked.bin"});

  // Selected first so the test can show a refused single recycle leaves the selection alone.
  notifier.toggleSelect("C:\\locked.bin");
  notifier.recycleSingle("C:\\locked.bin");
  manual.runPending();
  EXPECT_EQ(notifier.state().errorMessage,
            QString("Failed to move \"locked.bin\" to Recycle Bin. It may be locked by another app."));
  EXPECT_TRUE(notifier.state().selectedPaths.contains("C:\\locked.bin"));

  // Every selected file is refused, so nothing moved and the bulk message replaces the single one.
  notifier.recycleSelected();
  manual.runPending();
  EXPECT_EQ(notifier.state().errorMessage,
            QString("Could not move selected files to Recycle Bin. Files may be in use or protected."));

  // A failed call rather than a refusal: the message takes the error's text, and the files and the
  // empty activity log stay as they were.
  services.log->handlers["recyclePaths"] = [](const EncodableMap&) { return failure("RECYCLE_ERROR", "x"); };
  notifier.recycleSelected();
  manual.runPending();
  EXPECT_TRUE(notifier.state().errorMessage->startsWith("Error moving files: AppException: Failed to move files"));
  EXPECT_EQ(notifier.state().scannedFiles.size(), 2u);
  EXPECT_TRUE(services.activity.records().empty());
}

TEST_F(LargeFilesTest, ASingleRecycleRecordsTheFile) {
  answerSearchWith({hit("C:\\big.iso", 4096), hit("C:\\other.bin", 10)});
  search();
  // An empty refusal list lets every path move.
  services.recycleRefusing({});
  bool result = false;
  notifier.recycleSingle("C:\\big.iso").then([&](bool moved) { result = moved; });
  manual.runPending();
  EXPECT_TRUE(result);
  EXPECT_EQ(pathsOf(notifier.state().scannedFiles), (std::vector<QString>{"C:\\other.bin"}));
  EXPECT_EQ(notifier.state().statusMessage, QString("Moved \"big.iso\" to Recycle Bin."));
  const auto records = services.activity.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].title, "Large File Recycled");
  EXPECT_EQ(records[0].description, "Recycled big.iso");
  EXPECT_EQ(records[0].bytesAffected, 4096);
}

}  // namespace
}  // namespace volmera
