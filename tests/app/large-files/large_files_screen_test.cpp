// The large-files screen over the real controller, with the host's method channel faked: the
// first search, the header and its filters, the empty states, the selection, the two
// confirmations and what the list of thousands of rows keeps across a refresh.
#include "app/features/large_files/large_files_screen.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QToolTip>
#include <QHelpEvent>
#include <set>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_theme.h"
#include "app/features/large_files/large_file_tile.h"
#include "app/widgets/buttons.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/snack_bar.h"
#include "tests/app/storage/scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using testing::errorReply;
using testing::successReply;
using testing::recycleReply;

constexpr int64_t kMiB = 1024 * 1024;

EncodableMap hit(const QString& path, int64_t size, int64_t modified = 1'700'000'000) {
  const QString name = path.mid(path.lastIndexOf('\\') + 1);
  const auto dot = name.lastIndexOf('.');
  return EncodableMap{{"path", path.toStdString()},
                      {"name", name.toStdString()},
                      {"sizeBytes", size},
                      {"allocatedBytes", size},
                      {"isDirectory", false},
                      {"extension", dot < 0 ? std::string() : name.mid(dot + 1).toStdString()},
                      {"modifiedTime", modified}};
}

// One drive entry with a fixed total of 2^40 bytes, half of it free, and a fixed driveType, so
// only the letter differs between drives.
EncodableValue drive(const char* letter) {
  return EncodableMap{{"driveLetter", letter}, {"totalBytes", int64_t{1} << 40}, {"freeBytes", int64_t{1} << 39},
                      {"driveType", int64_t{3}}};
}

// Reads one string argument of a recorded channel call. It gives an empty string when the
// arguments are not a map, the key is absent or the value is not a string.
std::string argumentOf(const testing::FakeMethodChannel::Call& call, const char* key) {
  const auto* map = call.arguments.As<EncodableMap>();
  const EncodableValue* value = map ? map->Find(key) : nullptr;
  return value && value->As<std::string>() ? *value->As<std::string>() : std::string();
}

