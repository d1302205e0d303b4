/*
 * Exercises RowListView with its model and delegate: mouse events are sent straight to the
 * viewport, keys to whichever widget has focus, and the view's callbacks are recorded as strings
 * whose order is checked. Rows are keyed "/data/file-i", so the index a key should land at after a
 * filter or removal can be worked out by hand. A refresh through setRows is expected to keep the
 * scroll position and the current row by key, and to emit rowsRemoved rather than a reset when
 * rows only go. Later fixtures install a taller delegate and place the list between two buttons
 * for Tab, arrow and menu-key handling.
 */
#include "app/widgets/row_list.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace volmera {
namespace {

// Makes one checkable row for every step-th number in [0, count); with count 2500 and step 2 only
// the 1250 even numbers remain, so "/data/file-1400" sits at index 700.
std::vector<ListRow> numberedRows(int count, int step = 1) {
  std::vector<ListRow> rows;
  for (int i = 0; i < count; i += step) {
    ListRow row;
    row.key = QString("/data/file-%1").arg(i);
    row.title = QString("file-%1").arg(i);
    row.subtitle = row.key;
    row.subtitleIsPath = true;
    row.trailing = "1 MB";
    row.checkable = true;
    rows.push_back(row);
  }
  return rows;
}

// Each test gets a 480 by 400 view with a single "recycle" action, set before any rows.
class RowListViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    view.resize(480, 400);
    view.setActions({{AppIcons::close, "Move to Recycle Bin", "recycle"}});
    view.show();
    QApplication::processEvents();
  }

  // Press and double-click events carry LeftButton as held, while a release carries NoButton,
  // matching the button state after a real release. Positions are in viewport coordinates and are
  // only mapped to global for the event.
  void send(QEvent::Type type, const QPoint& pos) {
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, pos, view.viewport()->mapToGlobal(pos), Qt::LeftButton, buttons, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &event);
  }
  void click(const QPoint& pos) {
    send(QEvent::MouseButtonPress, pos);
    send(QEvent::MouseButtonRelease, pos);
  }
  // What a real double click delivers: both presses, then the double-click event, then the release.
  void doubleClick(const QPoint& pos) {
    click(pos);
    send(QEvent::MouseButtonPress, pos);
    send(QEvent::MouseButtonDblClick, pos);
    send(QEvent::MouseButtonRelease, pos);
  }

  // 2,500 rows, scrolled far down, "/data/file-1400" current; returns the scroll position.
  int showThousandsScrolledToTheCurrentRow() {
    view.setRows(numberedRows(2500));
    view.setCurrentKey("/data/file-1400");
    // The scroll value is in pixels, a row count times the two-line row height; the value read
    // back after processing events is what later checks compare, since the bar may clamp it.
    view.verticalScrollBar()->setValue(1200 * RowListDelegate::kTwoLineHeight);
    QApplication::processEvents();
    return view.verticalScrollBar()->value();
  }

  RowListView view;
};

TEST_F(RowListViewTest, RefreshKeepsScrollPositionAndCurrentRowByKey) {
  const int scroll = showThousandsScrolledToTheCurrentRow();
  ASSERT_GT(scroll, 0);

  // rowModel() gives a const reference, and QSignalSpy needs a non-const sender; the spy only
  // counts resets.
  QSignalSpy resets(const_cast<RowListModel*>(&view.rowModel()), &QAbstractItemModel::modelReset);
  auto checked = numberedRows(2500);
  checked[1400].checked = true;
  view.setRows(checked);  // same keys: a repaint, not a reset
  EXPECT_EQ(resets.count(), 0);
  EXPECT_TRUE(view.rowModel().rowAt(1400).checked);
  EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
  EXPECT_EQ(view.currentKey(), "/data/file-1400");

  view.setRows(numberedRows(2500, 2));  // a filter: half the rows go, the current one stays
  EXPECT_EQ(resets.count(), 1);
  EXPECT_EQ(view.verticalScrollBar()->value(), scroll);
  EXPECT_EQ(view.currentKey(), "/data/file-1400");
  // Only even numbers are left, so file-1400 moves to 1400 / 2 = 700 and odd keys are not found.
  EXPECT_EQ(view.rowModel().indexOfKey("/data/file-1400"), 700);
  EXPECT_EQ(view.rowModel().indexOfKey("/data/file-1401"), -1);
}

