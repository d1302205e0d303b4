#include "app/features/storage/treemap_canvas.h"

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QImage>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QMenu>
#include <QTest>
#include <QToolTip>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QWidgetAction>
#include <algorithm>

#include <gtest/gtest.h>

#include "app/core/state/scheduler.h"
#include "app/core/theme/app_palette.h"
#include "app/features/storage/storage_rules.h"
#include "app/core/theme/focus_mark.h"
#include "tests/support/patience.h"

namespace volmera {
namespace {

using namespace std::chrono_literals;

FileNode node(const QString& name, int64_t size, bool folder, const QString& ext = {}) {
  FileNode n;
  n.path = "C:\\" + name;
  n.name = name;
  n.sizeBytes = size;
  n.isDirectory = folder;
  n.extension = ext;
  return n;
}

class TreemapCanvasTest : public ::testing::Test {
 protected:
  TreemapCanvasTest()
      : canvas_({.onNodeTap = [this](const FileNode& n) { taps_.push_back(n.name); },
                 .onNodeOpen = [this](const FileNode& n) { opens_.push_back(n.name); },
                 .onNodeDelete = [this](const FileNode& n) { deletes_.push_back(n.name); },
                 .onOpenInExplorer = {},
                 .onCopyPath = {}}) {
    previous_ = setScheduler(&scheduler_);
    canvas_.resize(400, 100);
  }
  ~TreemapCanvasTest() override { setScheduler(previous_); }