// The three fake handlers capture `this` and read drives_, hits_, searchFails_ and refused_ when a
// call arrives, not when they are installed. A test can therefore change those fields at any point
// before the call it wants to shape.
class LargeFilesScreenTest : public ::testing::Test {
 protected:
  // services_, scheduler_ and host_ are declared in that order, so both are constructed before
  // host_ takes them. Swapping the declarations would hand host_ unconstructed members.
  LargeFilesScreenTest()
      : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "large_files.json"), host_(services_, scheduler_) {
    (*services_.handlers)["getDrives"] = [this](const EncodableValue&) { return successReply(drives_); };
    (*services_.handlers)["searchFiles"] = [this](const EncodableValue&) {
      // The code and message given here appear verbatim later in the screen's error text, as
      // "ChannelError(SEARCH_ERROR, gone, null)".
      return searchFails_ ? errorReply("SEARCH_ERROR", "gone") : successReply(hits_);
    };
    // Every path moves but those refused.
    (*services_.handlers)["recyclePaths"] = [this](const EncodableValue& arguments) {
      // The predicate looks refused_ up for each path at reply time, so a set filled after a
      // dialog opens still applies when it is confirmed.
      return recycleReply(arguments, [this](const std::string& path) { return refused_.count(path) > 0; }, 100);
    };
  }

  // Every screen opened this way shares scope_. Showing it and settling lets the search started by
  // its first frame send its request and deliver its reply before the test looks.
  std::unique_ptr<LargeFilesScreen> open() {
    auto screen = std::make_unique<LargeFilesScreen>(scope_, router_);
    applyTheme(screen.get(), AppTheme::dark());
    screen->resize(1200, 820);
    screen->show();
    settle();
    return screen;
  }
  // Runs five rounds of pending tasks, because a task can queue further work, such as a reply
  // followed by the state update it triggers. A longer chain is left pending, which is why the
  // bulk recycle test settles twice.
  void settle() {
    for (int i = 0; i < 5; ++i) scheduler_.runPending();
  }
  // Collects the rootPath of every searchFiles call in call order, such as "C:\\". Tests use it to
  // count and name the searches the screen started.
  std::vector<std::string> searchedRoots() const {
    std::vector<std::string> roots;
    for (const auto& call : *services_.calls) {
      if (call.method == "searchFiles") roots.push_back(argumentOf(call, "rootPath"));
    }
    return roots;
  }
  // Flattens the paths of every recyclePaths call in order. It dereferences without checks, so
  // each such call must carry a "paths" list of strings.
  std::vector<std::string> recycled() const {
    std::vector<std::string> paths;
    for (const auto& call : *services_.calls) {
      if (call.method != "recyclePaths") continue;
      for (const auto& path : *call.arguments.As<EncodableMap>()->Find("paths")->As<EncodableList>()) {
        paths.push_back(*path.As<std::string>());
      }
    }
    return paths;
  }
  // Keys of the list model's rows in shown order; the tests compare them with the file paths the
  // search returned.
  static QStringList rowKeys(const LargeFilesScreen& screen) {
    QStringList keys;
    for (const ListRow& row : screen.list()->rowModel().rows()) keys << row.key;
    return keys;
  }
  // True when any confirmation dialog under the window has a label whose text matches exactly; a
  // partial match does not count.
  static bool dialogShows(QWidget* window, const QString& text) {
    for (auto* dialog : window->findChildren<ConfirmDialog*>()) {
      for (QLabel* label : dialog->findChildren<QLabel*>()) {
        if (label->text() == text) return true;
      }
    }
    return false;
  }
  // Texts of every snack bar under the window, so a test can look for one message among several.
  static QStringList snackTexts(QWidget* window) {
    QStringList texts;
    for (SnackBar* bar : window->findChildren<SnackBar*>()) texts << bar->text();
    return texts;
  }

  testing::ScanServices services_;
  ManualScheduler scheduler_;
  testing::ScreenTestHost host_;
  // The four default hits add up to 900 + 400 + 300 + 200 = 1800 MiB, shown as "1.8 GB". Only
  // big.tmp lies under AppData\Local\Temp, which is why the caches chip reads "(1)".
  EncodableList drives_{drive("C")};
  EncodableList hits_{hit("C:\\Users\\u\\Videos\\film.mkv", 900 * kMiB),
                      hit("C:\\Users\\u\\Downloads\\tool-Setup.exe", 400 * kMiB),
                      hit("C:\\Users\\u\\AppData\\Local\\Temp\\big.tmp", 300 * kMiB),
                      hit("C:\\Users\\u\\Backup\\photos.zip", 200 * kMiB)};
  bool searchFails_ = false;
  std::set<std::string> refused_;
  // Holds the three routes the screen's navigation needs; the junk-cleaner button is expected to
  // land on "/cleaner".
  AppRouter router_{{{"/", {}}, {"/cleaner", {}}, {"/large-files", {}}}};
  ProviderScope scope_;
};

TEST_F(LargeFilesScreenTest, TheFirstVisitSearchesTheChosenOrFirstDriveOnceAndLaterVisitsNothing) {
  const struct {
    const char* name;
    bool drivesFail;
    EncodableList drives;
    bool loadedBefore;                  // the drive list arrived before the visit
    std::optional<const char*> chosen;  // on the dashboard, before the visit
    std::string root;
  } cases[] = {
      {"no drive list", true, {}, true, std::nullopt, "C:\\"},
      {"the drive list still loading", false, {drive("E"), drive("F")}, false, std::nullopt, "C:\\"},
      {"an empty drive list", false, {}, true, std::nullopt, "C:\\"},
      {"the list's first drive", false, {drive("E"), drive("F")}, true, std::nullopt, "E:\\"},
      {"the dashboard's drive", false, {drive("E"), drive("F")}, true, "F", "F:\\"},
  };
  // Each case clears the recorded calls and builds its own ProviderScope, so neither the searches
  // nor the "already searched" state of earlier cases carries over.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    services_.calls->clear();
    ProviderScope scope;
    drives_ = c.drives;
    (*services_.handlers)["getDrives"] = [&c](const EncodableValue&) {
      return c.drivesFail ? errorReply("DRIVES", "no") : successReply(c.drives);
    };
    // Reading drivesProvider and settling loads the drive list before the screen exists. When this
    // is skipped, the list is still loading at the first frame and the search falls back to
    // "C:\\".
    if (c.loadedBefore) {
      scope.read(drivesProvider);
      settle();
    }
    // Sets the chosen drive on the shared provider before the screen is built, as another screen
    // would. The search then takes it over the list's first drive, giving "F:\\" rather than
    // "E:\\".
    if (c.chosen) {
      DriveInfo chosen;
      chosen.driveLetter = *c.chosen;
      scope.read(selectedDriveProvider)->setState(chosen);
    }
    auto screen = std::make_unique<LargeFilesScreen>(scope, router_);
    screen->show();
    EXPECT_TRUE(searchedRoots().empty());  // not before the first frame
    settle();
    EXPECT_EQ(searchedRoots(), std::vector<std::string>{c.root});
    // A second screen on the same scope must not search again, so the count stays at the one
    // search of the first visit.
    screen.reset();
    screen = std::make_unique<LargeFilesScreen>(scope, router_);
    screen->show();
    settle();
    EXPECT_EQ(searchedRoots().size(), 1u);
  }
}

