/*
 * Exercises the storage screen over the real providers, with the host's drive, recycle and scan
 * channels replaced by fakes whose replies and events each test controls. The fixture registers
 * handlers, builds a ProviderScope and a StorageScreen over it, then pushes scan events (started,
 * batch, completed) and drives a manual scheduler so queued work runs only when a test asks. Calls
 * have an order: openScreen before scanDrive, scanDrive before complete. The tests cover the idle,
 * results and error views, drilling in and out, selection, deletion, search filtering, layout,
 * focus and drive switching. Some save screenshots into the scratch folder.
 */
#include "app/features/storage/storage_screen.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFontDatabase>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/features/storage/largest_items_sidebar.h"
#include "app/features/storage/treemap_canvas.h"
#include "app/widgets/chips.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

// Builds one scan entry as the scanner sends it; the name is whatever follows the last backslash,
// so "C:\\Users\\Bob" gives "Bob", and a path with none wraps npos + 1 to 0 and becomes its own
// name. The extension key is set only when one is given.
EncodableValue entry(const std::string& path, int64_t size, bool folder, const std::string& ext = "") {
  EncodableMap map{{"path", path}, {"name", path.substr(path.rfind('\\') + 1)}, {"sizeBytes", size},
                   {"isDirectory", folder}, {"isAccessible", true}};
  if (!ext.empty()) map.Set("extension", ext);
  return map;
}

// A drive of 2^40 bytes with 2^39 free, so half of it is used.
EncodableValue drive(const char* letter) {
  return EncodableMap{{"driveLetter", letter}, {"totalBytes", int64_t{1} << 40}, {"freeBytes", int64_t{1} << 39},
                      {"driveType", int64_t{3}}};
}

// The screen over the real providers, with the host's two channels faked.
class StorageScreenTest : public ::testing::Test {
 protected:
  // The recyclePaths handler reports one success by default, so a confirmed delete removes its
  // item unless a test replaces the handler.
  StorageScreenTest() : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "screen.json"), host_(services_, scheduler_) {
    (*services_.handlers)["recyclePaths"] = [](const EncodableValue&) {
      return testing::successReply(EncodableMap{{"successCount", int64_t{1}}});
    };
  }

  // The getDrives handler is set before the scope exists, so the first read of
  // selectedDriveProvider fetches this list. Running pending work lets that reply land before the
  // screen is built, which is why the drive chips are there from the start.
  void openScreen(EncodableList drives = {drive("C"), drive("D")}) {
    (*services_.handlers)["getDrives"] = [drives](const EncodableValue&) { return testing::successReply(drives); };
    scope_ = std::make_unique<ProviderScope>();
    scope_->read(selectedDriveProvider);
    scheduler_.runPending();
    screen_ = std::make_unique<StorageScreen>(*scope_);
    screen_->resize(1280, 800);
  }

  // Scans C: Users (with Bob and a file), Windows, and a file at the root.
  void scanDrive() {
    // Running pending work after the top bar's scan sends the startScan call, so the events below
    // reach a scan that is already listening.
    screen_->scanFromTopBar();
    scheduler_.runPending();
    auto& events = *services_.events;
    events.send(EncodableMap{{"type", "started"}, {"root", "C:\\"}});
    // Sizes add up: Bob 3000 and clip.mp4 6000 make Users 9000; Windows is 4000 and pagefile.sys
    // 2000, so the root holds 15000 bytes, the totalBytes sent.
    events.send(EncodableMap{
        {"type", "batch"},
        {"entries",
         EncodableList{entry("C:\\Users\\Bob\\notes.txt", 3000, false, "txt"), entry("C:\\Users\\Bob", 3000, true),
                       entry("C:\\Users\\clip.mp4", 6000, false, "mp4"), entry("C:\\Users", 9000, true),
                       entry("C:\\Windows\\a.dll", 4000, false, "dll"), entry("C:\\Windows", 4000, true),
                       entry("C:\\pagefile.sys", 2000, false, "sys")}},
        {"filesScanned", int64_t{1234}},
        {"foldersScanned", int64_t{56}},
        {"totalBytes", int64_t{15000}}});
    // Moving the manual clock 250 ms runs the work that falls due in that time, which is where the
    // batch gets merged into what the screen shows.
    scheduler_.advance(250ms);
  }

  void complete() {
    // The totals repeat the batch's, so the figures after completion match what was merged.
    services_.events->send(EncodableMap{{"type", "completed"}, {"totalFiles", int64_t{1234}},
                                        {"totalFolders", int64_t{56}}, {"totalBytes", int64_t{15000}},
                                        {"durationMs", int64_t{10}}});
    scheduler_.runPending();
  }

  // In an active window, for what needs layout, focus or keys.
  void showScannedScreen() {
    // The screen is shown and made the active window before the scan so layout, focus and key
    // events behave as in the app; processEvents settles the layout afterwards.
    openScreen();
    screen_->show();
    QApplication::setActiveWindow(screen_.get());
    scanDrive();
    complete();
    QApplication::processEvents();
  }

  // Looks only among the items of the folder now shown; on a miss it records a failure and returns
  // an empty node so the test goes on and reports it.
  FileNode itemNamed(const QString& name) {
    for (const FileNode& n : screen_->currentItems()) {
      if (n.name == name) return n;
    }
    ADD_FAILURE() << "no item " << name.toStdString();
    return {};
  }

  // Member order matters: scheduler_ and services_ are built before host_, which takes both, and
  // screen_ is destroyed before the scope_ it was built over.
  ManualScheduler scheduler_;
  testing::ScanServices services_;
  testing::ScreenTestHost host_;
  std::unique_ptr<ProviderScope> scope_;
  std::unique_ptr<StorageScreen> screen_;
};

