// The search screen over the real search controller and drive list, with the method channel
// faked: the typing debounce and the ways a search starts, the quick tiles, the body's views,
// the filters, the status bar and selection, the drive chips, the hit rows and their actions,
// recycling, a refresh of a long list, and both themes.
#include "app/features/search/search_screen.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_theme.h"
#include "app/core/utils/date_format.h"
#include "app/features/file_tools/user_folders.h"
#include "app/features/search/search_hit_delegate.h"
#include "app/widgets/buttons.h"
#include "app/widgets/card.h"
#include "app/widgets/chips.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/snack_bar.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

constexpr int64_t kMiB = 1024 * 1024;

// Builds one searchFiles result. The name is the text after the last backslash, and the extension
// is the text after the last dot in that name, or empty when there is none, as for
// "C:\Data\notes".
EncodableValue hit(const QString& path, int64_t size = 10, int64_t modified = 1700000000) {
  const QString name = path.mid(path.lastIndexOf('\\') + 1);
  const qsizetype dot = name.lastIndexOf('.');
  return EncodableMap{{"path", path.toStdString()},
                      {"name", name.toStdString()},
                      {"extension", dot < 0 ? std::string() : name.mid(dot + 1).toStdString()},
                      {"sizeBytes", size},
                      {"modifiedTime", modified},
                      {"isDirectory", false}};
}

// Each drive reports 2^40 bytes in total with half of them free.
EncodableValue drive(const char* letter) {
  return EncodableMap{{"driveLetter", letter}, {"totalBytes", int64_t{1} << 40}, {"freeBytes", int64_t{1} << 39},
                      {"driveType", int64_t{3}}};
}

// Expects the key to be present and to hold a string.
std::string text(const EncodableMap& map, const char* key) { return std::get<std::string>(*map.Find(key)); }

// An encoded integer may arrive as either a 32-bit or a 64-bit value, so both are accepted.
int64_t integer(const EncodableMap& map, const char* key) {
  const EncodableValue& value = *map.Find(key);
  if (const auto* small = std::get_if<int32_t>(&value)) return *small;
  return std::get<int64_t>(value);
}

// What one searchFiles call asked for.
struct SentSearch {
  std::string root, query, extension;
  int64_t minSize = 0, maxSize = 0;
  // The defaulted equality lets EXPECT_EQ compare whole vectors of sent searches.
  bool operator==(const SentSearch&) const = default;
};

// GoogleTest calls this to print a SentSearch when an assertion fails.
void PrintTo(const SentSearch& s, std::ostream* os) {
  *os << "{" << s.root << " | " << s.query << " | " << s.extension << " | " << s.minSize << ".." << s.maxSize << "}";
}

// Each test starts with a fake method channel that records every call and can hold answers back.
// The fake offers drives C and D, a recycle handler that refuses the paths in refused_, and a
// search that finds nothing.
class SearchScreenTest : public ::testing::Test {
 protected:
  SearchScreenTest() {
    // The app's bridge over a channel whose answers the test can hold back.
    NativeBridgeService::instance().setChannel(
        std::make_unique<testing::FakeMethodChannel>(services_.calls, services_.handlers, services_.held));
    (*services_.handlers)["getDrives"] = [](const EncodableValue&) {
      return testing::successReply(EncodableList{drive("C"), drive("D")});
    };
    (*services_.handlers)["recyclePaths"] = [this](const EncodableValue& arguments) {
      return testing::recycleReply(
          arguments, [this](const std::string& path) { return refused_.contains(QString::fromStdString(path)); }, 10);
    };
    // Searches return no hits until a test calls answer with its own list.
    answer({});
  }

  // Replaces the searchFiles handler; every later search, whatever its arguments, gets this same
  // list, so filtering and sorting are left to the screen.
  void answer(EncodableList hits) {
    (*services_.handlers)["searchFiles"] = [hits](const EncodableValue&) { return testing::successReply(hits); };
  }

  // Builds a screen on the current scope, shows and activates it, then drains scheduled work and
  // events so its first loads finish. Tests that reset only screen_ keep the controller's state,
  // while tests that also replace scope_ start from nothing.
  void open() {
    screen_ = std::make_unique<SearchScreen>(*scope_);
    applyTheme(screen_.get(), AppTheme::dark());
    screen_->resize(1280, 860);
    screen_->show();
    QApplication::setActiveWindow(screen_.get());
    scheduler_.runPending();
    QApplication::processEvents();
  }

  // Drains the manual scheduler and then Qt's event queue.
  void settle() {
    scheduler_.runPending();
    QApplication::processEvents();
  }

  // Rebuilt from the recorded calls on every use, so it lists every searchFiles call made so far,
  // in order.
  std::vector<SentSearch> searches() const {
    std::vector<SentSearch> sent;
    for (const auto& call : *services_.calls) {
      if (call.method != "searchFiles") continue;
      const auto& map = std::get<EncodableMap>(call.arguments);
      sent.push_back({text(map, "rootPath"), text(map, "query"), text(map, "extension"), integer(map, "minSize"),
                      integer(map, "maxSize")});
    }
    return sent;
  }