TEST_F(LargeFilesScreenTest, TheHeaderShowsTheSearchAndItsChoicesAndTheDriveChipsSearchAnotherDrive) {
  drives_ = {drive("C"), drive("D")};
  auto screen = open();
  // 1800 MiB / 1024 ≈ 1.76 GiB, which is rounded to "1.8 GB".
  EXPECT_EQ(screen->statusLine(), "Drive C: — 4 large files found (1.8 GB)");
  // A leading '*' in a chip label marks the chosen chip.
  EXPECT_EQ(screen->driveChipLabels(), (QStringList{"*C:", "D:"}));
  EXPECT_EQ(screen->categoryChipLabels(),
            (QStringList{"*All Files", "Caches & Temp (1)", "Videos", "Archives & ZIPs", "Installers & ISOs", "Audio",
                         "Documents", "Other"}));
  EXPECT_EQ(screen->sizeFilterBox()->currentText(), "> 100 MB");
  EXPECT_EQ(screen->sortBox()->currentText(), "Size (Largest)");
  EXPECT_EQ(screen->bodyName(), "list");
  EXPECT_EQ(rowKeys(*screen), (QStringList{"C:\\Users\\u\\Videos\\film.mkv", "C:\\Users\\u\\Downloads\\tool-Setup.exe",
                                           "C:\\Users\\u\\AppData\\Local\\Temp\\big.tmp",
                                           "C:\\Users\\u\\Backup\\photos.zip"}));

  // hits_ is replaced before the click so that the reply to the D: search carries only the ISO.
  hits_ = {hit("D:\\iso\\disk.iso", 2048 * kMiB)};
  screen->clickDriveChip("D");
  // Checked before settling, while the search's reply is still queued: the status, body and
  // disabled button show the scanning state.
  EXPECT_EQ(screen->statusLine(), "Scanning drive D: for large files...");
  EXPECT_EQ(screen->bodyName(), "scanning");
  EXPECT_FALSE(screen->scanButton()->isEnabled());
  EXPECT_EQ(screen->scanButton()->text(), "Scanning...");
  screen->clickDriveChip("C");  // chips do nothing while a search runs
  settle();
  // The C chip clicked during the search started nothing, so the only searches are the first
  // visit's and D's.
  EXPECT_EQ(searchedRoots(), (std::vector<std::string>{"C:\\", "D:\\"}));
  EXPECT_EQ(screen->driveChipLabels(), (QStringList{"C:", "*D:"}));
  // 2048 MiB is exactly 2 GiB, shown as "2.0 GB".
  EXPECT_EQ(screen->statusLine(), "Drive D: — 1 large files found (2.0 GB)");
  EXPECT_EQ(screen->scanButton()->text(), "Scan Drive");

  // The scan button searches the drive now chosen, D:, not the first drive.
  screen->scanButton()->click();
  settle();
  EXPECT_EQ(searchedRoots().back(), "D:\\");
  screen->junkCleanerButton()->click();
  EXPECT_EQ(router_.currentPath(), "/cleaner");
}

