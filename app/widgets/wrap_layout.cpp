/*
 * Places items in rows that wrap, in a mode fixed at construction: cells splits each row into
 * equal columns, flow packs items by their own widths. heightForWidth and setGeometry both go
 * through arrange, which either only measures or also places items, so the height reported for a
 * width is the height the rows then take. Empty items are skipped throughout. The layout owns its
 * items. sizeHint assumes a single row, and minimumSize assumes one item to a row.
 */
#include "app/widgets/wrap_layout.h"

#include <algorithm>
#include <vector>

#include <QWidget>

namespace volmera {

namespace {
// An item's height when it is `width` wide.
int itemHeight(const QLayoutItem* item, int width) {
  // An item with height-for-width never gets less than its minimum height; other items get their
  // hint height.
  if (item->hasHeightForWidth()) return std::max(item->heightForWidth(width), item->minimumSize().height());
  return item->sizeHint().height();
}

bool isShown(const QLayoutItem* item) { return !item->isEmpty(); }
}  // namespace

WrapLayout* WrapLayout::cells(int leastCellWidth, int maxColumns, QWidget* parent) {
  // At least one column keeps std::clamp's bounds in order in columnsAt.
  return new WrapLayout(Mode::cells, leastCellWidth, std::max(1, maxColumns), parent);
}

WrapLayout* WrapLayout::flow(QWidget* parent, int spacing, int rowSpacing) {
  // Flow uses neither the least cell width nor the column limit.
  auto* layout = new WrapLayout(Mode::flow, 0, 0, parent);
  layout->setSpacing(spacing);
  layout->setRowSpacing(rowSpacing);
  return layout;
}

WrapLayout::WrapLayout(Mode mode, int leastCellWidth, int maxColumns, QWidget* parent)
    : QLayout(parent), mode_(mode), leastCellWidth_(leastCellWidth), maxColumns_(maxColumns) {
  // No margins by default; a caller may set its own later.
  setContentsMargins(0, 0, 0, 0);
}

WrapLayout::~WrapLayout() {
  while (!items_.isEmpty()) delete items_.takeLast();
}

void WrapLayout::addItem(QLayoutItem* item) {
  items_.append(item);
  invalidate();
}

QLayoutItem* WrapLayout::takeAt(int index) {
  // An out-of-range index yields nullptr rather than failing.
  if (index < 0 || index >= items_.size()) return nullptr;
  QLayoutItem* item = items_.takeAt(index);
  invalidate();
  return item;
}

int WrapLayout::columnsAt(int width) const {
  const int gap = spacing();
  if (mode_ == Mode::cells) {
    // Width 700, gap 12 and least width 220 give 712 / 232 = 3 columns, kept between 1 and
    // maxColumns_.
    int columns = std::clamp((width + gap) / std::max(1, leastCellWidth_ + gap), 1, maxColumns_);
    // With even rows, 4 items and 3 columns step down to 2; 5 items fall to 1, since neither 3 nor
    // 2 divides 5.
    const int shown = static_cast<int>(std::count_if(items_.begin(), items_.end(), isShown));
    while (evenRows_ && columns > 1 && shown % columns != 0) --columns;
    return columns;
  }
  // In flow mode this counts the first row only, each hint capped at the whole width.
  int used = 0;
  int columns = 0;
  for (const QLayoutItem* item : items_) {
    if (!isShown(item)) continue;
    const int wanted = std::min(item->sizeHint().width(), width);
    if (columns > 0 && used + gap + wanted > width) break;
    used += (columns > 0 ? gap : 0) + wanted;
    ++columns;
  }
  // Reports at least one column even when nothing is shown.
  return std::max(1, columns);
}

int WrapLayout::heightForWidth(int width) const {
  const QMargins margins = contentsMargins();
  // Measures without placing; the zero height does not matter, since only the width is used.
  return arrange(QRect(0, 0, width, 0).marginsRemoved(margins), false) + margins.top() + margins.bottom();
}

QSize WrapLayout::minimumSize() const {
  // One item to a row: the widest least width of any item.
  QSize least;
  for (const QLayoutItem* item : items_) {
    // Takes the largest width and the largest height, each on its own.
    if (isShown(item)) least = least.expandedTo(item->minimumSize());
  }
  const QMargins margins = contentsMargins();
  return least.grownBy(margins);
}

QSize WrapLayout::sizeHint() const {
  // All items in one row.
  int width = 0;
  int height = 0;
  int shown = 0;
  for (const QLayoutItem* item : items_) {
    if (!isShown(item)) continue;
    const QSize hint = item->sizeHint();
    width += hint.width() + (shown++ > 0 ? spacing() : 0);
    height = std::max(height, hint.height());
  }
  // Cells ask for at least their least widths plus gaps: 3 items of least width 200 with a gap of
  // 10 need 620.
  if (mode_ == Mode::cells) width = std::max(width, shown * leastCellWidth_ + std::max(0, shown - 1) * spacing());
  return QSize(width, height).grownBy(contentsMargins());
}

void WrapLayout::setGeometry(const QRect& rect) {
  QLayout::setGeometry(rect);
  arrange(rect.marginsRemoved(contentsMargins()), true);
}

int WrapLayout::arrange(const QRect& rect, bool apply) const {
  std::vector<QLayoutItem*> shown;
  for (QLayoutItem* item : items_) {
    if (isShown(item)) shown.push_back(item);
  }
  const int gap = spacing();
  // A width of at least 1 keeps the divisions below above zero.
  const int width = std::max(1, rect.width());
  int y = rect.y();
  size_t next = 0;
  while (next < shown.size()) {
    // The items of this row and their widths.
    std::vector<int> widths;
    if (mode_ == Mode::cells) {
      const int columns = columnsAt(width);
      // Width 700, gap 12 and 3 columns give cells of 225; the pixel left over stays at the right.
      // A shorter last row keeps the same cell width.
      const int cell = std::max(1, (width - (columns - 1) * gap) / columns);
      for (size_t i = next; i < shown.size() && widths.size() < static_cast<size_t>(columns); ++i) widths.push_back(cell);
    } else {
      int used = 0;
      for (size_t i = next; i < shown.size(); ++i) {
        const int wanted = std::clamp(shown[i]->sizeHint().width(), shown[i]->minimumSize().width(), width);
        // The first item of a row is always taken, even when it is too wide, so each pass moves
        // forward.
        if (!widths.empty() && used + gap + wanted > width) break;
        used += (widths.empty() ? 0 : gap) + wanted;
        widths.push_back(std::min(wanted, width));
      }
      // What the row leaves goes to the items that expand sideways, as far as they may grow.
      std::vector<size_t> expanding;
      for (size_t i = 0; i < widths.size(); ++i) {
        const QLayoutItem* item = shown[next + i];
        // Only items that expand and can still grow share in the row's leftover width.
        if ((item->expandingDirections() & Qt::Horizontal) && item->maximumSize().width() > widths[i]) {
          expanding.push_back(i);
        }
      }
      const int room = width - used;
      for (size_t k = 0; k < expanding.size() && room > 0; ++k) {
        const size_t i = expanding[k];
        // The last expander also gets the remainder: 10 px over 3 items gives 3, 3 and 4. A share
        // cut off by a maximum width is not passed on to the others.
        const int share = room / static_cast<int>(expanding.size()) +
                          (k + 1 == expanding.size() ? room % static_cast<int>(expanding.size()) : 0);
        widths[i] = std::min(widths[i] + share, shown[next + i]->maximumSize().width());
      }
    }
    int rowHeight = 0;
    // A row is as tall as its tallest item at the width that item was given.
    for (size_t i = 0; i < widths.size(); ++i) rowHeight = std::max(rowHeight, itemHeight(shown[next + i], widths[i]));
    if (apply) {
      int x = rect.x();
      for (size_t i = 0; i < widths.size(); ++i) {
        QLayoutItem* item = shown[next + i];
        // An item no taller than it wants to be sits in the middle of its row.
        const int wantedHeight = item->expandingDirections() & Qt::Vertical ? rowHeight : std::min(rowHeight, itemHeight(item, widths[i]));
        const int top = y + (mode_ == Mode::flow ? (rowHeight - wantedHeight) / 2 : 0);
        // Cells fill the full row height from its top; flow items are centred vertically.
        item->setGeometry(QRect(x, top, widths[i], mode_ == Mode::cells ? rowHeight : wantedHeight));
        x += widths[i] + gap;
      }
    }
    next += widths.size();
    // Row spacing goes only between rows, never after the last one.
    y += rowHeight + (next < shown.size() ? rowSpacing() : 0);
  }
  // With no shown items the height used is 0.
  return y - rect.y();
}

}  // namespace volmera