  ManualScheduler scheduler_;
  Scheduler* previous_ = nullptr;
  std::vector<QString> taps_, opens_, deletes_;
  TreemapCanvas canvas_;
};

TEST_F(TreemapCanvasTest, LaysOutTheFirstFiftyInProportion) {
  canvas_.resize(800, 600);
  std::vector<FileNode> folders;
  for (int i = 0; i < 60; ++i) folders.push_back(node("f" + QString::number(i), 1000 - i, true));
  canvas_.setNodes(folders);
  ASSERT_EQ(canvas_.tileRects().size(), 50u);
  double total = 0;
  for (int i = 0; i < 50; ++i) total += 1000 - i;
  for (int i = 0; i < 50; ++i) {
    const QRectF& r = canvas_.tileRects()[i];
    EXPECT_NEAR(r.width() * r.height() / (800.0 * 600.0), (1000 - i) / total, 1e-9);
  }
}

TEST_F(TreemapCanvasTest, HitAreasAreHalfOpenAndSkipEmptyTiles) {
  canvas_.setNodes({node("big", 3, true), node("small", 1, false)});
  EXPECT_EQ(canvas_.tileAt(QPointF(299.9, 50)), std::optional<size_t>(0));
  EXPECT_EQ(canvas_.tileAt(QPointF(300, 50)), std::optional<size_t>(1)) << "a shared edge belongs to one tile";
  EXPECT_EQ(canvas_.tileAt(QPointF(400, 50)), std::nullopt);
  canvas_.setNodes({node("a", 0, true), node("b", 0, true)});
  EXPECT_EQ(canvas_.tileAt(QPointF(0, 0)), std::nullopt) << "items of size 0 have no hit area";
}

TEST_F(TreemapCanvasTest, FileMenuHasNoExploreAndDeletesAfterTheMenuIsGone) {
  QMenu* menu = canvas_.showContextMenu(QPoint(10, 10), node("movie.mkv", 5, false, "mkv"));
  QStringList entries;
  QWidgetAction* recycle = nullptr;
  for (QAction* action : menu->actions()) {
    entries << (action->isSeparator() ? "-" : action->text());
    if (action->text() == "Move to Recycle Bin") recycle = qobject_cast<QWidgetAction*>(action);
  }
  EXPECT_EQ(entries, QStringList({"Open in File Explorer", "Copy Path", "-", "Move to Recycle Bin"}));
  ASSERT_NE(recycle, nullptr);

  // Choosing is a click on the entry's row.
  QWidget* row = recycle->defaultWidget();
  QMouseEvent click(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(row, &click);
  EXPECT_TRUE(deletes_.empty()) << "the menu closes first";
  scheduler_.advance(99ms);
  EXPECT_TRUE(deletes_.empty());
  scheduler_.advance(1ms);
  EXPECT_EQ(deletes_, std::vector<QString>{"movie.mkv"});

  QMenu* folderMenu = canvas_.showContextMenu(QPoint(10, 10), node("Users", 5, true));
  QStringList folderEntries;
  for (QAction* action : folderMenu->actions()) folderEntries << (action->isSeparator() ? "-" : action->text());
  EXPECT_TRUE(folderEntries.contains("Explore Folder"));
  folderMenu->close();
}

// The menu is usable from the keyboard: arrows move to an entry, Enter chooses it once.
TEST_F(TreemapCanvasTest, MenuEntriesActFromTheKeyboard) {
  QMenu* menu = canvas_.showContextMenu(QPoint(10, 10), node("Users", 5, true));
  QAction* explore = nullptr;
  for (QAction* action : menu->actions()) {
    if (action->text() == "Explore Folder") explore = action;
  }
  ASSERT_NE(explore, nullptr);
  menu->setActiveAction(explore);
  QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
  QCoreApplication::sendEvent(menu, &enter);
  EXPECT_EQ(opens_, std::vector<QString>{"Users"});
}

// Down Down from the keyboard shows which entry it reached: that entry's row carries the focus
// outline in the accent colour, the others none.
TEST_F(TreemapCanvasTest, TheEntryTheArrowsReachShowsTheFocusOutline) {
  QMenu* menu = canvas_.showContextMenu(QPoint(10, 10), node("Users", 5, true));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(menu));
  for (int press = 0; press < 2; ++press) {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QCoreApplication::sendEvent(menu, &down);
  }
  QApplication::processEvents();
  auto* active = qobject_cast<QWidgetAction*>(menu->activeAction());
  ASSERT_NE(active, nullptr);
  EXPECT_EQ(active->text(), "Copy Path");
  const QColor accent = AppPalette::of(menu).accent;
  // Pixels painted in the accent colour itself (the row's own icons use other colours).
  const auto accentPixels = [&](QWidget* row) {
    const QImage image = row->grab().toImage();
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        const QColor pixel = image.pixelColor(x, y);
        if (std::abs(pixel.red() - accent.red()) + std::abs(pixel.green() - accent.green()) +
                std::abs(pixel.blue() - accent.blue()) < 24) {
          ++count;
        }
      }
    }
    return count;
  };
  for (QAction* action : menu->actions()) {
    auto* entry = qobject_cast<QWidgetAction*>(action);
    if (entry == nullptr || entry->defaultWidget() == nullptr || entry->text() == "Open in File Explorer") continue;
    SCOPED_TRACE(entry->text().toStdString());
    if (entry == active) {
      EXPECT_GT(accentPixels(entry->defaultWidget()), 100) << "no outline on the entry reached";
    } else {
      EXPECT_EQ(accentPixels(entry->defaultWidget()), 0);
    }
  }
  menu->close();
}

// A click selects once no double click can follow it any more; a double click opens the item
// and never taps it (a tap would select or deselect it on the way).
TEST_F(TreemapCanvasTest, ClickSelectsAndDoubleClickOpensWithoutATap) {
  canvas_.setNodes({node("big", 3, true), node("small", 1, false)});
  auto send = [&](QEvent::Type type, QPointF at) {
    QMouseEvent event(type, at, canvas_.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas_, &event);
  };
  send(QEvent::MouseButtonPress, QPointF(10, 10));
  send(QEvent::MouseButtonRelease, QPointF(10, 10));
  scheduler_.advance(TreemapCanvas::doubleClickWait() - 1ms);
  EXPECT_TRUE(taps_.empty()) << "a double click may still follow";
  scheduler_.advance(1ms);
  EXPECT_EQ(taps_, std::vector<QString>{"big"});

  for (const QPointF at : {QPointF(10, 10), QPointF(350, 10)}) {
    send(QEvent::MouseButtonPress, at);
    send(QEvent::MouseButtonRelease, at);
    send(QEvent::MouseButtonDblClick, at);
    send(QEvent::MouseButtonRelease, at);
  }
  scheduler_.advance(10 * TreemapCanvas::doubleClickWait());
  EXPECT_EQ(taps_, std::vector<QString>{"big"});
  EXPECT_EQ(opens_, (std::vector<QString>{"big", "small"}));
}

