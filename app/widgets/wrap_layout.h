// A layout that wraps its items onto further rows when the width runs out, so that a row of
// cards or buttons stays whole in a narrow window instead of running past its edge.
// - cells: every item gets an equal share of the row; as many columns as cells of at least the
//   least cell width fit (at most `maxColumns`), at least one.
// - flow: every item keeps its own width (its size hint, at most the whole row) and the items
//   go on the next row when the next one no longer fits; the room a row leaves goes to its
//   items that expand horizontally.
// Its height follows its width (height for width), so a scrolling page grows to hold the rows.
#pragma once

#include <QLayout>
#include <QList>

namespace volmera {

class WrapLayout : public QLayout {
 public:
  enum class Mode { cells, flow };

  // Cells of at least `leastCellWidth`, at most `maxColumns` to a row.
  static WrapLayout* cells(int leastCellWidth, int maxColumns, QWidget* parent = nullptr);
  static WrapLayout* flow(QWidget* parent = nullptr, int spacing = 0, int rowSpacing = 0);
  ~WrapLayout() override;

  void setRowSpacing(int spacing) { rowSpacing_ = spacing; invalidate(); }
  // Cells only: as many columns as divide the items evenly (four cards: 4, 2 or 1 to a row), so
  // that no row is left with a lone card.
  void setEvenRows(bool even) { evenRows_ = even; invalidate(); }
  // The number of items per row at `width` (for cells; for flow: the first row's).
  int columnsAt(int width) const;

  void addItem(QLayoutItem* item) override;
  int count() const override { return static_cast<int>(items_.size()); }
  QLayoutItem* itemAt(int index) const override { return items_.value(index); }
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override { return Qt::Horizontal; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  WrapLayout(Mode mode, int leastCellWidth, int maxColumns, QWidget* parent);
  // Lays the items out in `rect` (only measures when `apply` is false); the height used.
  int arrange(const QRect& rect, bool apply) const;
  int rowSpacing() const { return rowSpacing_ >= 0 ? rowSpacing_ : spacing(); }

  Mode mode_;
  int leastCellWidth_;
  int maxColumns_;
  int rowSpacing_ = -1;
  bool evenRows_ = false;
  QList<QLayoutItem*> items_;
};

}  // namespace volmera