// In a low window the banner folds to its heading and button (its text then under the pointer),
// so that the list keeps its room; a window of the usual height shows the banner whole. (The
// rows that room holds are counted in the real window, at 800 x 600.)
TEST_F(LargeFilesScreenTest, InALowWindowTheBannerFoldsAndTheListKeepsItsRows) {
  auto screen = open();
  // The banner is taken to be the junk-cleaner button's parent widget; its text label is looked up
  // again on each check.
  QWidget* banner = screen->junkCleanerButton()->parentWidget();
  const auto bannerText = [&]() -> QLabel* {
    for (QLabel* label : banner->findChildren<QLabel*>()) {
      if (label->text().startsWith("Use System Junk Cleaner")) return label;
    }
    return nullptr;
  };
  ASSERT_NE(bannerText(), nullptr);
  EXPECT_TRUE(bannerText()->isVisible());
  EXPECT_TRUE(banner->toolTip().isEmpty());
  screen->resize(579, 600);  // an 800 x 600 window less the rail
  // Lets the layout react to the resize before visibility is checked.
  QApplication::processEvents();
  EXPECT_FALSE(bannerText()->isVisible());
  // Once folded, the banner carries its hidden text as its tooltip; at full height the tooltip is
  // empty again.
  EXPECT_EQ(banner->toolTip(), bannerText()->text());
  EXPECT_TRUE(screen->junkCleanerButton()->isVisible());
  screen->resize(1200, 820);
  QApplication::processEvents();
  EXPECT_TRUE(bannerText()->isVisible());
  EXPECT_TRUE(banner->toolTip().isEmpty());
}

TEST_F(LargeFilesScreenTest, FiltersThatHideEverythingOfferToShowAllAgain) {
  auto screen = open();
  // Only film.mkv is a video among the default hits.
  screen->clickCategoryChip(LargeFileCategory::video);
  EXPECT_EQ(rowKeys(*screen), QStringList{"C:\\Users\\u\\Videos\\film.mkv"});
  // Emits the combo's activated signal directly with the enum's value as the index, which assumes
  // the items follow the enum's order. film.mkv is 900 MiB, under 1 GB, so nothing is left to
  // show.
  screen->sizeFilterBox()->activated(static_cast<int>(LargeFileSizeFilter::gt1GB));
  EXPECT_EQ(screen->bodyName(), "empty");
  // With no rows shown, the selection bar is hidden as well.
  EXPECT_FALSE(screen->selectionBar()->isVisibleTo(screen.get()));
  EXPECT_EQ(screen->emptyStateTexts(),
            (QStringList{"No large files found matching your criteria.",
                         "Try adjusting the minimum size filter or category above.", "Show All Sizes & Categories"}));
  // Runs the posted layout requests first, so the screenshot shows the settled layout.
  QCoreApplication::sendPostedEvents();
  EXPECT_TRUE(screen->grab().save(VOLMERA_SCREENSHOTS_DIR "/large_files_no_match.png"));
  // The empty state's button resets both the size filter and the category, bringing back all four
  // rows.
  screen->emptyStateButton()->click();
  EXPECT_EQ(screen->sizeFilterBox()->currentText(), "All Sizes");
  EXPECT_EQ(screen->categoryChipLabels().front(), "*All Files");
  EXPECT_EQ(rowKeys(*screen).size(), 4);
}

TEST_F(LargeFilesScreenTest, AFailedSearchKeepsTheRowsAndShowsItsErrorOnlyWhenNothingIsShown) {
  auto screen = open();
  searchFails_ = true;
  // The failed search keeps the rows from the first one and leaves the list showing; the error is
  // not shown over them.
  screen->scanButton()->click();
  settle();
  EXPECT_EQ(screen->bodyName(), "list");
  EXPECT_EQ(rowKeys(*screen).size(), 4);

  screen->sizeFilterBox()->activated(static_cast<int>(LargeFileSizeFilter::gt5GB));  // clears the error
  EXPECT_EQ(screen->emptyStateTexts().front(), "No large files found matching your criteria.");
  // The second failed search finds nothing shown, so this time the error takes the empty state.
  // Its text names the drive and the channel error's code and message.
  screen->scanButton()->click();
  settle();
  EXPECT_EQ(screen->emptyStateTexts(),
            (QStringList{"Error Scanning Drive",
                         "Failed to scan drive C: AppException: Failed to search files. (caused by: "
                         "ChannelError(SEARCH_ERROR, gone, null))",
                         "Retry Scan (Drive C:)"}));
  searchFails_ = false;
  screen->emptyStateButton()->click();
  settle();
  // Four searches: the first visit's, two that failed and the retry.
  EXPECT_EQ(searchedRoots().size(), 4u);
  // The retry succeeds, but the "> 5 GB" filter still hides all four files, so the no-match text
  // returns.
  EXPECT_EQ(screen->emptyStateTexts().front(), "No large files found matching your criteria.");
}

