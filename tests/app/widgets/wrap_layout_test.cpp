#include "app/widgets/wrap_layout.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QWidget>
#include <vector>

namespace volmera {
namespace {

// A widget of a fixed size hint, like a card or a button.
class Block : public QWidget {
 public:
  Block(int width, int height, QSizePolicy::Policy horizontal = QSizePolicy::Preferred) : hint_(width, height) {
    setSizePolicy(horizontal, QSizePolicy::Preferred);
    setMinimumSize(std::min(width, 40), height);
  }
  QSize sizeHint() const override { return hint_; }

 private:
  QSize hint_;
};

struct Laid {
  QWidget host;
  std::vector<QWidget*> items;
};

// `count` blocks in `layout`, laid out at `width`.
void layOut(Laid& laid, WrapLayout* layout, const std::vector<Block*>& blocks, int width) {
  layout->setSpacing(10);
  layout->setRowSpacing(6);
  for (Block* block : blocks) {
    layout->addWidget(block);
    laid.items.push_back(block);
  }
  laid.host.resize(width, layout->heightForWidth(width));
  layout->setGeometry(QRect(0, 0, width, layout->heightForWidth(width)));
}

TEST(WrapLayout, CellsShareTheRowEquallyAndWrapWhenTheLeastWidthNoLongerFits) {
  struct Case {
    const char* what;
    int width;
    bool evenRows;
    int columns;
  };
  const Case cases[] = {
      {"room for all four", 4 * 200 + 3 * 10, false, 4},
      {"one pixel short of four", 4 * 200 + 3 * 10 - 1, false, 3},
      {"one pixel short of four, rows kept even", 4 * 200 + 3 * 10 - 1, true, 2},
      {"narrower than one cell: still one", 120, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Laid laid;
    WrapLayout* layout = WrapLayout::cells(200, 4, &laid.host);
    layout->setEvenRows(c.evenRows);
    layOut(laid, layout, {new Block(150, 50), new Block(150, 50), new Block(150, 70), new Block(150, 50)}, c.width);
    EXPECT_EQ(layout->columnsAt(c.width), c.columns);
    const int cell = (c.width - (c.columns - 1) * 10) / c.columns;
    for (size_t i = 0; i < laid.items.size(); ++i) {
      const QRect box = laid.items[i]->geometry();
      EXPECT_EQ(box.width(), cell) << i;
      EXPECT_EQ(box.x(), static_cast<int>(i % c.columns) * (cell + 10)) << i;
      EXPECT_LE(box.right(), c.width - 1) << i;
    }
    // A row is as high as its highest cell; the next row starts below it.
    const int rows = (4 + c.columns - 1) / c.columns;
    EXPECT_EQ(layout->heightForWidth(c.width) > 70 * (rows - 1), true);
  }
}

TEST(WrapLayout, FlowKeepsWidthsWrapsWhatDoesNotFitAndGivesTheRestToWhatExpands) {
  Laid laid;
  WrapLayout* layout = WrapLayout::flow(&laid.host);
  auto* title = new Block(300, 40, QSizePolicy::Expanding);
  auto* first = new Block(120, 30);
  auto* second = new Block(120, 30);
  layOut(laid, layout, {title, first, second}, 500);
  // 300 + 10 + 120 fits, the second button does not: it starts the next row.
  EXPECT_EQ(first->geometry(), QRect(380, 5, 120, 30));  // after the grown title, centred in the row
  EXPECT_EQ(second->geometry().topLeft(), QPoint(0, 46));
  // The title takes what its row leaves.
  EXPECT_EQ(title->geometry().width(), 500 - 10 - 120);
  EXPECT_EQ(layout->heightForWidth(500), 40 + 6 + 30);
  // Wide enough for all: one row.
  EXPECT_EQ(layout->heightForWidth(300 + 10 + 120 + 10 + 120), 40);
  // Narrower than an item: the item takes the whole row and no more.
  layout->setGeometry(QRect(0, 0, 200, layout->heightForWidth(200)));
  EXPECT_EQ(title->geometry().width(), 200);
  EXPECT_LE(first->geometry().right(), 199);
}

// A header: a title that takes the rest, and a group of buttons that wraps on its own.
TEST(WrapLayout, ANestedFlowOfButtonsKeepsItsWidthAtTheEndOfTheRow) {
  Laid laid;
  WrapLayout* layout = WrapLayout::flow(&laid.host);
  auto* buttons = new QWidget;
  WrapLayout* inner = WrapLayout::flow(buttons, 10);
  inner->addWidget(new Block(120, 30));
  inner->addWidget(new Block(120, 30));
  EXPECT_EQ(inner->expandingDirections(), Qt::Orientations()) << "buttons do not grow";
  auto* title = new Block(300, 40, QSizePolicy::Expanding);
  layout->setSpacing(10);
  layout->addWidget(title);
  layout->addWidget(buttons);
  layout->setGeometry(QRect(0, 0, 1000, layout->heightForWidth(1000)));
  EXPECT_EQ(layout->expandingDirections(), Qt::Horizontal) << "the title grows";
  EXPECT_EQ(buttons->geometry().width(), 250);
  EXPECT_EQ(buttons->geometry().right(), 999);
  EXPECT_EQ(title->geometry().width(), 1000 - 10 - 250);
}

TEST(WrapLayout, HiddenItemsTakeNoRoomAndTheLeastWidthIsTheWidestItem) {
  Laid laid;
  WrapLayout* layout = WrapLayout::flow(&laid.host);
  auto* shown = new Block(100, 30);
  auto* hidden = new Block(100, 30);
  layOut(laid, layout, {hidden, shown}, 400);
  laid.host.show();
  hidden->hide();
  layout->setGeometry(QRect(0, 0, 400, layout->heightForWidth(400)));
  EXPECT_EQ(shown->geometry().topLeft(), QPoint(0, 0));
  EXPECT_EQ(layout->minimumSize().width(), 40);  // the blocks' least width
}

}  // namespace
}  // namespace volmera