  // Gathers both a single "path" argument and a "paths" list, so one helper serves openFile,
  // openInExplorer and recyclePaths.
  std::vector<std::string> pathsOf(const std::string& method) const {
    std::vector<std::string> paths;
    for (const auto& call : *services_.calls) {
      if (call.method != method) continue;
      const auto& map = std::get<EncodableMap>(call.arguments);
      if (const auto* one = map.Find("path")) paths.push_back(std::get<std::string>(*one));
      if (const auto* many = map.Find("paths")) {
        for (const auto& path : std::get<EncodableList>(*many)) paths.push_back(std::get<std::string>(path));
      }
    }
    return paths;
  }

  // The keys of the rows the list shows now, after the filters and the sort.
  QStringList rowKeys() const {
    QStringList keys;
    for (const ListRow& row : screen_->hitList()->rowModel().rows()) keys << row.key;
    return keys;
  }

  // Collects every SnackBar under the screen, so a snack from an earlier step still counts.
  QStringList snackTexts() const {
    QStringList texts;
    for (const SnackBar* bar : screen_->findChildren<SnackBar*>()) texts << bar->text();
    return texts;
  }

  // Scrolls the row into view first, because the click lands on the checkbox rectangle inside the
  // viewport.
  void clickCheck(int row) {
    RowListView* list = screen_->hitList();
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkRect(row).center());
    settle();
  }

  // The action index selects a row button; in these tests 0 opens the file, 1 shows it in the
  // explorer, 2 copies its path and 3 asks to recycle it.
  void clickAction(int row, size_t action) {
    RowListView* list = screen_->hitList();
    list->scrollTo(list->model()->index(row, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(row, action).center());
    settle();
  }

  // Return starts the search at once, without the typing wait.
  void search(const QString& query) {
    screen_->queryField()->setText(query);
    QTest::keyClick(screen_->queryField(), Qt::Key_Return);
    settle();
  }

  SearchNotifier& controller() { return *scope_->read(searchProvider); }

  // The members are built in declaration order, so scheduler_ and services_ exist before host_
  // receives them. They are destroyed in reverse order, so screen_ goes before scope_.
  ManualScheduler scheduler_;
  testing::ScanServices services_{std::filesystem::path(VOLMERA_TEST_SCRATCH) / "search_screen.json"};
  testing::ScreenTestHost host_{services_, scheduler_};
  std::unique_ptr<ProviderScope> scope_ = std::make_unique<ProviderScope>();
  std::unique_ptr<SearchScreen> screen_;
  // Paths that the fake recyclePaths handler reports as not moved.
  QSet<QString> refused_;
};

TEST_F(SearchScreenTest, TypingSearchesOnce350msAfterTheLastKeystrokeAndEnterAtOnce) {
  open();
  QTest::keyClicks(screen_->queryField(), "a");
  // A single character waits a full second and still sends nothing.
  scheduler_.advance(1000ms);
  EXPECT_TRUE(searches().empty()) << "one character does not search";

  QTest::keyClicks(screen_->queryField(), "b");
  scheduler_.advance(349ms);
  EXPECT_TRUE(searches().empty());
  scheduler_.advance(1ms);
  // With the folder left alone, the search runs from C:\.
  ASSERT_EQ(searches(), (std::vector<SentSearch>{{"C:\\", "ab", "", 0, 0}}));

  // Once a search ran, every change searches again, also emptying the field.
  screen_->queryField()->clear();
  scheduler_.advance(350ms);
  ASSERT_EQ(searches().size(), 2u);
  EXPECT_EQ(searches()[1].query, "");

  // Enter searches at once and drops the pending wait.
  QTest::keyClicks(screen_->queryField(), "cd");
  QTest::keyClick(screen_->queryField(), Qt::Key_Return);
  settle();
  ASSERT_EQ(searches().size(), 3u);
  EXPECT_EQ(searches()[2].query, "cd");
  // After Enter, the debounce that the typing started must not fire a second search.
  scheduler_.advance(1000ms);
  EXPECT_EQ(searches().size(), 3u);
}