TEST_F(LargeFilesScreenTest, BeforeAnySearchTheScreenOffersToScan) {
  // Not shown yet, so the first frame has not started its search.
  auto screen = std::make_unique<LargeFilesScreen>(scope_, router_);
  // The screen was built but never shown, so no search has run and the first-run empty state names
  // the default drive C:.
  EXPECT_EQ(screen->bodyName(), "empty");
  EXPECT_EQ(screen->statusLine(), "Select a drive to find files taking up the most space");
  EXPECT_EQ(screen->emptyStateTexts(),
            (QStringList{"No drive has been scanned yet.", "Scan drive C: to discover and organize large files taking up space.",
                         "Scan Drive C: Now"}));
  screen->emptyStateButton()->click();
  // The button starts the search at once, so the body switches to scanning before any task runs.
  EXPECT_EQ(screen->bodyName(), "scanning");
  settle();
  EXPECT_EQ(searchedRoots(), std::vector<std::string>{"C:\\"});
}

TEST_F(LargeFilesScreenTest, TheHeaderBoxSelectsTheShownRowsAndSortingKeepsTheChoice) {
  auto screen = open();
  // With nothing selected, the bar's recycle button is hidden.
  EXPECT_FALSE(screen->recycleSelectedButton()->isVisibleTo(screen.get()));
  QTest::mouseClick(screen->selectAllBox(), Qt::LeftButton);
  EXPECT_TRUE(screen->selectAllBox()->isChecked());
  EXPECT_EQ(screen->selectionText(), "4 selected (1.8 GB)");
  EXPECT_TRUE(screen->recycleSelectedButton()->isVisibleTo(screen.get()));

  // Sorted by name, the order is big.tmp, film.mkv, photos.zip, tool-Setup.exe, so big.tmp comes
  // first and the selection of all four stays ticked.
  screen->sortBox()->activated(static_cast<int>(LargeFileSort::nameAsc));
  EXPECT_EQ(rowKeys(*screen).front(), "C:\\Users\\u\\AppData\\Local\\Temp\\big.tmp");
  EXPECT_TRUE(screen->selectAllBox()->isChecked());

  // A click on a row's box takes it out of the choice, and the header box follows.
  RowListView* list = screen->list();
  // Row 0 is now big.tmp (300 MiB). Unticking it leaves 1500 MiB, about 1.46 GiB, shown as "1.5
  // GB".
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkRect(0).center());
  EXPECT_FALSE(screen->selectAllBox()->isChecked());
  EXPECT_EQ(screen->selectionText(), "3 selected (1.5 GB)");
  EXPECT_FALSE(list->rowModel().rowAt(0).checked);

  // Changing the category drops the whole selection, including photos.zip, which was ticked and
  // remains shown under Archives.
  screen->clickCategoryChip(LargeFileCategory::archive);
  EXPECT_EQ(screen->selectionText(), "0 selected (0 B)");
  EXPECT_FALSE(screen->selectAllBox()->isChecked());
  EXPECT_FALSE(screen->recycleSelectedButton()->isVisibleTo(screen.get()));
}

// Ticking the first file brings the bar's recycle button; the list below stays where it was, so
// a second click lands on the row the pointer is over.
TEST_F(LargeFilesScreenTest, TickingTheFirstFileDoesNotMoveTheList) {
  auto screen = open();
  // A smaller window than open()'s default; the sent posted events apply the layout before the
  // list's position is measured.
  screen->resize(1000, 700);
  screen->show();
  QCoreApplication::sendPostedEvents();
  RowListView* list = screen->list();
  // The list's top-left corner in screen coordinates before anything is ticked.
  const QPoint before = list->mapTo(screen.get(), QPoint(0, 0));
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkRect(0).center());
  // Applies the layout the newly shown recycle button requested, so the comparison below sees its
  // effect.
  QCoreApplication::sendPostedEvents();
  ASSERT_TRUE(screen->recycleSelectedButton()->isVisibleTo(screen.get()));
  EXPECT_EQ(list->mapTo(screen.get(), QPoint(0, 0)), before);
}

