/*
 * Tests the storage screen's largest-items sidebar and the selected-node inspector. The sidebar
 * builds one FileRowItem per node handed to setItems and calls back through the handlers it was
 * given, so the tests record those calls rather than acting on files. Pointer events are sent
 * straight to a row, so its hover state and button rectangles are tested without a real pointer.
 * The keyboard test walks the rows and each row's two buttons and checks that the list stays a
 * single Tab stop on the focused row. The inspector test checks the share of the scanned total and
 * when the explore button shows.
 */
#include "app/features/storage/largest_items_sidebar.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>

#include <algorithm>

#include <gtest/gtest.h>

namespace volmera {
namespace {

FileNode file(const QString& name, int64_t size) {
  FileNode n;
  // Paths get a drive prefix, so the open-in-Explorer handler can be checked to receive the full
  // path.
  n.path = "C:\\" + name;
  n.name = name;
  n.sizeBytes = size;
  return n;
}

TEST(LargestItemsSidebar, HoverOffersTheRowActionsInPlaceOfTheSize) {
  std::vector<QString> deleted, opened, tapped;
  LargestItemsSidebar sidebar({.items = {.onNodeTap = [&](const FileNode& n) { tapped.push_back(n.name); },
                                         .onNodeDelete = [&](const FileNode& n) { deleted.push_back(n.name); },
                                         .onOpenInExplorer = [&](const QString& p) { opened.push_back(p); }}});
  sidebar.resize(340, 600);
  sidebar.show();
  sidebar.setItems({file("a.bin", 10), file("b.bin", 5)}, std::nullopt, "", "all");
  ASSERT_EQ(sidebar.rows().size(), 2u);
  EXPECT_EQ(sidebar.countText(), "2 items");
  FileRowItem* row = sidebar.rows()[0];
  // Only a release is sent; the row acts on it, with the position mapped to global coordinates as
  // a real event would carry.
  auto click = [row](QPoint at) {
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), row->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(row, &release);
  };
  // Before hover the spot where the delete button would sit is plain row, so the click taps the
  // row.
  click(row->deleteButtonRect().center());
  EXPECT_TRUE(deleted.empty()) << "without the pointer over the row there are no buttons";
  EXPECT_EQ(tapped, std::vector<QString>{"a.bin"});

  QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
  // An enter event alone marks the row hovered and brings out its buttons.
  QCoreApplication::sendEvent(row, &enter);
  EXPECT_TRUE(row->isHovered());
  click(row->deleteButtonRect().center());
  click(row->openButtonRect().center());
  EXPECT_EQ(deleted, std::vector<QString>{"a.bin"}) << "the screen is asked; nothing is deleted here";
  EXPECT_EQ(opened, std::vector<QString>{"C:\\a.bin"});
  // Clicks on the buttons do not tap the row, so the tap count stays at one.
  EXPECT_EQ(tapped.size(), 1u);

  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(row, &leave);
  EXPECT_FALSE(row->isHovered());

  // Rows are refilled in place when the length stays the same.
  sidebar.setItems({file("c.bin", 7), file("d.bin", 3)}, std::nullopt, "", "all");
  // Same length, same row objects: only their nodes change.
  EXPECT_EQ(sidebar.rows()[0], row);
  EXPECT_EQ(row->node().name, "c.bin");