TEST_F(SearchScreenTest, TheFieldsGoIntoTheSearchWithoutTheirBlanksAndCancelStopsIt) {
  open();
  screen_->queryField()->setText("  invoice ");
  screen_->extensionField()->setText(" pdf ");
  screen_->folderField()->setText(" D:\\docs ");
  // Holding the answers keeps the search running, so the button turns into Cancel.
  services_.held->holding = true;
  screen_->actionButton()->click();
  settle();
  EXPECT_EQ(searches(), (std::vector<SentSearch>{{"D:\\docs", "invoice", "pdf", 0, 0}}));
  EXPECT_EQ(screen_->actionButton()->text(), "Cancel");
  EXPECT_EQ(screen_->bodyName(), "searching");
  // The search sends the trimmed folder, while the progress line shows the field's text with its
  // blanks.
  EXPECT_EQ(screen_->progressDetail(), "Traversing directories on  D:\\docs ");

  screen_->actionButton()->click();
  settle();
  EXPECT_EQ(services_.callsOf("cancelSearch"), 1);
  // The held answers are indexed in call order, so the cancel's answer is index 1 and the search's
  // is 0.
  services_.held->deliver(1);  // the cancel's answer
  settle();
  EXPECT_EQ(screen_->actionButton()->text(), "Search");
  // The late answer of the stopped search must not bring the Cancel button back.
  services_.held->deliver(0);  // the stopped search's answer, later
  settle();
  EXPECT_EQ(screen_->actionButton()->text(), "Search");
}

TEST_F(SearchScreenTest, QuickTilesSearchByTheirCategoryAndSize) {
  const struct {
    SearchScreen::QuickTile tile;
    SentSearch sent;
  } cases[] = {
      {SearchScreen::QuickTile::largeVideos,
       {"C:\\", "", extensions(SearchCategory::videos).join(',').toStdString(), 100 * kMiB, 1024 * kMiB}},
      {SearchScreen::QuickTile::archives, {"C:\\", "", extensions(SearchCategory::archives).join(',').toStdString(), 0, 0}},
      {SearchScreen::QuickTile::documents, {"C:\\", "", "pdf,doc,docx,txt,rtf,odt,xlsx,xls,csv,pptx,ppt,md,epub", 0, 0}},
      {SearchScreen::QuickTile::photos, {"C:\\", "", extensions(SearchCategory::images).join(',').toStdString(), 0, 0}},
      {SearchScreen::QuickTile::sourceCode, {"C:\\", "", extensions(SearchCategory::code).join(',').toStdString(), 0, 0}},
      {SearchScreen::QuickTile::recentDownloads,
       {presentedPath(downloadsFolder()).toStdString(), "", "", 0, 0}},
  };
  // Every tile gets a fresh scope and screen and a cleared call log, so exactly one search is
  // recorded per tile and no state carries over from the one before.
  for (const auto& c : cases) {
    services_.calls->clear();
    screen_.reset();
    scope_ = std::make_unique<ProviderScope>();
    open();
    QTest::mouseClick(screen_->quickTileCard(c.tile), Qt::LeftButton);
    settle();
    EXPECT_EQ(searches(), (std::vector<SentSearch>{c.sent})) << static_cast<int>(c.tile);
  }
  // The last tile, recentDownloads, left the folder field on the downloads folder.
  EXPECT_EQ(screen_->folderField()->text(), presentedPath(downloadsFolder()));
}

TEST_F(SearchScreenTest, ATileEmptyingTheQueryRunsItsSearchAgainAndShowsOnlyItsWindow) {
  answer({hit("C:\\v\\small.mp4", 50 * kMiB), hit("C:\\v\\mid.mkv", 200 * kMiB), hit("C:\\v\\big.mp4", 2048 * kMiB),
          hit("C:\\v\\pack.zip", 300 * kMiB)});
  open();
  screen_->queryField()->setText("report");
  // The tile empties the query, and that change starts the debounced search checked below.
  screen_->runQuickTile(SearchScreen::QuickTile::largeVideos);
  settle();
  ASSERT_EQ(searches().size(), 1u);
  EXPECT_EQ(screen_->queryField()->text(), "");
  scheduler_.advance(350ms);
  ASSERT_EQ(searches().size(), 2u);
  EXPECT_EQ(searches()[1], searches()[0]) << "the second run uses the category and size the tile set";
  // The four hits come back unfiltered. mid.mkv at 200 MiB is the only video between 100 MiB and
  // 1024 MiB: small.mp4 is under the window, big.mp4 is over it and pack.zip is not a video.
  EXPECT_EQ(rowKeys(), QStringList{"C:\\v\\mid.mkv"});
  EXPECT_TRUE(screen_->categoryChip(SearchCategory::videos)->isChecked());
}