// How many texts `madeText` made: the rows' dates are made when a row is first painted, and
// a refresh that changes nothing makes none again.
int made = 0;
// Counts every call and returns the prefix followed by the number, so row 3 gives "at 3".
QString madeText(int64_t number, const QString& text) {
  ++made;
  return text + QString::number(number);
}

std::vector<ListRow> rowsWithTextsMadeLate(int count) {
  std::vector<ListRow> rows = numberedRows(count);
  // Each row's trailing detail is deferred, built from its own index, so madeText runs only when
  // that text is needed.
  for (size_t i = 0; i < rows.size(); ++i) rows[i].trailingDetail = RowText::later(madeText, static_cast<int64_t>(i), "at ");
  return rows;
}

TEST_F(RowListViewTest, TextsAreMadeForTheRowsPaintedAndKeptAcrossRefreshes) {
  made = 0;
  view.setRows(rowsWithTextsMadeLate(2500));
  view.repaint();
  const int painted = made;
  EXPECT_GT(painted, 0);
  EXPECT_LT(painted, 50);  // the rows in view, not the list
  EXPECT_EQ(view.rowModel().rowAt(3).trailingDetail, "at 3");

  // The same rows but one mark: nothing is made again for the rows kept.
  auto marked = rowsWithTextsMadeLate(2500);
  marked[5].checked = true;
  view.setRows(std::move(marked));
  view.repaint();
  EXPECT_EQ(made, painted + 1);  // the changed row's, when painted again
  EXPECT_EQ(view.rowModel().rowAt(2499).trailingDetail, "at 2499");
}

TEST_F(RowListViewTest, ARemovalRemovesTheRowsGoneAndKeepsThePlace) {
  const int scroll = showThousandsScrolledToTheCurrentRow();
  QSignalSpy resets(const_cast<RowListModel*>(&view.rowModel()), &QAbstractItemModel::modelReset);
  QSignalSpy removals(const_cast<RowListModel*>(&view.rowModel()), &QAbstractItemModel::rowsRemoved);

  // Rows before and after the current one go; so does, next, the current one.
  auto rows = numberedRows(2500);
  // The higher range is erased first so the lower indices still point at the intended rows. Ten
  // rows go from 2000 to 2009 and three from 10 to 12, leaving 2487; file-1400 had three rows
  // removed before it, so it moves to 1397. Two separate gaps give two rowsRemoved signals.
  rows.erase(rows.begin() + 2000, rows.begin() + 2010);
  rows.erase(rows.begin() + 10, rows.begin() + 13);
  view.setRows(rows);
  EXPECT_EQ(resets.count(), 0);
  EXPECT_EQ(removals.count(), 2);
  EXPECT_EQ(view.rowModel().rowCount(), 2487);
  EXPECT_EQ(view.rowModel().indexOfKey("/data/file-1400"), 1397);
  EXPECT_EQ(view.rowModel().indexOfKey("/data/file-11"), -1);
  EXPECT_EQ(view.currentKey(), "/data/file-1400");
  EXPECT_EQ(view.verticalScrollBar()->value(), scroll);

  std::vector<QString> seen;
  view.onCurrentChanged = [&](const ListRow* row) { seen.push_back(row ? row->key : "none"); };
  // After the removals above the vector matches the model, so index 1397 is the current row
  // itself.
  rows.erase(rows.begin() + 1397);
  view.setRows(rows);
  EXPECT_EQ(view.currentKey(), "");
  EXPECT_EQ(seen, std::vector<QString>{"none"});
  EXPECT_EQ(resets.count(), 0);
}

TEST_F(RowListViewTest, TheCurrentRowGoneIsReportedOnce) {
  view.setRows(numberedRows(10));
  std::vector<QString> seen;
  view.onCurrentChanged = [&](const ListRow* row) { seen.push_back(row ? row->key : "none"); };
  view.setCurrentKey("/data/file-3");
  // Step 2 drops every odd key, file-3 among them, so the current row was set and then reported
  // gone with a null row.
  view.setRows(numberedRows(10, 2));
  EXPECT_EQ(seen, (std::vector<QString>{"/data/file-3", "none"}));
  EXPECT_EQ(view.currentKey(), "");
}