TEST_F(StorageScreenTest, ScanFromIdleToResults) {
  openScreen();
  EXPECT_EQ(screen_->driveChipLabels(), QStringList({"C:", "D:"}));
  EXPECT_EQ(screen_->contentName(), "idle");
  EXPECT_EQ(screen_->actionButton()->text(), "Scan Now");
  EXPECT_TRUE(screen_->actionButton()->isEnabled());

  // While scanning, the banner rounds 1234 files to "1K"; stat chips appear only once the scan
  // completes.
  scanDrive();
  EXPECT_EQ(screen_->contentName(), "results");
  EXPECT_EQ(screen_->actionButton()->text(), "Cancel");
  EXPECT_EQ(screen_->bannerText(), QString::fromUtf8("Scanning disk structure\u2026 1K files, 56 folders found"));
  EXPECT_TRUE(screen_->statChipTexts().isEmpty()) << "no stat chips while scanning";

  complete();
  EXPECT_EQ(screen_->statChipTexts(), QStringList({"1K files", "56 folders", "15 KB"}));
  EXPECT_EQ(screen_->actionButton()->text(), "Re-scan");
  EXPECT_TRUE(screen_->bannerText().isEmpty());
  // The root holds three items (Users, Windows, pagefile.sys) of 15000 bytes in total.
  EXPECT_EQ(screen_->headerTexts(), QStringList({"Disk Map (C:)", QString::fromUtf8("3 items  \u2022  15 KB")}));
  EXPECT_EQ(screen_->treemap()->nodes().size(), 3u);
  // At the root the four counted rows are the scan's files: notes.txt, clip.mp4, a.dll and
  // pagefile.sys.
  EXPECT_EQ(screen_->sidebar()->countText(), "4 items") << "at the root the sidebar lists the largest files";

  const QString shot = QString(VOLMERA_TEST_SCRATCH) + "/storage_screen.png";
  screen_->grab().save(shot);
}