TEST_F(SearchScreenTest, TheBodyMovesFromWelcomeToProgressToHitsOrNoResults) {
  open();
  EXPECT_EQ(screen_->bodyName(), "welcome");
  EXPECT_EQ(screen_->statusText(), "");

  search("zzz");
  EXPECT_EQ(screen_->bodyName(), "noResults");
  EXPECT_EQ(screen_->noResultsMessage(), "No files matching \"zzz\" were found in C:\\");
  // A search that finds nothing still reports its count, its size and its time.
  EXPECT_TRUE(QRegularExpression("^Found 0 matches \\(0 B\\) in \\d+ms$").match(screen_->statusText()).hasMatch())
      << screen_->statusText().toStdString();
  screen_->runQuickTile(SearchScreen::QuickTile::archives);
  settle();
  // With a category set, the message names the filters instead of the query.
  EXPECT_EQ(screen_->noResultsMessage(), "No files match the specified filters in C:\\");

  answer({hit("C:\\a.txt"), hit("C:\\b.txt")});
  search("txt");
  EXPECT_EQ(screen_->bodyName(), "noResults") << "the archives category still hides text files";
  screen_->categoryChip(SearchCategory::all)->click();
  settle();
  EXPECT_EQ(screen_->bodyName(), "results");
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\a.txt", "C:\\b.txt"}));

  // A failed search keeps the hits it had.
  (*services_.handlers)["searchFiles"] = [](const EncodableValue&) { return testing::errorReply("SEARCH_ERROR", "x"); };
  search("txt2");
  EXPECT_EQ(screen_->bodyName(), "results");
  EXPECT_EQ(rowKeys().size(), 2);

  // Shown again, with the controller's hits, the fields read the last search.
  screen_.reset();
  // Only the screen is rebuilt here; the scope, and with it the controller's last search, stays.
  open();
  EXPECT_EQ(screen_->queryField()->text(), "txt2");
  EXPECT_EQ(screen_->folderField()->text(), "C:\\");
  EXPECT_EQ(screen_->bodyName(), "results");
}

TEST_F(SearchScreenTest, AFailedFirstSearchLeavesTheWelcomeView) {
  (*services_.handlers)["searchFiles"] = [](const EncodableValue&) { return testing::errorReply("SEARCH_ERROR", "x"); };
  open();
  search("report");
  // A failed search moves the body on from welcome, like one that finds nothing.
  EXPECT_EQ(screen_->bodyName(), "noResults");
}

TEST_F(SearchScreenTest, TheNoResultsButtons) {
  open();
  screen_->folderField()->setText("D:\\deep");
  screen_->extensionField()->setText("iso");
  controller().setSortBy(SearchSort::sizeDesc);
  controller().setDatePreset(SearchDatePreset::today);
  search("disk");
  ASSERT_EQ(screen_->bodyName(), "noResults");

  // Clearing all filters drops the extension and the date preset but keeps the sort, the query and
  // the folder, then searches again.
  screen_->clearAllFiltersButton()->click();
  settle();
  EXPECT_EQ(searches().back(), (SentSearch{"D:\\deep", "disk", "", 0, 0}));
  EXPECT_EQ(screen_->extensionField()->text(), "");
  EXPECT_EQ(controller().state().sortBy, SearchSort::sizeDesc);
  EXPECT_EQ(controller().state().datePreset, SearchDatePreset::any);
  EXPECT_EQ(screen_->queryField()->text(), "disk");

  screen_->searchRootButton()->click();
  settle();
  EXPECT_EQ(searches().back().root, "C:\\");
  EXPECT_EQ(screen_->folderField()->text(), "C:\\");
}

TEST_F(SearchScreenTest, CategoryChipsAndTheFilterPanelFilterWithoutSearching) {
  answer({hit("C:\\a.txt", 5), hit("C:\\b.png", 2 * kMiB), hit("C:\\c.png", 7)});
  open();
  search("x");
  const size_t sent = searches().size();

  screen_->categoryChip(SearchCategory::images)->click();
  settle();
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\b.png", "C:\\c.png"}));
  EXPECT_TRUE(screen_->categoryChip(SearchCategory::images)->isChecked());
  EXPECT_FALSE(screen_->categoryChip(SearchCategory::all)->isChecked());

  EXPECT_FALSE(screen_->filterPanel()->isVisible());
  screen_->filterButton()->click();
  EXPECT_TRUE(screen_->filterPanel()->isVisible());
  // The boxes are driven through their activated signal with the enum cast to an index, which
  // relies on the item order matching the enum order.
  emit screen_->sizeBox()->activated(static_cast<int>(SearchSizePreset::small));
  emit screen_->sortBox()->activated(static_cast<int>(SearchSort::sizeDesc));
  settle();
  // Among the images, only c.png at 7 B is under 1 MB; b.png at 2 MiB is not.
  EXPECT_EQ(rowKeys(), QStringList{"C:\\c.png"});
  EXPECT_EQ(screen_->sizeBox()->currentText(), "< 1 MB");
  emit screen_->sizeBox()->activated(static_cast<int>(SearchSizePreset::any));
  settle();
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\b.png", "C:\\c.png"})) << "largest first";

  screen_->queryField()->setText("kept");
  // Resetting the filters restores the name sort and the all category and leaves the query field
  // as it is.
  screen_->resetFiltersButton()->click();
  settle();
  EXPECT_EQ(controller().state().sortBy, SearchSort::nameAsc);
  EXPECT_EQ(screen_->sortBox()->currentText(), "Name (A-Z)");
  EXPECT_TRUE(screen_->categoryChip(SearchCategory::all)->isChecked());
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\a.txt", "C:\\b.png", "C:\\c.png"}));
  EXPECT_EQ(screen_->queryField()->text(), "kept");
  EXPECT_EQ(searches().size(), sent) << "no filter starts a search";

  screen_->filterButton()->click();
  EXPECT_FALSE(screen_->filterPanel()->isVisible());
}