TEST_F(RowListViewTest, OneClickOneActionEvenOnADoubleClick) {
  auto rows = numberedRows(5);
  rows[2].enabled = false;
  view.setRows(rows);
  std::vector<QString> events;
  view.onCheckToggled = [&](const ListRow& row, bool checked) {
    events.push_back(row.key + (checked ? " checked" : " unchecked"));
  };
  view.onAction = [&](const ListRow& row, const QString& id) { events.push_back(row.key + " " + id); };
  view.onActivated = [&](const ListRow& row) { events.push_back(row.key + " opened"); };

  // A double click on a button, a box or a row body must produce a single action, toggle or open,
  // not one per press.
  doubleClick(view.actionRect(0, 0).center());
  click(view.checkRect(1).center());
  doubleClick(view.checkRect(3).center());
  click(view.checkRect(2).center());                  // a disabled row takes no check
  click(view.actionRect(2, 0).center());              // nor an action
  doubleClick(view.visualRect(view.rowModel().index(4)).center());
  // A press on a button that is released over another row counts as no click.
  send(QEvent::MouseButtonPress, view.actionRect(0, 0).center());
  send(QEvent::MouseButtonRelease, view.visualRect(view.rowModel().index(4)).center());  // dragged off

  // file-3 ends up "checked" once instead of checked and unchecked, and the disabled row and the
  // dragged-off press add nothing.
  EXPECT_EQ(events, (std::vector<QString>{"/data/file-0 recycle", "/data/file-1 checked", "/data/file-3 checked",
                                          "/data/file-4 opened"}));
}

// A view made narrower (the window shrinks) lays its rows out at the new width at once: the
// button is drawn and clicked at the right edge it now has.
TEST_F(RowListViewTest, ANarrowerViewMovesTheRowsButtonsWithItsEdge) {
  view.setRows(numberedRows(3));
  std::vector<QString> events;
  view.onAction = [&](const ListRow& row, const QString& id) { events.push_back(row.key + " " + id); };
  // Distance from the viewport's right edge to the first action button of row 1, measured at the
  // wide size.
  const int wideMargin = view.viewport()->width() - view.actionRect(1, 0).right();
  view.resize(300, 400);
  // No events are processed after the resize, so the rect has to come from the new width straight
  // away.
  const QRect narrow = view.actionRect(1, 0);
  EXPECT_EQ(view.viewport()->width() - narrow.right(), wideMargin) << "as far from the right edge as before";
  click(narrow.center());
  EXPECT_EQ(events, std::vector<QString>{"/data/file-1 recycle"});
}

TEST_F(RowListViewTest, KeyboardTogglesAndOpensTheCurrentRowButNotHeadings) {
  std::vector<ListRow> rows = numberedRows(3);
  ListRow heading;
  heading.key = "heading";
  heading.isHeading = true;
  heading.title = "Today";
  // The heading takes index 0, so the file rows sit at 1 to 3 and row 0 has no box to click.
  rows.insert(rows.begin(), heading);
  view.setRows(rows);
  std::vector<QString> events;
  view.onCheckToggled = [&](const ListRow& row, bool) { events.push_back(row.key + " toggled"); };
  view.onActivated = [&](const ListRow& row) { events.push_back(row.key + " opened"); };

  EXPECT_FALSE(view.rowModel().flags(view.rowModel().index(0)) & Qt::ItemIsSelectable);
  view.setCurrentKey("/data/file-1");
  QTest::keyClick(&view, Qt::Key_Space);
  QTest::keyClick(&view, Qt::Key_Return);
  click(view.checkRect(0).center());  // the heading has no box
  EXPECT_EQ(events, (std::vector<QString>{"/data/file-1 toggled", "/data/file-1 opened"}));
  EXPECT_EQ(view.rowDelegate().heightOf(heading), RowListDelegate::kHeadingHeight);
}

}  // namespace
}  // namespace volmera