TEST_F(LargeFilesScreenTest, TheSizeBarsAreMeasuredAgainstTheFirstRow) {
  auto screen = open();
  std::vector<double> bars;
  for (const auto& extra : screen->tileDelegate()->extras()) bars.push_back(extra.barFraction);
  // Each row's bar is its size over the first row's size: 900/900 = 1.0 for film.mkv and 200/900
  // for photos.zip in fourth place.
  EXPECT_DOUBLE_EQ(bars.at(0), 1.0);
  EXPECT_DOUBLE_EQ(bars.at(3), 200.0 / 900.0);
  // Sorted smallest first, the first row is the smallest, so every fraction is 1 or more and is
  // clamped to 1.0.
  screen->sortBox()->activated(static_cast<int>(LargeFileSort::sizeAsc));
  for (const auto& extra : screen->tileDelegate()->extras()) EXPECT_DOUBLE_EQ(extra.barFraction, 1.0);
  // The first row is now photos.zip, whose badge is its extension in upper case.
  EXPECT_EQ(screen->tileDelegate()->extras().front().extensionBadge, "ZIP");
}

// The bar is filled to the size's share and no further: a file of a hundredth of the first
// file's size fills about a hundredth of the bar (a pixel or two of its 120), not a sliver of a
// least width.
TEST_F(LargeFilesScreenTest, TheSizeBarIsFilledExactlyToItsShare) {
  // 200 MiB over 20 GiB is 200/20480 ≈ 0.0098, so about one pixel of the bar's width should be
  // filled.
  hits_ = {hit("C:\\Users\\u\\Videos\\huge.mkv", 20 * 1024 * kMiB),
           hit("C:\\Users\\u\\Videos\\small.mkv", 200 * kMiB)};
  auto screen = open();
  RowListView* list = screen->list();
  ASSERT_EQ(list->model()->rowCount(), 2);
  const AppPalette palette = AppPalette::of(list);
  // Pixels are read from the viewport's own image, whose coordinates match those of visualRect and
  // the bar's rect.
  const QImage shot = list->viewport()->grab().toImage();
  const auto filled = [&](int row) {
    const QModelIndex index = list->model()->index(row, 0);
    const QRect bar = screen->tileDelegate()->sizeBarRect(list->visualRect(index), index);
    EXPECT_FALSE(bar.isEmpty());
    int pixels = 0;
    // Walks the bar's middle row and counts pixels closer to the accent colour than to the track's
    // surfaceAlt, by the sum of per-channel differences.
    for (int x = bar.left(); x <= bar.right(); ++x) {
      const QColor seen = shot.pixelColor(x, bar.center().y());
      // Nearer the accent than the track's colour.
      const auto distance = [&](const QColor& to) {
        return std::abs(seen.red() - to.red()) + std::abs(seen.green() - to.green()) + std::abs(seen.blue() - to.blue());
      };
      if (distance(palette.accent) < distance(palette.surfaceAlt)) ++pixels;
    }
    return pixels;
  };
  // The first row must fill the whole width, with one pixel of slack.
  EXPECT_GE(filled(0), LargeFileTileDelegate::kBarWidth - 1);
  EXPECT_LE(filled(1), 2);
}

TEST_F(LargeFilesScreenTest, TheSafetyBadgeExplainsItsRatingUnderThePointer) {
  auto screen = open();
  RowListView* list = screen->list();
  // Hides any earlier tip, sends a tooltip help event at the viewport point, and returns the tip's
  // text, or an empty string when no tip appears.
  auto tooltipAt = [&](const QPoint& pos) {
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, pos, list->viewport()->mapToGlobal(pos));
    QCoreApplication::sendEvent(list->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
  };
  // In the default largest-first order, row 3 is photos.zip, the archive.
  const QModelIndex archive = list->rowModel().index(3);
  const QRect badge = screen->tileDelegate()->safetyBadgeRect(list->visualRect(archive), archive);
  ASSERT_FALSE(badge.isEmpty());
  EXPECT_EQ(tooltipAt(badge.center()), "Compressed archive. Safe to remove if already extracted or backed up elsewhere.");
  // Elsewhere on the row the row's own tip shows: the name and the path.
  EXPECT_EQ(tooltipAt(QPoint(badge.left() - 40, badge.center().y())), "photos.zip\nC:\\Users\\u\\Backup\\photos.zip");
}