TEST_F(TreemapCanvasTest, TheTooltipWaitsForARestingPointerAndNeverCoversTheMenu) {
  canvas_.show();
  canvas_.setNodes({node("big", 3, true), node("small", 1, false)});
  auto send = [&](QEvent::Type type, QPointF at, Qt::MouseButton button = Qt::NoButton) {
    QMouseEvent event(type, at, canvas_.mapToGlobal(at), button, button, Qt::NoModifier);
    QCoreApplication::sendEvent(&canvas_, &event);
  };
  send(QEvent::MouseMove, QPointF(10, 10));
  scheduler_.advance(TreemapCanvas::kTooltipDelay - 1ms);
  EXPECT_FALSE(QToolTip::isVisible());
  scheduler_.advance(1ms);
  EXPECT_TRUE(QToolTip::isVisible());
  EXPECT_TRUE(QToolTip::text().contains("big"));

  send(QEvent::MouseMove, QPointF(350, 10));  // onto the other tile: a new wait begins
  ASSERT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, volmera_test::kPatienceMs)) << "the old tooltip goes";
  send(QEvent::MouseButtonPress, QPointF(350, 10), Qt::RightButton);
  ASSERT_NE(QApplication::activePopupWidget(), nullptr);
  scheduler_.advance(10 * TreemapCanvas::kTooltipDelay);
  EXPECT_FALSE(QToolTip::isVisible()) << "no tooltip over the open menu";
  QApplication::activePopupWidget()->close();
}

// The hint line is laid out whole in the tooltip as shown: it breaks nowhere, so never inside
// "Right-click" or "Double-click".
TEST_F(TreemapCanvasTest, TheTooltipsHintLineStaysOneLine) {
  canvas_.show();
  canvas_.setNodes({node("big", 3, false)});
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), canvas_.mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&canvas_, &move);
  scheduler_.advance(TreemapCanvas::kTooltipDelay);
  ASSERT_TRUE(QToolTip::isVisible());
  QLabel* tip = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (widget->inherits("QTipLabel") && widget->isVisible()) tip = qobject_cast<QLabel*>(widget);
  }
  ASSERT_NE(tip, nullptr);
  QTextDocument shown;
  shown.setDefaultFont(tip->font());
  shown.setDocumentMargin(0);
  shown.setHtml(tip->text());
  shown.setTextWidth(tip->contentsRect().width() - 2 * tip->margin() - 2 * tip->indent());
  shown.size();  // lays the document out
  const QTextBlock hint = shown.lastBlock();
  EXPECT_TRUE(QString(hint.text()).replace(QChar::Nbsp, u' ').startsWith("Click to select")) << hint.text().toStdString();
  ASSERT_NE(hint.layout(), nullptr);
  EXPECT_EQ(hint.layout()->lineCount(), 1) << tip->width();
  QToolTip::hideText();
}