namespace volmera {
namespace {

// A screen's own row look: taller rows with the box at the right-hand end.
class TallRowDelegate : public RowListDelegate {
 public:
  using RowListDelegate::RowListDelegate;
  // Headings and ordinary rows get different heights, which decides whether the view can assume
  // uniform item sizes.
  int heightOf(const ListRow& row) const override { return row.isHeading ? 30 : 70; }
  // An 18 by 18 box starting 30 pixels left of the row's right edge, centred vertically.
  QRect checkRect(const QRect& rowRect) const override {
    return {rowRect.right() - 30, rowRect.center().y() - 9, 18, 18};
  }
};

TEST_F(RowListViewTest, AScreensDelegateLaysOutAndHitTestsTheRows) {
  auto* tall = new TallRowDelegate(&view);
  view.setRowDelegate(tall);
  EXPECT_EQ(&view.rowDelegate(), tall);
  // The delegate is installed after setActions in SetUp, yet it must already hold that one action.
  ASSERT_EQ(tall->actions().size(), 1u) << "the actions set before carry over";
  view.setRows(numberedRows(30));
  EXPECT_TRUE(view.uniformItemSizes()) << "one height: the view need not measure each row";
  EXPECT_EQ(view.visualRect(view.rowModel().index(2)).height(), 70);

  std::vector<QString> toggled;
  view.onCheckToggled = [&](const ListRow& row, bool) { toggled.push_back(row.key); };
  click(view.checkRect(2).center());
  // Clicking where the default delegate would put row 3's box must toggle nothing, which shows hit
  // testing follows the installed delegate.
  click(RowListDelegate().checkRect(view.visualRect(view.rowModel().index(3))).center());  // the kit's place
  EXPECT_EQ(toggled, (std::vector<QString>{"/data/file-2"}));

  auto rows = numberedRows(30);
  // A heading at 30 pixels among rows of 70 mixes heights, so uniform item sizes must be switched
  // off.
  rows[0].isHeading = true;
  view.setRows(rows);
  EXPECT_FALSE(view.uniformItemSizes());
  EXPECT_EQ(view.visualRect(view.rowModel().index(0)).height(), 30);
}

}  // namespace
}  // namespace volmera

namespace volmera {
namespace {

// The list between two buttons, as on a screen, so that Tab has somewhere to go.
class RowListKeyboardTest : public ::testing::Test {
 protected:
  // Rows 0 and 3 are headings and row 4 has no box, so file-1, file-2 and file-5 offer a box and
  // two buttons while file-4 offers only the two buttons. Focus starts on "before".
  void SetUp() override {
    auto* layout = new QVBoxLayout(&window);
    before = new QPushButton("before");
    after = new QPushButton("after");
    view = new RowListView;
    for (QWidget* widget : std::initializer_list<QWidget*>{before, view, after}) layout->addWidget(widget);
    view->setActions({{AppIcons::folderOpen, "Show in Explorer", "explorer"}, {AppIcons::close, "Recycle", "recycle"}});
    std::vector<ListRow> rows = numberedRows(6);
    rows[0].isHeading = true;
    rows[3].isHeading = true;
    rows[4].checkable = false;
    view->setRows(rows);
    view->onCheckToggled = [this](const ListRow& row, bool checked) {
      events.push_back(row.key + (checked ? " ticked" : " unticked"));
    };
    view->onAction = [this](const ListRow& row, const QString& id) { events.push_back(row.key + " " + id); };
    view->onActivated = [this](const ListRow& row) { events.push_back(row.key + " opened"); };
    window.resize(480, 500);
    window.show();
    QApplication::setActiveWindow(&window);
    before->setFocus(Qt::TabFocusReason);
    QApplication::processEvents();
  }
  // Sends to whatever widget holds focus at that moment, so a sequence of keys follows focus
  // between the buttons and the list.
  void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    QTest::keyClick(QApplication::focusWidget(), static_cast<Qt::Key>(key), modifiers);
  }