TEST_F(SearchScreenTest, TheStatusBarCountsTheSelectionAndCopiesItsPaths) {
  answer({hit("C:\\a.txt", 5), hit("C:\\b.png", 7), hit("C:\\c.png", 11)});
  open();
  search("x");
  // The three sizes add up to 5 + 7 + 11 = 23 B.
  EXPECT_TRUE(QRegularExpression("^Found 3 matches \\(23 B\\) in \\d+ms$").match(screen_->statusText()).hasMatch())
      << screen_->statusText().toStdString();
  EXPECT_EQ(screen_->selectAllButton()->text(), "Select All");

  clickCheck(2);
  clickCheck(0);
  // Row 2 (c.png, 11 B) and then row 0 (a.txt, 5 B) give 16 B.
  EXPECT_EQ(screen_->statusText(), "2 items selected (16 B)");
  EXPECT_TRUE(screen_->hitList()->rowModel().rowAt(0).checked);
  screen_->copyPathsButton()->click();
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "C:\\c.png\nC:\\a.txt") << "in the order they were selected";
  EXPECT_TRUE(snackTexts().contains("2 paths copied to clipboard"));

  // Select All and Deselect All compare counts only, hidden selections included.
  screen_->categoryChip(SearchCategory::images)->click();
  settle();
  // Two of the two shown hits are selected, counting the hidden a.txt, so the button offers
  // Deselect All.
  EXPECT_EQ(screen_->selectAllButton()->text(), "Deselect All");
  EXPECT_EQ(screen_->statusText(), "2 items selected (16 B)") << "the hidden a.txt still counts";
  screen_->selectAllButton()->click();
  settle();
  EXPECT_TRUE(controller().state().selectedPaths.empty());
  // Select All then selects only the shown hits, b.png and c.png.
  screen_->selectAllButton()->click();
  settle();
  EXPECT_EQ(controller().state().selectedPaths.inOrder(), (std::vector<QString>{"C:\\b.png", "C:\\c.png"}));

  screen_->clearSelectionButton()->click();
  settle();
  // With nothing selected, the status counts the two shown images, 7 + 11 = 18 B.
  EXPECT_TRUE(QRegularExpression("^Found 2 matches \\(18 B\\)").match(screen_->statusText()).hasMatch());
}

TEST_F(SearchScreenTest, DriveChipsFollowTheFolderAndSearchTheirDrive) {
  open();
  // A star marks the chip whose drive matches the folder field.
  EXPECT_EQ(screen_->driveChips(), (QStringList{"C:*", "D:"}));
  screen_->folderField()->setText("d:\\photos");
  // The drive letter matches regardless of case; a bare "D:" without a backslash marks no chip.
  EXPECT_EQ(screen_->driveChips(), (QStringList{"C:", "D:*"}));
  screen_->folderField()->setText("D:");
  EXPECT_EQ(screen_->driveChips(), (QStringList{"C:", "D:"}));

  // A drive chip sets the folder, the controller's root and the search root to that drive's root.
  screen_->clickDriveChip("D");
  settle();
  EXPECT_EQ(screen_->folderField()->text(), "D:\\");
  EXPECT_EQ(controller().state().rootPath, "D:\\");
  EXPECT_EQ(searches().back().root, "D:\\");

  (*services_.handlers)["getDrives"] = [](const EncodableValue&) { return testing::errorReply("DRIVE_ERROR", "x"); };
  screen_.reset();
  scope_ = std::make_unique<ProviderScope>();
  open();
  // When the drive list fails, no chips are shown.
  EXPECT_TRUE(screen_->driveChips().isEmpty());
}

TEST_F(SearchScreenTest, TheFolderPickerSetsTheFolderAndSearches) {
  (*services_.handlers)["pickFolder"] = [](const EncodableValue&) { return testing::successReply(EncodableValue()); };
  open();
  // A null answer, as from a cancelled picker, keeps the folder and starts no search.
  screen_->pickFolder();
  settle();
  EXPECT_EQ(screen_->folderField()->text(), "C:\\");
  EXPECT_TRUE(searches().empty());

  (*services_.handlers)["pickFolder"] = [](const EncodableValue&) { return testing::successReply("D:\\photos"); };
  screen_->pickFolder();
  settle();
  EXPECT_EQ(screen_->folderField()->text(), "D:\\photos");
  // A picked folder searches at once with an empty query.
  EXPECT_EQ(searches(), (std::vector<SentSearch>{{"D:\\photos", "", "", 0, 0}}));
}