  // The last argument set to "folder" leaves no match among these files, so the sidebar shows its
  // no-match state and counts zero items.
  sidebar.setItems({file("c.bin", 7)}, std::nullopt, "", "folder");
  EXPECT_TRUE(sidebar.showsNoMatch());
  EXPECT_EQ(sidebar.countText(), "0 items");
}

TEST(LargestItemsSidebar, TheKeyboardWalksTheRowsAndTheirButtons) {
  std::vector<QString> events;
  const auto record = [&](const char* what) {
    return [&events, what](const FileNode& n) { events.push_back(QString(what) + " " + n.name); };
  };
  LargestItemsSidebar sidebar({.items = {.onNodeTap = record("tap"),
                                         .onNodeOpen = record("open"),
                                         .onNodeDelete = record("recycle"),
                                         .onOpenInExplorer = [&](const QString& p) { events.push_back("explorer " + p); }}});
  sidebar.resize(340, 300);
  sidebar.show();
  QApplication::setActiveWindow(&sidebar);
  FileNode folder = file("docs", 30);
  folder.isDirectory = true;
  std::vector<FileNode> items{folder};
  // A folder then 20 files sized 20 down to 1: 21 rows, with file fi at row i + 1. items[2] is f1,
  // the selected row.
  for (int i = 0; i < 20; ++i) items.push_back(file(QString("f%1.bin").arg(i), 20 - i));
  sidebar.setItems(items, items[2], "", "all");
  QApplication::processEvents();  // the new rows show
  const auto& rows = sidebar.rows();
  const auto tabStops = [&] {
    return std::count_if(rows.begin(), rows.end(), [](FileRowItem* row) { return row->focusPolicy() & Qt::TabFocus; });
  };
  ASSERT_EQ(tabStops(), 1) << "the list is one Tab stop";
  // The Tab stop sits on the selected row before any key is pressed.
  ASSERT_TRUE(rows[2]->focusPolicy() & Qt::TabFocus) << "on the selected row";

  const auto focused = [&] {
    const auto at = std::find(rows.begin(), rows.end(), QApplication::focusWidget());
    return at == rows.end() ? -1 : static_cast<int>(at - rows.begin());
  };
  const auto key = [](Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); };
  rows[2]->setFocus(Qt::TabFocusReason);
  const struct {
    Qt::Key key;
    int row;
  } moves[] = {{Qt::Key_Up, 1}, {Qt::Key_Home, 0}, {Qt::Key_Up, 0}, {Qt::Key_PageDown, 8},
               {Qt::Key_End, 20}, {Qt::Key_Down, 20}, {Qt::Key_Home, 0}};
  for (const auto& move : moves) {
    key(move.key);
    EXPECT_EQ(focused(), move.row) << QTest::toString(QKeySequence(move.key));
    EXPECT_EQ(tabStops(), 1);
  }
  key(Qt::Key_Return);  // a folder opens
  key(Qt::Key_Down);
  // Return on a file selects it, and Space below does the same, so f0 is tapped twice.
  key(Qt::Key_Return);  // a file is selected
  key(Qt::Key_Space);
  // Tab: the Explorer button, the recycle one, then on out of the list.
  QTest::keyClick(rows[1], Qt::Key_Tab);
  EXPECT_EQ(rows[1]->focusedButton(), std::optional<size_t>(0));
  key(Qt::Key_Return);
  QTest::keyClick(rows[1], Qt::Key_Tab);
  EXPECT_EQ(rows[1]->focusedButton(), std::optional<size_t>(1));
  key(Qt::Key_Space);
  QTest::keyClick(rows[1], Qt::Key_Backtab);
  QTest::keyClick(rows[1], Qt::Key_Backtab);
  // Two Backtabs go from the recycle button back to the row itself, with no button focused.
  EXPECT_EQ(rows[1]->focusedButton(), std::nullopt);
  EXPECT_TRUE(rows[1]->hasFocus());
  EXPECT_EQ(events, (std::vector<QString>{"open docs", "tap f0.bin", "tap f0.bin", "explorer C:\\f0.bin",
                                          "recycle f0.bin"}));
}

TEST(SelectedNodeInspector, OffersExploreForFoldersOnly) {
  SelectedNodeInspector inspector({});
  FileNode folder = file("Users", 250LL << 20);
  folder.isDirectory = true;
  // 250 MiB of 1 GiB is 250 / 1024 = 24.41%, shown to one decimal.
  inspector.setNode(folder, 1LL << 30);
  EXPECT_TRUE(inspector.exploreButton()->isVisibleTo(&inspector));
  EXPECT_EQ(inspector.shareText(), "24.4% of scanned");
  inspector.setNode(file("a.bin", 1), 0);
  EXPECT_FALSE(inspector.exploreButton()->isVisibleTo(&inspector));
  // A total of zero shows 0.0% rather than dividing by zero.
  EXPECT_EQ(inspector.shareText(), "0.0% of scanned");
}

}  // namespace
}  // namespace volmera