TEST_F(LargeFilesScreenTest, OneFileIsRecycledFromItsRowAfterTheRatedConfirmation) {
  auto screen = open();
  RowListView* list = screen->list();
  // The bin of the installer's row asks first, with the installer's note.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(1, 1).center());
  auto dialogs = screen->window()->findChildren<ConfirmDialog*>();
  ASSERT_EQ(dialogs.size(), 1);
  EXPECT_TRUE(dialogShows(screen.get(), "Move \"tool-Setup.exe\" (400 MB) to the Recycle Bin?"));
  EXPECT_TRUE(dialogShows(screen.get(), "📦 Installer package. Safe to delete if the program is already installed."));
  // Cancelling sends no recycle request at all.
  dialogs.front()->cancelButton()->click();
  settle();
  EXPECT_TRUE(recycled().empty());

  // Opens the same single-file confirmation by path and returns its dialog, so the test can
  // confirm it directly.
  ConfirmDialog* dialog = screen->confirmSingleDelete("C:\\Users\\u\\Downloads\\tool-Setup.exe");
  ASSERT_NE(dialog, nullptr);
  dialog->confirmButton()->click();
  settle();
  EXPECT_EQ(recycled(), std::vector<std::string>{"C:\\Users\\u\\Downloads\\tool-Setup.exe"});
  // Only the file that moved loses its row: four rows become three.
  EXPECT_EQ(rowKeys(*screen).size(), 3);
  EXPECT_TRUE(snackTexts(screen.get()).contains("Moved \"tool-Setup.exe\" to Recycle Bin."));

  // A file that stays where it is keeps its row and says why.
  refused_ = {"C:\\Users\\u\\Videos\\film.mkv"};
  // film.mkv is refused by the fake, so after confirming it keeps its row and the snack bar gives
  // the failure.
  dialog = screen->confirmSingleDelete("C:\\Users\\u\\Videos\\film.mkv");
  EXPECT_TRUE(dialogShows(screen.get(), "⚠️ This is an app or personal file. Make sure you don't need it before deleting."));
  dialog->confirmButton()->click();
  settle();
  EXPECT_EQ(rowKeys(*screen).size(), 3);
  EXPECT_TRUE(snackTexts(screen.get())
                  .contains("Failed to move \"film.mkv\" to Recycle Bin. It may be locked by another app."));

  // The other button shows the file where it lies, by the very path the search gave.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->actionRect(0, 0).center());
  settle();
  ASSERT_EQ(services_.callsOf("openInExplorer"), 1);
  // The last recorded call is the openInExplorer one, carrying the path exactly as the search
  // returned it.
  EXPECT_EQ(argumentOf(services_.calls->back(), "path"), "C:\\Users\\u\\Videos\\film.mkv");
}

TEST_F(LargeFilesScreenTest, TheSelectionIsRecycledAfterAConfirmationThatWarnsByRating) {
  auto screen = open();
  QTest::mouseClick(screen->selectAllBox(), Qt::LeftButton);
  ConfirmDialog* dialog = screen->confirmDelete();
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialogShows(screen.get(), "Move 4 Files to Recycle Bin?"));
  EXPECT_TRUE(dialogShows(screen.get(), "Total Space to Free: 1.8 GB"));
  // Of the four selected files, only one is counted as a user file or application.
  EXPECT_TRUE(dialogShows(screen.get(), "Note: Selection includes 1 user file(s) / applications. Make sure you don't "
                                        "actively need them."));
  // The all-caches note is absent because the selection holds more than caches.
  EXPECT_FALSE(dialogShows(screen.get(), "All selected files are cache or temporary data and are 100% safe to clear."));
  EXPECT_TRUE(dialogShows(screen.get(),
                          "Files will be moved to the Windows Recycle Bin where they can be restored if needed."));

  // Set after the dialog opened but before confirming; the fake reads it when the request arrives.
  refused_ = {"C:\\Users\\u\\Backup\\photos.zip"};
  dialog->confirmButton()->click();
  // Checked before any task runs: the recycle button shows the deleting state and is disabled
  // while the request is in flight.
  EXPECT_EQ(screen->recycleSelectedButton()->text(), "Deleting...");
  EXPECT_FALSE(screen->recycleSelectedButton()->isEnabled());
  // The bulk path needs more task rounds than one settle gives, hence two.
  settle();
  settle();
  // All four paths are sent, the refused one included; the fake decides per path which ones move.
  EXPECT_EQ(recycled().size(), 4u);
  // Only what moved leaves the list; the refused file stays to be tried again.
  EXPECT_EQ(rowKeys(*screen), QStringList{"C:\\Users\\u\\Backup\\photos.zip"});
  EXPECT_TRUE(snackTexts(screen.get()).contains("Moved 3 files to Recycle Bin (1 files were skipped or locked)."));
  // The selection is emptied, even though photos.zip stays in the list.
  EXPECT_EQ(screen->selectionText(), "0 selected (0 B)");
}