TEST_F(SearchScreenTest, HitRowsKeepExactPathsAndPickOutTheQuery) {
  answer({hit("C:\\Data\\Report.txt", 1536, 1700000000), hit("C:\\Data\\report.txt", 0), hit("C:\\Data\\notes")});
  open();
  // Rows sort by name, and letter case only counts as a tie-break here.
  search("rep");
  // Names that differ only in letter case are two files here.
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\Data\\notes", "C:\\Data\\Report.txt", "C:\\Data\\report.txt"}));
  const ListRow& row = screen_->hitList()->rowModel().rowAt(1);
  EXPECT_EQ(row.title, "Report.txt");
  EXPECT_EQ(row.subtitle, "C:\\Data");
  // 1536 B is shown as 1.5 KB, and the subtitle is the parent folder.
  EXPECT_EQ(row.trailing, "1.5 KB");
  EXPECT_EQ(row.trailingDetail, formatDate(QDateTime::fromSecsSinceEpoch(1700000000), "yyyy-MM-dd HH:mm"));
  ASSERT_TRUE(row.badge.has_value());
  EXPECT_EQ(row.badge->text, "TXT");
  // The notes hit has no extension, so it gets no badge.
  EXPECT_FALSE(screen_->hitList()->rowModel().rowAt(0).badge.has_value());

  // The highlight follows the field as it is now, not the query that found the hits.
  screen_->queryField()->setText(" ort ");
  EXPECT_EQ(screen_->highlightText(), " ort ");
  // The tile empties the query field, so nothing is highlighted any more.
  screen_->runQuickTile(SearchScreen::QuickTile::documents);
  EXPECT_EQ(screen_->highlightText(), "");

  // Each span is (start, length). The text is trimmed and matched regardless of case, so " report
  // " in "my_REPORT.txt" gives (3, 6). Only the first match counts, so "an" in "banana" gives (1,
  // 2), and blank or unmatched text gives none.
  const struct {
    const char* name;
    const char* text;
    std::optional<std::pair<int, int>> span;
  } cases[] = {
      {"Report.txt", "rep", std::make_pair(0, 3)},
      {"my_REPORT.txt", " report ", std::make_pair(3, 6)},
      {"banana", "an", std::make_pair(1, 2)},
      {"a.txt", "", std::nullopt},
      {"a.txt", "   ", std::nullopt},
      {"a.txt", "zz", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(highlightSpan(c.name, c.text), c.span) << c.name << " / " << c.text;
}

// The list marks the focused hit with the theme's outline, as every list does; the hit's card
// adds no frame of its own, so the outline is the only thing the focus changes.
TEST_F(SearchScreenTest, AFocusedHitIsMarkedOnceWithTheThemesOutline) {
  answer({hit("C:\\Data\\Report.txt", 1536), hit("C:\\Data\\report.doc")});
  open();
  search("rep");
  RowListView* list = screen_->hitList();
  list->setCurrentKey("C:\\Data\\Report.txt");
  settle();
  ASSERT_FALSE(list->hasFocus());
  // The viewport's rectangle in the screen's own coordinates, so both grabs cover just the list.
  const QRect area(list->viewport()->mapTo(screen_.get(), QPoint(0, 0)), list->viewport()->size());
  const QImage unfocused = screen_->grab(area).toImage();
  list->setFocus(Qt::TabFocusReason);
  settle();
  const QImage focused = screen_->grab(area).toImage();
  std::filesystem::create_directories(VOLMERA_SCREENSHOTS_DIR);
  EXPECT_TRUE(focused.save(VOLMERA_SCREENSHOTS_DIR "/search_hit_focused.png"));

  // The expected image is the unfocused grab with the focus mark painted on the current row, inset
  // by 2 and 1 pixels.
  QImage expected = unfocused.convertToFormat(focused.format());
  {
    QPainter painter(&expected);
    paintFocusMark(painter, list->visualRect(list->currentIndex()).adjusted(2, 1, -2, -1), AppPalette::dark());
  }
  int differing = 0;
  for (int y = 0; y < focused.height(); ++y) {
    for (int x = 0; x < focused.width(); ++x) {
      const QColor a = focused.pixelColor(x, y);
      const QColor b = expected.pixelColor(x, y);
      const int difference = std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()),
                                       std::abs(a.blue() - b.blue())});
      // A channel difference of up to 2 is tolerated, to allow for the format conversion and
      // anti-aliasing.
      if (difference > 2) ++differing;
    }
  }
  EXPECT_EQ(differing, 0) << "the focused hit shows more than the list's outline";
  // Guards against a pass where the focus changed nothing at all.
  EXPECT_NE(focused, unfocused) << "the focused hit shows no outline";
}