  QWidget window;
  QPushButton* before = nullptr;
  QPushButton* after = nullptr;
  RowListView* view = nullptr;
  std::vector<QString> events;
};

TEST_F(RowListKeyboardTest, TabGoesThroughTheCurrentRowsBoxAndButtonsThenOn) {
  key(Qt::Key_Tab);
  ASSERT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(view->currentKey(), "/data/file-1") << "Tab comes in on the first row, past the heading";
  EXPECT_EQ(view->focusedControl(), std::nullopt);

  // The row, its box, its two buttons, then out of the list; Shift+Tab walks back the same way.
  const std::vector<std::optional<size_t>> forward = {0, 1, 2};
  for (const std::optional<size_t>& control : forward) {
    key(Qt::Key_Tab);
    EXPECT_EQ(view->focusedControl(), control);
  }
  // After three Tabs focus is on control 2, so Space presses "Recycle"; each Backtab then steps
  // one control back.
  key(Qt::Key_Space);                  // the focused "Recycle" button
  key(Qt::Key_Backtab);
  key(Qt::Key_Return);                 // "Show in Explorer"
  key(Qt::Key_Backtab);
  key(Qt::Key_Return);                 // the box, by Enter too
  key(Qt::Key_Backtab);
  EXPECT_EQ(view->focusedControl(), std::nullopt);
  key(Qt::Key_Return);                 // the row itself opens
  key(Qt::Key_Space);                  // and ticks
  // From the row, three Tabs pass the box and both buttons, and the fourth leaves the list.
  for (int i = 0; i < 4; ++i) key(Qt::Key_Tab);
  EXPECT_EQ(QApplication::focusWidget(), after);
  key(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), view);
  EXPECT_EQ(view->focusedControl(), std::nullopt) << "coming back lands on the row, not on a button";
  key(Qt::Key_Backtab);
  EXPECT_EQ(QApplication::focusWidget(), before);

  // Recycle, then Show in Explorer, then the box, then the row opened and ticked from the row
  // itself, all on file-1.
  EXPECT_EQ(events, (std::vector<QString>{"/data/file-1 recycle", "/data/file-1 explorer", "/data/file-1 ticked",
                                          "/data/file-1 opened", "/data/file-1 ticked"}));
}

TEST_F(RowListKeyboardTest, MovingToAnotherRowLeavesItsButtonsAndSkipsHeadings) {
  view->setFocus(Qt::TabFocusReason);
  view->setCurrentKey("/data/file-2");
  key(Qt::Key_Tab);
  ASSERT_EQ(view->focusedControl(), std::optional<size_t>(0));
  // Down from file-2 skips the heading at file-3 and drops focus back to the row.
  key(Qt::Key_Down);
  EXPECT_EQ(view->currentKey(), "/data/file-4") << "past the heading between";
  EXPECT_EQ(view->focusedControl(), std::nullopt);
  key(Qt::Key_Tab);
  EXPECT_EQ(view->focusedControl(), std::optional<size_t>(0)) << "a row without a box starts on its first button";
  key(Qt::Key_Space);
  // Home lands on file-1, past the heading at row 0; Up there stays put, since only a heading is
  // above. Up from file-4 skips the heading to reach file-2, and PageUp and PageDown stop at the
  // first and last non-heading rows.
  const struct {
    int key;
    const char* current;
  } moves[] = {{Qt::Key_Home, "/data/file-1"}, {Qt::Key_Up, "/data/file-1"}, {Qt::Key_End, "/data/file-5"},
               {Qt::Key_Up, "/data/file-4"}, {Qt::Key_Up, "/data/file-2"}, {Qt::Key_PageUp, "/data/file-1"},
               {Qt::Key_PageDown, "/data/file-5"}};
  for (const auto& move : moves) {
    key(move.key);
    EXPECT_EQ(view->currentKey(), move.current) << QTest::toString(QKeySequence(move.key));
  }
  // Only the Space on file-4's first button produced an event; none of the moves did.
  EXPECT_EQ(events, (std::vector<QString>{"/data/file-4 explorer"}));
}

TEST_F(RowListKeyboardTest, TheMenuKeyOffersTheCurrentRowsButtons) {
  view->setFocus(Qt::TabFocusReason);
  view->setCurrentKey("/data/file-2");
  // A keyboard-reason request, as the menu key sends, rather than one from a mouse position.
  QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(10, 10), view->mapToGlobal(QPoint(10, 10)));
  QApplication::sendEvent(view, &request);
  // The menu must already be open once sendEvent returns, so it is looked up as the active popup.
  auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
  ASSERT_NE(menu, nullptr);
  QStringList entries;
  for (const QAction* action : menu->actions()) entries << action->text();
  // The row's box is not offered in the menu; only its two buttons are.
  EXPECT_EQ(entries, (QStringList{"Show in Explorer", "Recycle"})) << "the box is Space's, not the menu's";
  // Triggering the second entry runs "recycle" on the current row, file-2.
  menu->actions()[1]->trigger();
  EXPECT_EQ(events, (std::vector<QString>{"/data/file-2 recycle"}));
  // The popup is closed so it does not outlive this test.
  menu->close();
}

}  // namespace
}  // namespace volmera