// The size line keeps its two spaces on each side of the dot: markup would fold them into one.
TEST_F(TreemapCanvasTest, TheTooltipsSizeLineKeepsItsSpacing) {
  canvas_.show();
  canvas_.setNodes({node("big", 3, true)});
  QMouseEvent move(QEvent::MouseMove, QPointF(10, 10), canvas_.mapToGlobal(QPointF(10, 10)), Qt::NoButton,
                   Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(&canvas_, &move);
  scheduler_.advance(TreemapCanvas::kTooltipDelay);
  ASSERT_TRUE(QToolTip::isVisible());
  QTextDocument shown;
  shown.setHtml(QToolTip::text());
  EXPECT_TRUE(shown.toPlainText().contains(QString::fromUtf8("3 B  \u2022  Folder"))) << shown.toPlainText().toStdString();
  QToolTip::hideText();
}

TEST(TreemapMenuPosition, AnchorsToTheSquareAtThePointerAndStaysInsideTheWindow) {
  struct Case {
    const char* what;
    QPoint pointer;
    QPoint expected;
  };
  const QRect window(100, 50, 800, 600);  // right edge 899, bottom edge 649
  const QSize menu(220, 200);
  const Case cases[] = {
      {"room to the right and below", {200, 100}, {200, 100}},
      {"nearer the right edge: grows left from the square's right edge", {700, 100}, {700 + 40 - 220, 100}},
      {"too near the bottom: lifted to stay 8 clear", {200, 600}, {200, 649 + 1 - 8 - 200}},
      {"at the very left: 8 clear of the edge", {100, 100}, {108, 100}},
  };
  // In a window lower than the menu it opens at the pointer's height.
  EXPECT_EQ(treemapMenuPosition({200, 100}, menu, QRect(100, 50, 800, 150)).y(), 100);
  for (const Case& c : cases) {
    EXPECT_EQ(treemapMenuPosition(c.pointer, menu, window), c.expected) << c.what;
  }
}

// The label's shadow is a blur: it spreads past the glyphs, faint at its rim and never darker
// than its own opacity.
TEST(TreemapLabelShadow, IsABlurOfTheTextAtItsOpacity) {
  QFont font;
  font.setPixelSize(12);
  font.setBold(true);
  const QSizeF area(80, 20);
  const QImage shadow = blurredTextShadow("Users", font, area, 0.54);
  ASSERT_EQ(shadow.size(), QSize(80 + 2 * kShadowMargin, 20 + 2 * kShadowMargin));
  int darkest = 0;
  int touched = 0;
  for (int y = 0; y < shadow.height(); ++y) {
    for (int x = 0; x < shadow.width(); ++x) {
      const QRgb pixel = shadow.pixel(x, y);
      EXPECT_EQ(qRed(pixel) | qGreen(pixel) | qBlue(pixel), 0) << "the shadow is black";
      darkest = std::max(darkest, qAlpha(pixel));
      if (qAlpha(pixel) > 0) ++touched;
    }
  }
  EXPECT_GT(darkest, 20);
  EXPECT_LE(darkest, 138);  // 54 % of 255
  // Left of the text's area the blur has already begun.
  int left = 0;
  for (int y = 0; y < shadow.height(); ++y) left = std::max(left, qAlpha(shadow.pixel(kShadowMargin - 2, y)));
  EXPECT_GT(left, 0) << "no spread: a hard shadow, not a blur";
  EXPECT_GT(touched, 200);
}

// Whether the map of one video file, 400 x 100, shows its tile in the video colour.
void expectTheVideoTile(const QImage& map) {
  const QColor centre = map.pixelColor(200, 80);  // below the label
  // The gradient runs from alpha 200 to 160 of 9333EA over the widget's background.
  EXPECT_NEAR(centre.red(), 0x93, 40);
  EXPECT_LT(centre.green(), 0x70);
  EXPECT_GT(centre.blue(), 0xA0);
}

TEST_F(TreemapCanvasTest, PaintsAFileTileInItsKindsColour) {
  canvas_.setNodes({node("clip.mp4", 10, false, "mp4")});
  expectTheVideoTile(canvas_.grab().toImage());
}

// A repaint whose labels read and fit as before blurs none of their shadows again; a label that
// changed blurs its own alone.
TEST_F(TreemapCanvasTest, ARepaintBlursOnlyTheShadowsOfLabelsThatChanged) {
  const std::vector<FileNode> nodes{node("a.mkv", 30, false, "mkv"), node("b.mkv", 10, false, "mkv")};
  canvas_.setNodes(nodes);
  canvas_.grab();
  const size_t first = canvas_.shadowsBlurred();
  EXPECT_GT(first, 0u);
  canvas_.setNodes(nodes);
  canvas_.grab();
  EXPECT_EQ(canvas_.shadowsBlurred(), first) << "the same labels again";
  canvas_.setNodes({node("a.mkv", 30, false, "mkv"), node("c.mkv", 10, false, "mkv")});
  canvas_.grab();
  EXPECT_EQ(canvas_.shadowsBlurred() - first, 1u) << "only the renamed tile's name";
}

// While a scan refreshes the map, the UI thread's paint only shows the frame last drawn on a
// worker: the new tiles appear once their frame has landed through the event loop. Once the
// scan is over, a paint draws the tiles itself again.
TEST_F(TreemapCanvasTest, LiveFramesAreDrawnAwayFromThePaint) {
  canvas_.setLiveFrames(true);
  canvas_.setNodes({node("clip.mp4", 10, false, "mp4")});
  const QImage before = canvas_.grab().toImage();
  EXPECT_EQ(canvas_.shadowsBlurred(), 0u) << "the paint itself blurs nothing";
  ASSERT_TRUE(QTest::qWaitFor([&] { return canvas_.shadowsBlurred() > 0; }, volmera_test::kPatienceMs));
  const QImage landed = canvas_.grab().toImage();
  EXPECT_NE(landed, before);
  expectTheVideoTile(landed);

  const size_t blurred = canvas_.shadowsBlurred();
  canvas_.grab();
  QCoreApplication::processEvents();
  EXPECT_EQ(canvas_.shadowsBlurred(), blurred) << "an unchanged map draws no new frame";

  canvas_.setLiveFrames(false);
  canvas_.setNodes({node("song.mp3", 10, false, "mp3")});
  const QColor song = canvas_.grab().toImage().pixelColor(200, 80);
  EXPECT_GT(song.red(), song.blue()) << "the audio tile's DB2777 at once, not the video tile's 9333EA";
}

}  // namespace
}  // namespace volmera