// Cancelled while batches were still being merged, the screen's figures are of one moment: the
// chips' size is the header's (the root's items here make up every byte scanned), the largest
// tile is a share of what was scanned, and nothing changes afterwards.
TEST_F(StorageScreenTest, ACancelledScanShowsEveryFigureFromOneMoment) {
  openScreen();
  screen_->show();
  scanDrive();
  // Four batches, each of a Data folder with 1499 files of 1000 bytes, so each folder is 1,499,000
  // bytes and the scanned counts grow with every batch.
  constexpr int64_t kFiles = 1499;
  constexpr int64_t kFileBytes = 1000;
  for (int64_t b = 1; b <= 4; ++b) {
    const std::string dir = "C:\\Data" + std::to_string(b);
    EncodableList entries;
    for (int64_t i = 0; i < kFiles; ++i) entries.push_back(entry(dir + "\\f" + std::to_string(i), kFileBytes, false));
    entries.push_back(entry(dir, kFiles * kFileBytes, true));
    services_.events->send(EncodableMap{{"type", "batch"},
                                        {"entries", std::move(entries)},
                                        {"filesScanned", 1234 + b * kFiles},
                                        {"foldersScanned", 56 + b},
                                        {"totalBytes", 15000 + b * kFiles * kFileBytes}});
  }
  // Runs a single slice of the merge, so the cancel below falls between batches, with some data
  // folders merged and others not.
  ASSERT_TRUE(scheduler_.runNext()) << "one slice of the intake";
  screen_->cancel();
  scheduler_.runPending();
  QApplication::processEvents();
  ASSERT_EQ(screen_->actionButton()->text(), "Re-scan");

  const QStringList chips = screen_->statChipTexts();
  ASSERT_EQ(chips.size(), 3);
  const QStringList header = screen_->headerTexts();
  ASSERT_EQ(header.size(), 2);
  // The counts are the tree's: the first batch's three folders and the data folders merged.
  const int folders = chips[1].split(' ').first().toInt();
  const int dataFolders = folders - 3;
  EXPECT_GE(dataFolders, 1);
  EXPECT_EQ(header[1], QString::number(3 + dataFolders) + QString::fromUtf8(" items  \u2022  ") + chips[2]);

  ASSERT_FALSE(screen_->treemap()->nodes().empty());
  screen_->select(screen_->treemap()->nodes().front());
  // The share text starts with a percentage such as "60.0% of scanned"; the part before "%" is
  // read as a number and must lie in (0, 100].
  const double share = screen_->inspector()->shareText().split('%').first().toDouble();
  EXPECT_GT(share, 0.0);
  EXPECT_LE(share, 100.0) << screen_->inspector()->shareText().toStdString();
  QApplication::processEvents();
  screen_->grab().save(QString(VOLMERA_TEST_SCRATCH) + "/storage_screen_cancelled.png");

  // Gives any intake work left after the cancel its time to run; clearing the selection then lets
  // the header be compared with the one taken above.
  scheduler_.advance(1s);
  scheduler_.runPending();
  screen_->select(std::nullopt);
  EXPECT_EQ(screen_->headerTexts(), header) << "nothing merged after the cancel";
  EXPECT_EQ(screen_->statChipTexts(), chips);
}

TEST_F(StorageScreenTest, DrillingInAndBackByBreadcrumbs) {
  openScreen();
  scanDrive();
  complete();
  screen_->open(itemNamed("Users"));
  // Users holds Bob (3000) and clip.mp4 (6000): 9000 bytes, shown as 8.8 KB.
  EXPECT_EQ(screen_->headerTexts(), QStringList({"C:\\", "Users", QString::fromUtf8("2 items  \u2022  8.8 KB")}));
  EXPECT_EQ(screen_->sidebar()->rows().size(), 2u) << "inside a folder the sidebar lists its items";
  screen_->open(itemNamed("Bob"));
  // After Users and Bob the stack has two levels; opening a file leaves it at two.
  screen_->open(itemNamed("notes.txt"));  // a file does not open
  EXPECT_EQ(screen_->viewState().pathStack.size(), 2);
  // Breadcrumb 0 keeps only the first level below the root; -1 empties the stack, back to the
  // drive's map.
  screen_->breadcrumb(0);
  EXPECT_EQ(screen_->viewState().pathStack, QStringList({"C:\\Users"}));
  screen_->breadcrumb(-1);
  EXPECT_TRUE(screen_->viewState().pathStack.isEmpty());
  EXPECT_EQ(screen_->headerTexts().first(), "Disk Map (C:)");
}