TEST_F(SearchScreenTest, RowButtonsActOnTheExactPath) {
  // The space before the extension shows that each action passes the path exactly as found.
  answer({hit("C:\\Data\\Report .txt")});
  open();
  search("rep");
  clickAction(0, 0);
  clickAction(0, 1);
  clickAction(0, 2);
  EXPECT_EQ(pathsOf("openFile"), std::vector<std::string>{"C:\\Data\\Report .txt"});
  EXPECT_EQ(pathsOf("openInExplorer"), std::vector<std::string>{"C:\\Data\\Report .txt"});
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "C:\\Data\\Report .txt");
  EXPECT_TRUE(snackTexts().contains("File path copied to clipboard"));

  clickAction(0, 3);
  auto* dialog = screen_->findChild<ConfirmDialog*>("confirmDelete");
  ASSERT_NE(dialog, nullptr);
  // Cancelling the delete question sends nothing to recycle.
  dialog->cancelButton()->click();
  settle();
  EXPECT_TRUE(pathsOf("recyclePaths").empty());
}

TEST_F(SearchScreenTest, RecyclingAsksFirstAndReportsOnlyWhatMoved) {
  answer({hit("C:\\a.txt", 5), hit("C:\\b.txt", 7), hit("C:\\locked.txt", 11)});
  // The fake recycle handler reports locked.txt as not moved.
  refused_ = {"C:\\locked.txt"};
  open();
  search("x");

  const DiskSearchResult a = controller().state().results.at(0);
  ConfirmDialog* dialog = screen_->confirmDelete(a);
  EXPECT_EQ(dialog->confirmButton()->text(), "Move to Bin");
  EXPECT_EQ(dialog->cancelButton()->text(), "Cancel");
  dialog->confirmButton()->click();
  settle();
  EXPECT_EQ(pathsOf("recyclePaths"), std::vector<std::string>{"C:\\a.txt"});
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\b.txt", "C:\\locked.txt"}));
  EXPECT_TRUE(snackTexts().contains("Moved \"a.txt\" to Recycle Bin"));

  // Once a.txt is gone, index 1 is locked.txt; it is refused, so its row stays.
  screen_->confirmDelete(controller().state().results.at(1))->confirmButton()->click();
  settle();
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\b.txt", "C:\\locked.txt"}));
  EXPECT_TRUE(snackTexts().contains("Could not move \"locked.txt\" to Recycle Bin"));

  EXPECT_EQ(screen_->confirmBatchDelete(), nullptr) << "nothing selected";
  clickCheck(0);
  // Rows 0 and 1 are now b.txt and locked.txt.
  clickCheck(1);
  dialog = screen_->confirmBatchDelete();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->confirmButton()->text(), "Recycle 2 Files");
  dialog->confirmButton()->click();
  settle();
  EXPECT_EQ(rowKeys(), QStringList{"C:\\locked.txt"});
  // Only b.txt moves, so locked.txt is the only row left.
  EXPECT_TRUE(snackTexts().contains("Moved 1 files to Recycle Bin; 1 could not be moved"));
}

// The whole selection goes in one call; until its answer the button that sent it is busy and
// the selection cannot be sent again; then exactly the hits that moved leave the list.
TEST_F(SearchScreenTest, ABulkRecycleIsOneCallWhoseButtonIsBusyUntilTheAnswer) {
  answer({hit("C:\\a.txt", 5), hit("C:\\b.txt", 7), hit("C:\\locked.txt", 11), hit("C:\\z.txt", 13)});
  refused_ = {"C:\\locked.txt"};
  open();
  search("x");
  for (int row : {0, 1, 2}) clickCheck(row);
  auto* button = qobject_cast<PrimaryButton*>(screen_->recycleSelectedButton());
  ASSERT_NE(button, nullptr);
  EXPECT_FALSE(button->isBusy());

  // Holds the recycle answer so that the busy state can be observed.
  services_.held->holding = true;
  button->click();
  auto* dialog = screen_->findChild<ConfirmDialog*>("confirmBatchDelete");
  ASSERT_NE(dialog, nullptr);
  dialog->confirmButton()->click();
  settle();
  EXPECT_TRUE(button->isBusy());
  EXPECT_FALSE(button->isEnabled());
  // While the selection is on its way, no second batch question can be opened.
  EXPECT_EQ(screen_->confirmBatchDelete(), nullptr) << "the selection is on its way already";
  std::filesystem::create_directories(VOLMERA_SCREENSHOTS_DIR);
  EXPECT_TRUE(screen_->grab().save(VOLMERA_SCREENSHOTS_DIR "/search_recycling_selection.png"));
  EXPECT_EQ(pathsOf("recyclePaths"), (std::vector<std::string>{"C:\\a.txt", "C:\\b.txt", "C:\\locked.txt"}));
  EXPECT_EQ(rowKeys().size(), 4);

  services_.held->holding = false;
  // Index 0 is the held recycle answer, the first call held since holding began.
  services_.held->deliver(0);
  settle();
  // a.txt and b.txt moved; the refused locked.txt and the unselected z.txt stay.
  EXPECT_EQ(rowKeys(), (QStringList{"C:\\locked.txt", "C:\\z.txt"}));
  EXPECT_FALSE(button->isBusy());
  EXPECT_EQ(services_.callsOf("recyclePaths"), 1);
  const ActivityHistory records = ActivityService::instance().records();
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records[0].title, "Recycled 2 search items");
  // The record counts the two moved files and their 5 + 7 = 12 bytes.
  EXPECT_EQ(records[0].bytesAffected, 12);
}