namespace volmera {
namespace {

// Four tiles on a 200 x 200 map.
class TreemapKeyboardTest : public TreemapCanvasTest {
 protected:
  void SetUp() override {
    canvas_.resize(200, 200);
    canvas_.setNodes({node("a", 40, true), node("b", 20, true), node("c", 10, false, "txt"), node("d", 10, false)});
    canvas_.show();
    QApplication::setActiveWindow(&canvas_);
    canvas_.setFocus(Qt::TabFocusReason);
  }
  QString focusedName() const {
    return canvas_.focusedIndex() ? canvas_.nodes()[*canvas_.focusedIndex()].name : QString("none");
  }
};

TEST_F(TreemapKeyboardTest, ArrowsGoToTheNearestTileThatWayAndKeysActOnIt) {
  ASSERT_EQ(focusedName(), "a") << "the focus starts on the largest";
  std::vector<QString> visited;
  for (const int key : {Qt::Key_Left, Qt::Key_Right, Qt::Key_Right, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down,
                        Qt::Key_Left, Qt::Key_End, Qt::Key_Home}) {
    QTest::keyClick(&canvas_, static_cast<Qt::Key>(key));
    visited.push_back(focusedName());
  }
  // "a" is the left half; "b" the top right quarter, "c" and "d" stacked below it. Right from
  // "a" is the tile whose middle is nearest to a's; nothing lies right of "c".
  EXPECT_EQ(visited, (std::vector<QString>{"a", "c", "c", "b", "c", "d", "a", "d", "a"}));

  QTest::keyClick(&canvas_, Qt::Key_Space);
  QTest::keyClick(&canvas_, Qt::Key_Return);
  EXPECT_EQ(taps_, std::vector<QString>{"a"});
  EXPECT_EQ(opens_, std::vector<QString>{"a"});

  // The focus stays on its item while the items are reordered, and starts afresh elsewhere.
  QTest::keyClick(&canvas_, Qt::Key_Right);
  const QString right = focusedName();
  canvas_.setNodes({node("c", 50, false, "txt"), node("b", 30, true), node("a", 20, true), node("d", 20, false)});
  EXPECT_EQ(focusedName(), right);
  canvas_.setNodes({node("x", 5, true), node("y", 4, true)});
  EXPECT_EQ(focusedName(), "x");
}

TEST_F(TreemapKeyboardTest, TheMenuKeyOpensTheFocusedTilesMenuAtTheTile) {
  QTest::keyClick(&canvas_, Qt::Key_Right);
  QTest::keyClick(&canvas_, Qt::Key_Up);
  ASSERT_EQ(focusedName(), "b");
  QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(0, 0), canvas_.mapToGlobal(QPoint(0, 0)));
  QApplication::sendEvent(&canvas_, &request);
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  const QRect tile = canvas_.tileRects()[1].toAlignedRect();
  EXPECT_TRUE(menu->geometry().intersects(QRect(canvas_.mapToGlobal(tile.topLeft()), tile.size())))
      << "anchored on the tile";
  QStringList entries;
  for (QAction* action : menu->actions()) entries << action->text();
  EXPECT_TRUE(entries.contains("Explore Folder")) << entries.join(", ").toStdString();
  menu->close();
}

TEST_F(TreemapKeyboardTest, ScreenReadersSeeEachTileByNameSizeAndKind) {
  QAccessibleInterface* map = QAccessible::queryAccessibleInterface(&canvas_);
  ASSERT_NE(map, nullptr);
  EXPECT_EQ(map->role(), QAccessible::List);
  ASSERT_EQ(map->childCount(), 4);
  QAccessibleInterface* c = map->child(2);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->text(QAccessible::Name), "c, 10 B, File");
  EXPECT_EQ(c->role(), QAccessible::ListItem);
  EXPECT_EQ(map->indexOfChild(c), 2);
  EXPECT_TRUE(c->rect().contains(canvas_.mapToGlobal(canvas_.tileRects()[2].center().toPoint())));
  EXPECT_EQ(map->childAt(c->rect().center().x(), c->rect().center().y()), c);
  EXPECT_EQ(map->focusChild(), map->child(0));
  EXPECT_TRUE(map->child(0)->state().focused);
  canvas_.setSelectedNode(canvas_.nodes()[2]);
  EXPECT_TRUE(c->state().selected);
  canvas_.setNodes({node("x", 5, true)});
  EXPECT_EQ(map->childCount(), 1);
  EXPECT_FALSE(c->isValid()) << "a place with no tile any more";
}

// The ring inside a focused tile stands out three to one on every tile colour, at every shade
// of its see-through fill (plain, hovered, selected), on the card or the page, in both themes.
TEST(TreemapFocus, TheRingInsideATileStandsOutOnEveryTileColour) {
  for (const AppPalette* palette : {&AppPalette::dark(), &AppPalette::light()}) {
    SCOPED_TRACE(palette->isDark ? "dark" : "light");
    for (const QColor& under : {palette->surface, palette->background}) {
      for (size_t index = 0; index < 10; ++index) {
        const QColor tile = getNodeColor(node("Folder", 1, true), index);
        const QColor ring = tileFocusRing(tile, under);
        for (const int alpha : {160, 200, 230, 240, 255}) {
          const QColor shown = lerpColor(under, tile, alpha / 255.0);
          EXPECT_GE(contrastRatio(ring, shown), 3.0)
              << ring.name().toStdString() << " on " << shown.name().toStdString() << " (" << alpha << ")";
        }
      }
    }
  }
}

}  // namespace
}  // namespace volmera