TEST_F(StorageScreenTest, SelectionTogglesTheInspector) {
  openScreen();
  scanDrive();
  complete();
  const FileNode users = itemNamed("Users");
  // Users holds 9000 of the 15000 scanned bytes, hence 60.0%.
  screen_->select(users);
  EXPECT_TRUE(screen_->inspector()->isVisibleTo(screen_.get()));
  EXPECT_TRUE(screen_->inspector()->exploreButton()->isVisibleTo(screen_.get())) << "a folder can be explored";
  EXPECT_EQ(screen_->inspector()->shareText(), "60.0% of scanned");
  screen_->grab().save(QString(VOLMERA_TEST_SCRATCH) + "/storage_screen_selected.png");
  // Selecting the selected node again deselects it, which hides the inspector.
  screen_->select(users);
  EXPECT_FALSE(screen_->inspector()->isVisibleTo(screen_.get()));
  screen_->select(itemNamed("pagefile.sys"));
  EXPECT_FALSE(screen_->inspector()->exploreButton()->isVisibleTo(screen_.get()));
}

// The first click of a double click selects, which shows the inspector; the second must still
// reach the map, so that a tile at its bottom edge opens instead of asking to delete.
TEST_F(StorageScreenTest, ADoubleClickAtTheMapsBottomEdgeOpensTheFolder) {
  showScannedScreen();
  TreemapCanvas* map = screen_->treemap();
  std::optional<QPoint> bottomEdge;
  // Finds a folder tile that reaches the map's bottom and aims at its centre two pixels above the
  // map's lower edge; with several such tiles the last one wins.
  for (size_t i = 0; i < map->nodes().size(); ++i) {
    const QRectF tile = map->tileRects()[i];
    if (map->nodes()[i].isDirectory && tile.bottom() >= map->height() - 1) {
      bottomEdge = map->mapTo(screen_.get(), QPoint(static_cast<int>(tile.center().x()), map->height() - 2));
    }
  }
  ASSERT_TRUE(bottomEdge.has_value());
  const QRect mapBefore = map->geometry();
  // Each event goes to whatever widget lies under the point, and the assertion checks that this is
  // still the map and not the inspector shown after selecting.
  auto click = [&](QEvent::Type type) {
    QWidget* hit = screen_->childAt(*bottomEdge);
    ASSERT_EQ(hit, map);
    const QPointF at = hit->mapFrom(screen_.get(), *bottomEdge);
    QMouseEvent event(type, at, hit->mapToGlobal(at), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(hit, &event);
    QApplication::processEvents();
  };
  click(QEvent::MouseButtonPress);
  click(QEvent::MouseButtonRelease);
  // A single click only selects once the double-click wait has passed, so right after the release
  // nothing is selected yet.
  EXPECT_FALSE(screen_->viewState().selectedNode.has_value()) << "a double click may still follow";
  scheduler_.advance(TreemapCanvas::doubleClickWait());
  QApplication::processEvents();
  ASSERT_TRUE(screen_->viewState().selectedNode.has_value());
  EXPECT_TRUE(screen_->inspector()->isVisible());
  EXPECT_EQ(map->geometry(), mapBefore) << "selecting must not move the map";
  // A double click on the selected folder opens it, without deselecting it first.
  click(QEvent::MouseButtonPress);
  click(QEvent::MouseButtonRelease);
  click(QEvent::MouseButtonDblClick);
  click(QEvent::MouseButtonRelease);
  scheduler_.advance(10 * TreemapCanvas::doubleClickWait());
  QApplication::processEvents();
  // One level deep means the folder opened, and with no dialog and no recycle call nothing asked
  // to delete it.
  EXPECT_EQ(screen_->viewState().pathStack.size(), 1);
  EXPECT_EQ(screen_->window()->findChild<ConfirmDialog*>(), nullptr);
  EXPECT_EQ(services_.callsOf("recyclePaths"), 0);
}

TEST_F(StorageScreenTest, BackspaceAndAltLeftGoUpALevel) {
  showScannedScreen();
  screen_->open(itemNamed("Users"));
  screen_->open(itemNamed("Bob"));
  screen_->treemap()->setFocus();
  // Backspace and Alt+Left each go up one level from the map, here from Bob to Users and then to
  // the root.
  QTest::keyClick(screen_->treemap(), Qt::Key_Backspace);
  EXPECT_EQ(screen_->viewState().pathStack, QStringList({"C:\\Users"}));
  QTest::keyClick(screen_->treemap(), Qt::Key_Left, Qt::AltModifier);
  EXPECT_TRUE(screen_->viewState().pathStack.isEmpty());
  QTest::keyClick(screen_->treemap(), Qt::Key_Backspace);  // at the root: nothing to go up to
  EXPECT_TRUE(screen_->viewState().pathStack.isEmpty());
  EXPECT_EQ(screen_->contentName(), "results");

  screen_->open(itemNamed("Users"));
  QLineEdit* search = screen_->sidebar()->searchField();
  search->setFocus();
  // Typing "cl" and then Backspace must leave "c" in the field and the folder level unchanged.
  QTest::keyClicks(search, "cl");
  QTest::keyClick(search, Qt::Key_Backspace);
  EXPECT_EQ(search->text(), "c") << "the search field keeps Backspace";
  EXPECT_EQ(screen_->viewState().pathStack.size(), 1);
}

// From the smallest window to a large one, every chip and button shows its whole text and
// nothing reaches past the screen's right edge; the sidebar moves under the map when narrow.
TEST_F(StorageScreenTest, NarrowWidthsKeepEveryTextWhole) {
  showScannedScreen();
  screen_->open(itemNamed("Users"));
  // A selection is made so the inspector's buttons are shown and take part in the layout checks.
  screen_->select(itemNamed("clip.mp4"));
  // The screen's widths beside the rail at 800, 1024, 1280 and 2560 pixels of window.
  for (const int width : {579, 803, 1059, 2339}) {
    SCOPED_TRACE(width);
    // The narrowest width also gets a lower window, 600 pixels.
    screen_->resize(width, width < 700 ? 600 : 800);
    QApplication::processEvents();
    // The sidebar counts as beside the map when its left edge lies to the right of the map's.
    const bool besideMap = screen_->sidebar()->mapTo(screen_.get(), QPoint(0, 0)).x() > screen_->treemap()->mapTo(screen_.get(), QPoint(0, 0)).x();
    EXPECT_EQ(besideMap, width >= StorageScreen::kSidebarBesideMinWidth);
    for (QAbstractButton* button : screen_->findChildren<QAbstractButton*>()) {
      // Icons have a fixed size; the search field's clear button is the field's own.
      if (!button->isVisible() || button->text().isEmpty() || qobject_cast<IconButton*>(button)) continue;
      SCOPED_TRACE(button->text().toStdString());
      // A button narrower than its size hint would cut its text; its right edge mapped into the
      // screen must not pass the screen's width.
      EXPECT_GE(button->width(), button->sizeHint().width()) << "cut";
      EXPECT_LE(button->mapTo(screen_.get(), QPoint(button->width(), 0)).x(), width) << "outside the screen";
    }
    // The stat chips are checked the same way: their whole text fits, and they end inside the
    // screen.
    for (StatChip* chip : screen_->findChildren<StatChip*>()) {
      EXPECT_GE(chip->width(), chip->sizeHint().width()) << chip->text().toStdString();
      EXPECT_LE(chip->mapTo(screen_.get(), QPoint(chip->width(), 0)).x(), width) << chip->text().toStdString();
    }
  }
}

// A control that Tab reaches must look different while it has the focus.
TEST_F(StorageScreenTest, TabFocusIsVisible) {
  showScannedScreen();
  screen_->select(itemNamed("Users"));
  QApplication::processEvents();
  const std::vector<std::pair<const char*, QWidget*>> controls = {
      {"action button", screen_->actionButton()},
      {"map", screen_->treemap()},
      {"Explore", screen_->inspector()->exploreButton()},
      {"Deselect", screen_->inspector()->findChildren<QToolButton*>().back()},
      {"category chip", screen_->sidebar()->categoryChip("video")},
  };
  for (const auto& [name, control] : controls) {
    SCOPED_TRACE(name);
    ASSERT_NE(control, nullptr);
    // Only controls that Tab can reach are held to the rule.
    ASSERT_TRUE(control->focusPolicy() & Qt::TabFocus);
    // Focus moves to the screen first so the "before" image is of the control without focus.
    screen_->setFocus();
    QApplication::processEvents();
    const QImage before = control->grab().toImage();
    control->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(control->hasFocus());
    // Any pixel difference between the unfocused and focused grabs counts as a visible focus mark.
    EXPECT_NE(control->grab().toImage(), before);
  }
}

TEST_F(StorageScreenTest, ConfirmedDeleteRemovesTheItemAndClearsTheSelection) {
  openScreen();
  scanDrive();
  complete();
  const FileNode windows = itemNamed("Windows");
  screen_->select(windows);
  // confirmDelete only opens the dialog; nothing is sent until it is confirmed.
  ConfirmDialog* dialog = screen_->confirmDelete(windows);
  EXPECT_EQ(services_.callsOf("recyclePaths"), 0) << "nothing is deleted before the confirmation";
  dialog->confirmButton()->click();
  // With the default handler reporting one success, Windows leaves the root (two items remain)
  // and, being the selection, takes the selection with it.
  scheduler_.runPending();
  EXPECT_EQ(services_.callsOf("recyclePaths"), 1);
  EXPECT_FALSE(screen_->viewState().selectedNode.has_value());
  EXPECT_EQ(screen_->currentItems().size(), 2u);
}

TEST_F(StorageScreenTest, RefusedDeleteKeepsTheItem) {
  openScreen();
  scanDrive();
  complete();
  (*services_.handlers)["recyclePaths"] = [](const EncodableValue&) {
    return testing::successReply(EncodableMap{{"successCount", int64_t{0}}, {"failedCount", int64_t{1}}});
  };
  const FileNode other = itemNamed("pagefile.sys");
  screen_->select(itemNamed("Users"));
  // The item deleted differs from the one selected, so the selection of Users is kept even if the
  // delete had worked.
  screen_->confirmDelete(other)->accept();
  scheduler_.runPending();
  EXPECT_EQ(screen_->currentItems().size(), 3u);
  EXPECT_TRUE(screen_->viewState().selectedNode.has_value()) << "deleting another item keeps the selection";
}

// A folder too big to filter in one go: a search shows the list it asked for once the turns
// that follow it have seen every item, the largest matches first; a newer search takes over
// from one still running.
TEST_F(StorageScreenTest, ABigFoldersListIsFilteredOverTheTurnsThatFollowASearch) {
  openScreen();
  screen_->scanFromTopBar();
  scheduler_.runPending();
  auto& events = *services_.events;
  events.send(EncodableMap{{"type", "started"}, {"root", "C:\\"}});
  // Sizes step by 7919 modulo 100,000, from 1 to 100,000 bytes, so the largest-first order is not
  // the order of the names; the product stays below the int limit for every i.
  constexpr int kItems = 25'000;
  EncodableList entries;
  for (int i = 0; i < kItems; ++i) {
    entries.push_back(entry("C:\\Big\\item-" + std::to_string(i) + ".txt", 1 + (i * 7919) % 100'000, false, "txt"));
  }
  entries.push_back(entry("C:\\Big", 1, true));
  events.send(EncodableMap{{"type", "batch"}, {"entries", std::move(entries)}, {"filesScanned", int64_t{kItems}},
                           {"foldersScanned", int64_t{1}}, {"totalBytes", int64_t{1}}});
  scheduler_.advance(250ms);
  complete();
  // Big is opened through a node built by hand, with only the fields the opening uses.
  FileNode big;
  big.path = "C:\\Big";
  big.name = "Big";
  big.isDirectory = true;
  screen_->open(big);

  const auto shownNames = [&] {
    QStringList names;
    for (const FileRowItem* row : screen_->sidebar()->rows()) names << row->node().name;
    return names;
  };
  // Computes at once, through the same filter the sidebar uses, the list the pending search has to
  // end on.
  const auto expectedNames = [&](const QString& query) {
    QStringList names;
    for (const FileNode& node : screen_->currentFolder(kSidebarRowLimit, sidebarFilter(query, "all")).largest) names << node.name;
    return names;
  };
  screen_->searchChanged("item-1");
  EXPECT_TRUE(screen_->listPending());
  // A second search given before the first finished replaces it; only its result may be shown.
  screen_->searchChanged("item-24");  // typed on before the first was done
  // Running every pending turn lets the filter get through all 25,000 items.
  scheduler_.runPending();
  EXPECT_FALSE(screen_->listPending());
  const QStringList shown = shownNames();
  EXPECT_EQ(shown, expectedNames("item-24"));
  ASSERT_FALSE(shown.isEmpty());
  for (const QString& name : shown) EXPECT_TRUE(name.contains("item-24")) << name.toStdString();
}

TEST_F(StorageScreenTest, EmptiedFolderShowsEmptyOrFallsBackAtTheFirstLevel) {
  openScreen();
  scanDrive();
  complete();
  screen_->open(itemNamed("Users"));
  screen_->open(itemNamed("Bob"));
  // Deleting Bob's only file leaves Bob empty, so the empty-folder view shows with zero items and
  // zero bytes.
  screen_->confirmDelete(itemNamed("notes.txt"))->accept();
  scheduler_.runPending();
  EXPECT_TRUE(screen_->showsEmptyFolder());
  EXPECT_EQ(screen_->headerTexts().last(), QString::fromUtf8("0 items  \u2022  0 B"));

  // Emptied, a first-level folder holds no bytes: it has nothing to fall back on, itself included.
  screen_->breadcrumb(-1);
  screen_->open(itemNamed("Windows"));
  screen_->confirmDelete(itemNamed("a.dll"))->accept();
  scheduler_.runPending();
  EXPECT_TRUE(screen_->currentItems().empty());
  EXPECT_EQ(screen_->headerTexts().last(), QString::fromUtf8("0 items  \u2022  0 B"));
}

// A drive whose folder vanished shows the failure view and offers a new scan; a readable drive
// with nothing in it shows an empty map once its scan is over, not a scan that never ends.
TEST_F(StorageScreenTest, AScanThatFindsNoRootFailsAndAnEmptyDriveShowsAnEmptyMap) {
  // Runs once with the root unreadable and once readable; each pass builds its own screen.
  for (const bool rootReadable : {false, true}) {
    SCOPED_TRACE(rootReadable);
    openScreen();
    screen_->scanFromTopBar();
    scheduler_.runPending();
    auto& events = *services_.events;
    events.send(EncodableMap{{"type", "started"}, {"root", "C:\\"}});
    // The only entry is the root itself, zero bytes, with its readability set by the pass.
    EncodableMap root{{"path", "C:\\"}, {"name", ""}, {"sizeBytes", int64_t{0}}, {"isDirectory", true},
                      {"isAccessible", rootReadable}};
    events.send(EncodableMap{{"type", "batch"}, {"entries", EncodableList{root}}});
    // Before the completed event, the screen is still analyzing even though a batch arrived.
    EXPECT_EQ(screen_->contentName(), "analyzing") << "while the scan runs";
    events.send(EncodableMap{{"type", "completed"}, {"totalFiles", int64_t{0}}, {"totalFolders", int64_t{0}},
                             {"totalBytes", int64_t{0}}, {"durationMs", int64_t{1}}});
    scheduler_.runPending();
    if (rootReadable) {
      EXPECT_EQ(screen_->contentName(), "results");
      EXPECT_TRUE(screen_->showsEmptyFolder());
      EXPECT_EQ(screen_->actionButton()->text(), "Re-scan");
    } else {
      EXPECT_EQ(screen_->contentName(), "error");
      EXPECT_EQ(screen_->errorText(), "Could not open drive C: (its folder is missing or cannot be read)");
      EXPECT_EQ(screen_->actionButton()->text(), "Scan Now");
    }
    // openScreen replaces scope_ before it builds a new screen, so the old screen is dropped
    // first, before the scope it was built over goes.
    screen_.reset();
  }
}

TEST_F(StorageScreenTest, CopyPathPutsTheExactPathOnTheClipboard) {
  openScreen();
  // Mixed case and backslashes must reach the clipboard unchanged.
  screen_->copyPath("C:\\Users\\Bob\\Notes.TXT");
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "C:\\Users\\Bob\\Notes.TXT");
}

TEST_F(StorageScreenTest, WithoutADriveNothingScans) {
  // No drives: the action button is disabled and a scan from the idle view sends no startScan.
  openScreen({});
  EXPECT_FALSE(screen_->actionButton()->isEnabled());
  screen_->scanFromIdleView();
  scheduler_.runPending();
  EXPECT_EQ(services_.callsOf("startScan"), 0);
  EXPECT_EQ(screen_->contentName(), "idle");
}

// The chip chosen names what the screen shows: another drive than the last scan's is ready to
// be scanned, and the last scan comes back with its own drive's chip.
TEST_F(StorageScreenTest, SwitchingDriveShowsTheChosenDriveAndTheScanStaysForItsOwn) {
  openScreen();
  scanDrive();
  complete();
  // Choosing D after scanning C shows D's idle view with no stat chips.
  screen_->chooseDrive(DriveInfo::fromMap(*drive("D").As<EncodableMap>()));
  EXPECT_EQ(screen_->contentName(), "idle");
  EXPECT_EQ(screen_->actionButton()->text(), "Scan Now");
  EXPECT_EQ(screen_->statChipTexts(), QStringList());
  // Going back to C brings back C's finished results.
  screen_->chooseDrive(DriveInfo::fromMap(*drive("C").As<EncodableMap>()));
  EXPECT_EQ(screen_->contentName(), "results");
  EXPECT_EQ(screen_->headerTexts().first(), "Disk Map (C:)");
  EXPECT_EQ(screen_->actionButton()->text(), "Re-scan");
  screen_->chooseDrive(DriveInfo::fromMap(*drive("D").As<EncodableMap>()));
  screen_->scanFromTopBar();
  scheduler_.runPending();
  // Two startScan calls: the earlier one for C, the latest with D's letter.
  ASSERT_EQ(services_.callsOf("startScan"), 2);
  EXPECT_EQ(services_.calls->back().arguments, EncodableValue(EncodableMap{{"driveLetter", "D"}}));
}

// The chips outlive a reload with the same letters; choosing one takes the newer figures.
TEST_F(StorageScreenTest, ChoosingAChipAfterAReloadSelectsTheCurrentFigures) {
  openScreen();
  // The reloaded list keeps the letters C and D but gives D 123 free bytes.
  EncodableMap shrunk = *drive("D").As<EncodableMap>();
  shrunk.Set("freeBytes", int64_t{123});
  (*services_.handlers)["getDrives"] = [shrunk](const EncodableValue&) {
    return testing::successReply(EncodableList{drive("C"), shrunk});
  };
  // Refreshing the drives provider and running pending work applies the new reply; the chips keep
  // the same labels.
  scope_->read(drivesProvider)->refresh();
  scheduler_.runPending();
  ASSERT_EQ(screen_->driveChipLabels(), QStringList({"C:", "D:"}));

  auto chips = screen_->findChildren<QPushButton*>();
  auto chip = std::find_if(chips.begin(), chips.end(), [](QPushButton* b) { return b->text() == "D:"; });
  ASSERT_NE(chip, chips.end());
  (*chip)->click();
  const std::optional<DriveInfo> selected = scope_->read(selectedDriveProvider)->state();
  ASSERT_TRUE(selected.has_value());
  EXPECT_EQ(selected->driveLetter, "D");
  EXPECT_EQ(selected->freeBytes, 123);
}

}  // namespace
}  // namespace volmera