TEST_F(LargeFilesScreenTest, ThousandsOfRowsArePaintedNotBuiltAndARefreshKeepsTheScrollPosition) {
  hits_.clear();
  // The names are zero-padded to four digits (part0000 to part2499) and sizes fall as i rises,
  // (3000 - i) MiB. Name order and largest-first order are therefore the same: row r is always
  // part r.
  for (int i = 0; i < 2500; ++i) {
    hits_.push_back(hit(QString("C:\\data\\part%1.bin").arg(i, 4, 10, QChar('0')), (3000 - i) * kMiB));
  }
  auto screen = open();
  RowListView* list = screen->list();
  ASSERT_EQ(list->rowModel().rowCount(), 2500);
  EXPECT_LT(list->findChildren<QWidget*>().size(), 20);  // no widget per row

  // Scrolls to halfway; the position is recorded to check that neither the tick nor the re-sort
  // moves it.
  list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum() / 2);
  const int scrolled = list->verticalScrollBar()->value();
  ASSERT_GT(scrolled, 0);
  // The row under viewport point (20, 100) at the current scroll position.
  const int row = list->indexAt(QPoint(20, 100)).row();
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkRect(row).center());
  EXPECT_TRUE(list->rowModel().rowAt(row).checked);
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
  // Row r holds (3000 - r) MiB; for example, row 1200 would show 1800 MiB, "1.8 GB".
  EXPECT_EQ(screen->selectionText(), "1 selected (" + toReadableFileSize((3000 - row) * kMiB) + ")");

  // A new order of the same rows keeps the scroll position and the choice.
  screen->sortBox()->activated(static_cast<int>(LargeFileSort::nameAsc));
  EXPECT_EQ(list->verticalScrollBar()->value(), scrolled);
  EXPECT_EQ(screen->selectionText().left(10), "1 selected");
}

TEST_F(LargeFilesScreenTest, TheScreenFollowsTheThemeLive) {
  auto screen = open();
  // Selecting every row shows the selection bar in both screenshots, and scrolling to the top
  // makes the two images compare the same rows.
  QTest::mouseClick(screen->selectAllBox(), Qt::LeftButton);
  screen->list()->verticalScrollBar()->setValue(0);
  QCoreApplication::sendPostedEvents();  // the layouts the new texts asked for, as the event loop runs them
  const QImage dark = screen->grab().toImage();
  EXPECT_TRUE(dark.save(VOLMERA_SCREENSHOTS_DIR "/large_files_dark.png"));
  // The theme is applied to the live screen; the sent posted events repaint it before the second
  // grab.
  applyTheme(screen.get(), AppTheme::light());
  QCoreApplication::sendPostedEvents();
  const QImage light = screen->grab().toImage();
  EXPECT_TRUE(light.save(VOLMERA_SCREENSHOTS_DIR "/large_files_light.png"));
  // The page behind the list and the band above it change with the theme.
  EXPECT_NE(dark.pixelColor(4, dark.height() - 4), light.pixelColor(4, light.height() - 4));
  EXPECT_NE(dark.pixelColor(dark.width() / 2, 6), light.pixelColor(light.width() / 2, 6));
  // The light theme's top band must be exactly the light palette's surface colour.
  EXPECT_EQ(light.pixelColor(light.width() / 2, 6).name(), AppPalette::light().surface.name());
}

}  // namespace
}  // namespace volmera