TEST_F(SearchScreenTest, TheBatchQuestionNamesTheCountAndSize) {
  answer({hit("C:\\a.txt", 1024), hit("C:\\b.txt", 1024)});
  open();
  search("x");
  controller().selectAll();
  settle();
  ConfirmDialog* dialog = screen_->confirmBatchDelete();
  ASSERT_NE(dialog, nullptr);
  QStringList texts;
  for (const QLabel* label : dialog->findChildren<QLabel*>()) texts << label->text();
  EXPECT_TRUE(texts.contains("Recycle 2 Selected Files")) << texts.join(" | ").toStdString();
  // Two files of 1024 B each make 2048 B, shown as 2.0 KB.
  EXPECT_TRUE(texts.contains("Are you sure you want to move 2 files (2.0 KB) to the Recycle Bin?"))
      << texts.join(" | ").toStdString();
  dialog->cancelButton()->click();
  settle();
  EXPECT_EQ(rowKeys().size(), 2);
}

TEST_F(SearchScreenTest, ALongListKeepsItsScrollAndCurrentRowAcrossARefreshAndAFilter) {
  EncodableList hits;
  for (int i = 0; i < 2500; ++i) {
    // Four-digit names keep name order equal to index order, so row 1201 is file1201.txt. Odd
    // indexes are txt files and even ones are png files, so half of the 2500 are images.
    hits.push_back(hit(QString("C:\\many\\file%1.%2").arg(i, 4, 10, QChar('0')).arg(i % 2 ? "txt" : "png"), i));
  }
  answer(hits);
  open();
  search("file");
  RowListView* list = screen_->hitList();
  ASSERT_EQ(list->rowModel().rows().size(), 2500u);
  list->setCurrentKey("C:\\many\\file1201.txt");
  list->scrollTo(list->model()->index(1201, 0), QAbstractItemView::PositionAtCenter);
  QApplication::processEvents();
  const int scrolled = list->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);

  // Changing the selection rebuilds the rows; the scroll position and the current row must survive
  // that.
  controller().toggleSelectPath("C:\\many\\file1201.txt");
  settle();
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(list->currentKey(), "C:\\many\\file1201.txt");
  EXPECT_TRUE(list->rowModel().rowAt(list->rowModel().indexOfKey("C:\\many\\file1201.txt")).checked);

  // A kind filter and back; what it costs is measured by `bench/run lists`.
  screen_->categoryChip(SearchCategory::images)->click();
  settle();
  EXPECT_EQ(list->rowModel().rows().size(), 1250u);
  screen_->categoryChip(SearchCategory::all)->click();
  settle();
  EXPECT_EQ(list->rowModel().rows().size(), 2500u);
}

TEST_F(SearchScreenTest, ThemesSwitchLiveAndBothAreSaved) {
  answer({hit("C:\\Users\\me\\Videos\\holiday.mp4", 734 * kMiB), hit("C:\\Users\\me\\Documents\\report-2026.pdf", 2 * kMiB),
          hit("C:\\Users\\me\\Documents\\Report notes.docx", 48 * 1024), hit("C:\\Users\\me\\src\\main.cpp", 9000),
          hit("C:\\Users\\me\\Downloads\\backup.zip", 3 * 1024 * kMiB), hit("C:\\Users\\me\\Pictures\\reports.png", 512 * 1024)});
  open();
  QDir().mkpath(VOLMERA_SCREENSHOTS_DIR);
  ASSERT_TRUE(screen_->grab().save(QString(VOLMERA_SCREENSHOTS_DIR) + "/search_welcome_dark.png"));
  search("report");
  clickCheck(1);
  screen_->queryField()->setText("report");
  scheduler_.advance(350ms);
  QApplication::processEvents();
  const QImage dark = screen_->grab().toImage();
  ASSERT_TRUE(dark.save(QString(VOLMERA_SCREENSHOTS_DIR) + "/search_dark.png"));

  applyTheme(screen_.get(), AppTheme::light());
  QApplication::processEvents();
  const QImage light = screen_->grab().toImage();
  ASSERT_TRUE(light.save(QString(VOLMERA_SCREENSHOTS_DIR) + "/search_light.png"));
  // The page's top band and the list both follow the theme.
  const QPoint band(screen_->width() - 4, 4);
  EXPECT_EQ(light.pixelColor(band), AppPalette::light().surface);
  EXPECT_EQ(dark.pixelColor(band), AppPalette::dark().surface);
  const QRect firstRow = screen_->hitList()->visualRect(screen_->hitList()->model()->index(0, 0));
  const QPoint inRow = screen_->hitList()->viewport()->mapTo(screen_.get(), firstRow.center());
  EXPECT_NE(light.pixelColor(inRow), dark.pixelColor(inRow));
}

}  // namespace
}  // namespace volmera
