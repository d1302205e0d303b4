// The shell's room for a screen: the screen fills it while it fits, and keeps the height its
// wrapping rows and lists need when the window is shorter, scrolling up and down to show it;
// each screen it is given opens at its top.
#include "app/widgets/screen_viewport.h"

#include <QScrollBar>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// A screen of a row of ten buttons-like blocks that wrap, over a list that takes the rest.
QWidget* wrappingScreen() {
  auto* screen = new QWidget;
  auto* column = new QVBoxLayout(screen);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* row = new QWidget;
  WrapLayout* flow = WrapLayout::flow(row, 10, 10);
  for (int i = 0; i < 10; ++i) {
    auto* block = new QWidget;
    block->setFixedSize(100, 40);
    flow->addWidget(block);
  }
  column->addWidget(row);
  auto* list = new QWidget;
  list->setMinimumHeight(120);
  column->addWidget(list, 1);
  return screen;
}

TEST(ScreenViewportTest, AScreenFillsTheRoomOrKeepsTheHeightItNeedsAndScrollsOnlyUpAndDown) {
  struct Case {
    QSize room;
    int screenHeight;  // 0: the room's
  };
  // 1000 wide: one row of blocks (40) and the list's 120 fit in 300. 330 wide: three blocks to a
  // row, four rows (4 x 40 + 3 x 10) and the list: 310, more than the 200 the room has.
  const Case cases[] = {{{1000, 300}, 0}, {{340, 200}, 310}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room.width());
    ScreenViewport viewport;
    QWidget* screen = wrappingScreen();
    EXPECT_EQ(viewport.replaceScreen(screen), nullptr);
    viewport.resize(c.room);
    viewport.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&viewport));
    QTest::qWait(0);
    const int room = viewport.viewport()->height();
    EXPECT_EQ(screen->height(), c.screenHeight == 0 ? room : c.screenHeight);
    EXPECT_EQ(screen->width(), viewport.viewport()->width()) << "never wider than the room";
    EXPECT_EQ(viewport.verticalScrollBar()->maximum(), std::max(0, screen->height() - room));
    EXPECT_EQ(viewport.horizontalScrollBar()->maximum(), 0);

    // The next screen takes the room at its top; the old one is handed back, not destroyed.
    viewport.verticalScrollBar()->setValue(viewport.verticalScrollBar()->maximum());
    QWidget* next = wrappingScreen();
    EXPECT_EQ(viewport.replaceScreen(next), screen);
    delete screen;
    QTest::qWait(0);
    EXPECT_EQ(next->width(), viewport.viewport()->width());
    EXPECT_EQ(viewport.verticalScrollBar()->value(), 0);
  }
}

}  // namespace
}  // namespace volmera
