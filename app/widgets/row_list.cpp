/*
 * Shows `ListRow` values through three types: a list model that holds them, a delegate that paints
 * each row and places its check box and action buttons, and a list view that owns both. `setRows`
 * and `replaceRows` pass through `showChange`, which keeps the current row by key, the scroll
 * position and the focused control across the change, while the model works out the least costly
 * Qt signals: in-place data changes, row removals, or a full reset. The view asks the delegate for
 * the same rectangles it paints, and uses them for hit testing, the cursor, tooltips, the keyboard
 * focus mark and the fallback menu. Presses on a control go out through the view's callbacks.
 */
#include "app/widgets/row_list.h"

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QScrollBar>
#include <QToolTip>
#include <algorithm>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_style.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/themed_label.h"

namespace volmera {

namespace {

// Sizes in pixels, shared by the painting in the delegate and the hit areas in the view.
constexpr int kPadding = 12;
constexpr int kCheckSize = 18;
constexpr int kIconSize = 24;
constexpr int kActionSize = 32;
constexpr int kActionSpacing = 4;
constexpr int kBadgeHeight = 20;

QFont titleFont() { return uiFont(14, QFont::Medium); }
QFont subtitleFont(const ListRow& row) { return row.subtitleIsPath ? pathFont(12) : uiFont(12, QFont::Normal); }
QFont trailingFont() { return uiFont(14, QFont::DemiBold); }
QFont detailFont() { return uiFont(12, QFont::Normal); }
QFont badgeFont() { return uiFont(11, QFont::Medium); }
QFont headingFont() { return uiFont(12, QFont::DemiBold); }

// Draws `text` cut to fit `rect`, in `font` and `color`.
void drawElided(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
                Qt::TextElideMode mode, int alignment) {
  // Nothing is drawn when the rectangle has no width or the text is empty.
  if (rect.width() <= 0 || text.isEmpty()) return;
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(rect, alignment | Qt::TextSingleLine,
                   QFontMetrics(font).elidedText(text, mode, rect.width()));
}

}  // namespace

// ---- ListRow ----

bool ListRow::sameAs(const ListRow& other) const {
  const auto sameIcon = [](const std::optional<AppIcon>& a, const std::optional<AppIcon>& b) {
    // Icons count as equal when both are absent or both have the same code point.
    return a.has_value() == b.has_value() && (!a || a->codePoint == b->codePoint);
  };
  // Compares every field that is painted or shown; a row equal to its replacement is left as it is
  // and gets no change signal.
  return key == other.key && isHeading == other.isHeading && sameIcon(icon, other.icon) &&
         iconColor == other.iconColor && title == other.title && subtitle == other.subtitle &&
         subtitleIsPath == other.subtitleIsPath && trailing == other.trailing &&
         trailingDetail == other.trailingDetail && badge == other.badge && checkable == other.checkable &&
         checked == other.checked && enabled == other.enabled && tooltip == other.tooltip;
}

// ---- RowListModel ----

RowListModel::RowListModel(QObject* parent) : QAbstractListModel(parent) {}

// Takes one of three paths. The same count with the same keys and heights in the same order
// patches rows in place (none); the old rows less some, in order, removes those (removed);
// anything else resets the model.
RowListModel::Change RowListModel::setRows(std::vector<ListRow> rows) {
  if (rows.size() == rows_.size() &&
      std::equal(rows_.begin(), rows_.end(), rows.begin(), [&](const ListRow& a, const ListRow& b) {
        // `heightOf` is the function the view set from its delegate; any change in height takes
        // the slower paths, so the view lays the rows out again.
        return a.key == b.key && heightOf(a) == heightOf(b);
      })) {
    patchRows(0, rows);
    return Change::none;
  }
  if (const std::optional<std::vector<int>> gone = rowsGone(rows); gone && !gone->empty()) {
    // From the last run of gone rows to the first, so the rows before a run keep their places.
    for (size_t end = gone->size(); end > 0;) {
      size_t begin = end - 1;
      while (begin > 0 && (*gone)[begin - 1] == (*gone)[begin] - 1) --begin;
      const int first = (*gone)[begin];
      const int last = (*gone)[end - 1];
      beginRemoveRows({}, first, last);
      rows_.erase(rows_.begin() + first, rows_.begin() + last + 1);
      endRemoveRows();
      end = begin;
    }
    placesChanged();
    // After the removals the remaining rows line up one to one with `rows`, so only changed
    // contents are left to patch.
    patchRows(0, rows);
    return Change::removed;
  }
  beginResetModel();
  rows_ = std::move(rows);
  placesChanged();
  endResetModel();
  return Change::reset;
}

// Each replacement swaps `count` rows starting at `first` for its own rows; the places are those
// of the rows before any replacement.
RowListModel::Change RowListModel::replaceRows(std::vector<RowReplacement> replacements) {
  // From the last to the first, so the places named stay right.
  std::sort(replacements.begin(), replacements.end(),
            [](const RowReplacement& a, const RowReplacement& b) { return a.first > b.first; });
  Change change = Change::none;
  for (RowReplacement& replacement : replacements) {
    const int first = replacement.first;
    const int count = replacement.count;
    std::vector<ListRow>& rows = replacement.rows;
    const auto from = rows_.begin() + first;
    // A replacement with the same keys and heights is patched in place and adds no structural
    // change.
    if (static_cast<size_t>(count) == rows.size() &&
        std::equal(from, from + count, rows.begin(), [&](const ListRow& a, const ListRow& b) {
          return a.key == b.key && heightOf(a) == heightOf(b);
        })) {
      patchRows(first, rows);
      continue;
    }
    if (count > 0) {
      beginRemoveRows({}, first, first + count - 1);
      rows_.erase(from, from + count);
      endRemoveRows();
    }
    if (!rows.empty()) {
      beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
      rows_.insert(rows_.begin() + first, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
      endInsertRows();
    }
    // Any removal or insertion reports `removed`, which makes `showChange` keep the current row
    // only where it still has the same key.
    change = Change::removed;
  }
  if (change != Change::none) placesChanged();
  return change;
}

// Consumes `rows`: each changed row is moved into the model, leaving its source entry moved-from.
void RowListModel::patchRows(int first, std::vector<ListRow>& rows) {
  // Runs of changed rows, one signal each.
  int runStart = -1;
  const auto endRun = [&](int end) {
    if (runStart >= 0) emit dataChanged(index(runStart), index(end - 1));
    runStart = -1;
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    const int at = first + static_cast<int>(i);
    // An unchanged row closes the current run: with rows 2, 3 and 5 changed, signals go out for 2
    // to 3 and for 5 to 5.
    if (rows_[static_cast<size_t>(at)].sameAs(rows[i])) {
      endRun(at);
      continue;
    }
    rows_[static_cast<size_t>(at)] = std::move(rows[i]);
    if (runStart < 0) runStart = at;
  }
  // Closes a run that reaches the last row.
  endRun(first + static_cast<int>(rows.size()));
}

// Returns the ascending indices of current rows missing from `rows` when `rows` is exactly the
// current list with those rows taken out, in the same order and with the same heights; otherwise
// nullopt.
std::optional<std::vector<int>> RowListModel::rowsGone(const std::vector<ListRow>& rows) const {
  // Each run of gone rows costs the view a pass over all rows: past a handful of runs (a filter,
  // say) one reset is cheaper.
  constexpr int kMostRuns = 32;
  // A list no shorter than the current one cannot be a pure removal.
  if (rows.size() >= rows_.size()) return std::nullopt;
  std::vector<int> gone;
  int runs = 0;
  size_t next = 0;
  for (size_t i = 0; i < rows_.size(); ++i) {
    // Matches greedily in order: a current row whose key is the next expected key is kept, any
    // other counts as gone.
    if (next < rows.size() && rows_[i].key == rows[next].key) {
      if (heightOf(rows_[i]) != heightOf(rows[next])) return std::nullopt;
      ++next;
    } else {
      // A gone index not right after the previous gone one starts a new run.
      if (gone.empty() || gone.back() != static_cast<int>(i) - 1) ++runs;
      if (runs > kMostRuns) return std::nullopt;
      gone.push_back(static_cast<int>(i));
    }
  }
  // New rows left unmatched mean something was added or reordered, not only removed.
  if (next != rows.size()) return std::nullopt;
  return gone;
}

// Cached until `heightsKnown_` is cleared; an empty list counts as uniform, since `all_of` then
// never reads `front()`.
bool RowListModel::uniformHeights() const {
  if (!heightsKnown_) {
    uniformHeights_ = std::all_of(rows_.begin(), rows_.end(), [&](const ListRow& row) {
      return heightOf(row) == heightOf(rows_.front());
    });
    heightsKnown_ = true;
  }
  return uniformHeights_;
}

int RowListModel::indexOfKey(const QString& key) const {
  // The key index is built lazily on the first lookup after it is marked stale.
  if (!keysIndexed_) {
    rowOfKey_.clear();
    rowOfKey_.reserve(static_cast<qsizetype>(rows_.size()));
    // With duplicate keys, `insert` replaces the earlier entry, so the last row with a key wins.
    for (size_t i = 0; i < rows_.size(); ++i) rowOfKey_.insert(rows_[i].key, static_cast<int>(i));
    keysIndexed_ = true;
  }
  return rowOfKey_.value(key, -1);
}

int RowListModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

QVariant RowListModel::data(const QModelIndex& index, int role) const {
  // Rows past the end, or an invalid index, give an empty QVariant.
  if (!index.isValid() || index.row() >= rowCount()) return {};
  const ListRow& row = rowAt(index.row());
  switch (role) {
    case kRowRole:
      // A pointer into the model's own vector: it is only valid until the rows next change.
      return QVariant::fromValue(static_cast<const void*>(&row));
    case Qt::DisplayRole:
      return row.title;
    case Qt::AccessibleTextRole:
      return row.subtitle.isEmpty() ? row.title : row.title + ", " + row.subtitle;
    case Qt::ToolTipRole:
      if (!row.tooltip.isEmpty()) return row.tooltip;
      return row.subtitle.isEmpty() ? row.title : row.title + "\n" + row.subtitle;
    default:
      return {};
  }
}

Qt::ItemFlags RowListModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // Headings stay enabled but cannot be selected.
  return rowAt(index.row()).isHeading ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

// ---- RowListDelegate ----

RowListDelegate::RowListDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

const ListRow& RowListDelegate::rowOf(const QModelIndex& index) {
  // Straight from the model where it is ours: the view asks for every row's height when it lays
  // a long list out, and a trip through QVariant would cost more than the height.
  if (const auto* model = qobject_cast<const RowListModel*>(index.model())) return model->rowAt(index.row());
  // Other models must answer `kRowRole` with a pointer to a live `ListRow`; the pointer is
  // dereferenced without a check.
  return *static_cast<const ListRow*>(index.data(RowListModel::kRowRole).value<const void*>());
}

int RowListDelegate::heightOf(const ListRow& row) const {
  if (row.isHeading) return kHeadingHeight;
  // Three heights: headings; one line when there is neither subtitle nor trailing detail; two
  // lines otherwise.
  return row.subtitle.isEmpty() && row.trailingDetail.isEmpty() ? kOneLineHeight : kTwoLineHeight;
}

QRect RowListDelegate::checkRect(const QRect& rowRect) const {
  // Vertically centred, one pixel lower than exact centring.
  return {rowRect.left() + kPadding, rowRect.center().y() - kCheckSize / 2 + 1, kCheckSize, kCheckSize};
}

QRect RowListDelegate::actionRect(const QRect& rowRect, size_t action) const {
  const int count = static_cast<int>(actions_.size());
  // The buttons sit flush right with 8 pixels to spare: with two actions the group is 2 × 32 + 4 =
  // 68 wide, and button 1 starts 36 pixels right of button 0.
  const int width = count * kActionSize + (count - 1) * kActionSpacing;
  const int left = rowRect.right() - 8 - width + 1 + static_cast<int>(action) * (kActionSize + kActionSpacing);
  return {left, rowRect.center().y() - kActionSize / 2 + 1, kActionSize, kActionSize};
}

QSize RowListDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {option.rect.width(), heightOf(rowOf(index))};
}

void RowListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const ListRow& row = rowOf(index);
  // The palette is read at each paint, so a theme change shows as soon as the viewport repaints.
  const AppPalette palette = AppPalette::of(option.widget);
  const QRect rect = option.rect;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  if (row.isHeading) {
    // Heading text sits 6 pixels above the row's bottom: the title at left, and the trailing text
    // at right, cut from its start.
    const QRect text = rect.adjusted(kPadding, 0, -kPadding, -6);
    drawElided(*painter, text, row.title, headingFont(), palette.textSecondary, Qt::ElideRight,
               Qt::AlignLeft | Qt::AlignBottom);
    drawElided(*painter, text, row.trailing, headingFont(), palette.textMuted, Qt::ElideLeft,
               Qt::AlignRight | Qt::AlignBottom);
    painter->restore();
    return;
  }

  const bool selected = option.state & QStyle::State_Selected;
  const bool hovered = option.state & QStyle::State_MouseOver;
  if (selected || hovered) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected ? palette.accentSubtle : palette.hover);
    painter->drawRoundedRect(QRectF(rect).adjusted(2, 1, -2, -1), 8, 8);
  }
  // A disabled row is drawn at half opacity; `restore` at the end resets it.
  if (!row.enabled) painter->setOpacity(0.5);

  int left = rect.left() + kPadding;
  if (row.checkable) {
    paintCheckBox(*painter, checkRect(rect), row.checked, palette);
    left += kCheckSize + kPadding;
  }
  if (row.icon) {
    const QRect iconRect(left, rect.center().y() - kIconSize / 2 + 1, kIconSize, kIconSize);
    painter->setFont(iconFont(kIconSize - 2));
    // `iconColor` is a palette member pointer, read from the current palette.
    painter->setPen(palette.*row.iconColor);
    painter->drawText(iconRect, Qt::AlignCenter, row.icon->glyph());
    left += kIconSize + kPadding;
  }

  int right = rect.right() - kPadding;
  if (!actions_.empty()) {
    for (size_t i = 0; i < actions_.size(); ++i) {
      // A disabled row shows no action icons, matching `controlsOf`, which gives it no controls,
      // yet the button column stays reserved below.
      if (!row.enabled) break;
      painter->setFont(iconFont(18));
      painter->setPen(palette.*actions_[i].color);
      painter->drawText(actionRect(rect, i), Qt::AlignCenter, actions_[i].icon.glyph());
    }
    right = actionRect(rect, 0).left() - 8;
  }

  const bool twoLines = heightOf(row) == kTwoLineHeight;
  const int mid = rect.top() + rect.height() / 2;
  if (!row.trailing.isEmpty() || !row.trailingDetail.isEmpty()) {
    // The trailing column is as wide as the wider of its two texts, plus 2.
    const int width = std::max(QFontMetrics(trailingFont()).horizontalAdvance(row.trailing),
                               QFontMetrics(detailFont()).horizontalAdvance(row.trailingDetail)) +
                      2;  // elidedText cuts a text measured to the pixel
    const QRect column(right - width + 1, rect.top(), width, rect.height());
    if (twoLines) {
      drawElided(*painter, QRect(column.left(), rect.top(), width, mid - rect.top()), row.trailing, trailingFont(),
                 palette.textPrimary, Qt::ElideLeft, Qt::AlignRight | Qt::AlignBottom);
      drawElided(*painter, QRect(column.left(), mid + 2, width, rect.bottom() - mid - 2), row.trailingDetail,
                 detailFont(), palette.textMuted, Qt::ElideLeft, Qt::AlignRight | Qt::AlignTop);
    } else {
      drawElided(*painter, column, row.trailing, trailingFont(), palette.textPrimary, Qt::ElideLeft,
                 Qt::AlignRight | Qt::AlignVCenter);
    }
    // The title and subtitle end `kPadding` to the left of the trailing column.
    right = column.left() - kPadding;
  }
  const QRect textRect(left, rect.top(), right - left + 1, rect.height());
  const QRect titleRect = twoLines ? QRect(textRect.left(), rect.top(), textRect.width(), mid - rect.top()) : textRect;
  // The badge follows the title: the title is cut first to leave it room.
  int badgeWidth = 0;
  // The pill is the badge text's width plus 8 pixels on each side.
  if (row.badge) badgeWidth = QFontMetrics(badgeFont()).horizontalAdvance(row.badge->text) + 16;
  // The title gives up room for the badge and a gap: 200 pixels of room with a 40-pixel badge
  // leaves 148 for the title.
  const int titleRoom = std::max(0, titleRect.width() - (badgeWidth > 0 ? badgeWidth + kPadding : 0));
  const QString title = QFontMetrics(titleFont()).elidedText(row.title, Qt::ElideRight, titleRoom);
  drawElided(*painter, QRect(titleRect.left(), titleRect.top(), titleRoom, titleRect.height()), title, titleFont(),
             palette.textPrimary, Qt::ElideRight, Qt::AlignLeft | (twoLines ? Qt::AlignBottom : Qt::AlignVCenter));
  // The badge is drawn only when the whole text area can hold it.
  if (row.badge && titleRect.width() >= badgeWidth) {
    const QFontMetrics titleMetrics(titleFont());
    // Includes the gap, so the pill starts `kPadding` after the title's text rather than at the
    // end of its room.
    const int titleWidth = title.isEmpty() ? 0 : titleMetrics.horizontalAdvance(title) + kPadding;
    // On the title's own line: centred on its text, which sits at the bottom of the top half.
    const qreal centerY = twoLines ? titleRect.bottom() + 1 - titleMetrics.height() / 2.0 : rect.center().y() + 1;
    const QRectF pill(titleRect.left() + titleWidth, centerY - kBadgeHeight / 2.0, badgeWidth, kBadgeHeight);
    const QColor color = palette.*row.badge->color;
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(color, 0.16));
    painter->drawRoundedRect(pill, kBadgeHeight / 2.0, kBadgeHeight / 2.0);
    painter->setFont(badgeFont());
    painter->setPen(color);
    painter->drawText(pill, Qt::AlignCenter, row.badge->text);
  }
  if (twoLines) {
    // Paths are cut in the middle, so both their start and their file name stay visible.
    drawElided(*painter, QRect(textRect.left(), mid + 2, textRect.width(), rect.bottom() - mid - 2), row.subtitle,
               subtitleFont(row), palette.textSecondary, row.subtitleIsPath ? Qt::ElideMiddle : Qt::ElideRight,
               Qt::AlignLeft | Qt::AlignTop);
  }
  painter->restore();
}

// ---- RowListView ----

RowListView::RowListView(QWidget* parent) : QListView(parent) {
  // The model and the own delegate are members, living as long as the view.
  setModel(&model_);
  setRowDelegate(&ownDelegate_);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setFrameShape(QFrame::NoFrame);
  setMouseTracking(true);
  // Hover on the viewport gives the delegate `State_MouseOver` for the row under the pointer.
  viewport()->setAttribute(Qt::WA_Hover);
  setStyleSheet("QListView { background: transparent; border: none; }");
  connect(&ThemeChanges::instance(), &ThemeChanges::applied, viewport(), qOverload<>(&QWidget::update));
}

void RowListView::setRows(std::vector<ListRow> rows) {
  // The lambdas run inside `showChange` before it returns, so capturing by reference is enough.
  showChange([&] { return model_.setRows(std::move(rows)); });
}

void RowListView::replaceRows(std::vector<RowReplacement> replacements) {
  showChange([&] { return model_.replaceRows(std::move(replacements)); });
}

void RowListView::showChange(const std::function<RowListModel::Change()>& change) {
  const QString current = currentKey();
  const int scroll = verticalScrollBar()->value();
  const std::optional<size_t> control = focusedControl_;
  // Removing the current row would make Qt pick another; the current row is put back by key.
  restoring_ = true;
  const RowListModel::Change changed = change();
  if (changed == RowListModel::Change::none) {
    restoring_ = false;
    // Without structural change, a focused control index past the current row's controls (say, the
    // row became disabled) is dropped.
    if (focusedControl_ && *focusedControl_ >= controlsOf(currentIndex().row()).size()) focusedControl_.reset();
    return;
  }
  // A delegate put in past setRowDelegate has heights the model cannot know.
  setUniformItemSizes(model_.uniformHeights() && itemDelegate() == delegate_);
  // Laid out at once, so the rectangles used below and by the next clicks match the new rows.
  doItemsLayout();
  int row = -1;
  if (changed == RowListModel::Change::removed) {
    // The current row moved with the rows before it, or went.
    if (currentIndex().isValid() && model_.rowAt(currentIndex().row()).key == current) row = currentIndex().row();
  } else if (!current.isEmpty()) {
    row = model_.indexOfKey(current);
  }
  if (row >= 0) {
    selectionModel()->setCurrentIndex(model_.index(row), QItemSelectionModel::ClearAndSelect);
  } else {
    selectionModel()->clear();
  }
  // The old scroll position is put back after the selection, which might otherwise have scrolled.
  verticalScrollBar()->setValue(scroll);
  focusedControl_ = row >= 0 && control && *control < controlsOf(row).size() ? control : std::nullopt;
  restoring_ = false;
  // Reports null only when a row had been current and no row with its key is left.
  if (!current.isEmpty() && row < 0 && onCurrentChanged) onCurrentChanged(nullptr);
}

void RowListView::setActions(std::vector<RowAction> actions) {
  delegate_->setActions(std::move(actions));
  viewport()->update();
}

void RowListView::setRowDelegate(RowListDelegate* delegate) {
  // The new delegate takes over the current delegate's actions, so switching delegates keeps the
  // buttons.
  if (delegate != delegate_) delegate->setActions(delegate_->actions());
  delegate_ = delegate;
  setItemDelegate(delegate);
  // The model's height comparisons then use the new delegate's heights.
  model_.setHeightOf([delegate](const ListRow& row) { return delegate->heightOf(row); });
}

QString RowListView::currentKey() const {
  const QModelIndex index = currentIndex();
  return index.isValid() ? model_.rowAt(index.row()).key : QString();
}

void RowListView::setCurrentKey(const QString& key) {
  const int row = model_.indexOfKey(key);
  if (row >= 0) selectionModel()->setCurrentIndex(model_.index(row), QItemSelectionModel::ClearAndSelect);
}

QRect RowListView::checkRect(int row) const { return delegate_->checkRect(visualRect(model_.index(row))); }

QRect RowListView::actionRect(int row, size_t action) const {
  return delegate_->actionRect(visualRect(model_.index(row)), action);
}

std::vector<RowControl> RowListView::controlsOf(int rowIndex) const {
  std::vector<RowControl> controls;
  // Out-of-range rows, headings and disabled rows have no controls.
  if (rowIndex < 0 || rowIndex >= model_.rowCount()) return controls;
  const ListRow& row = model_.rowAt(rowIndex);
  if (row.isHeading || !row.enabled) return controls;
  const QRect rect = visualRect(model_.index(rowIndex));
  if (row.checkable) {
    // The box's hit area runs the row's height and a little to each side: easier to hit than the box.
    const QRect box = delegate_->checkRect(rect);
    // The hit area spans the row's height, from `kPadding` left of the box to `kPadding / 2` right
    // of it: a box at x 12 to 29 is hit from 0 to 35.
    const QRect area(box.left() - kPadding, rect.top(), box.width() + kPadding + kPadding / 2, rect.height());
    // The check's drawn rect, used for the focus mark, is the box grown by 3 on each side.
    controls.push_back({box.adjusted(-3, -3, 3, 3), area, row.checked ? "Unselect" : "Select", {}, true});
  }
  for (size_t i = 0; i < delegate_->actions().size(); ++i) {
    const RowAction& action = delegate_->actions()[i];
    const QRect place = delegate_->actionRect(rect, i);
    controls.push_back({place, place, action.tooltip, action.tooltip, false});
  }
  return controls;
}

void RowListView::pressControl(const ListRow& row, size_t control) {
  // Control indices put the check first when the row has one, then the actions in order: with a
  // check and two actions, 0 toggles, and 1 and 2 are actions 0 and 1.
  const size_t actionsFrom = row.checkable ? 1 : 0;
  if (control < actionsFrom) {
    toggle(row);
  } else if (onAction && control - actionsFrom < delegate_->actions().size()) {
    onAction(row, delegate_->actions()[control - actionsFrom].id);
  }
}

RowListView::Hit RowListView::hitAt(const QPoint& pos) const {
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) return {};
  Hit hit;
  hit.row = index.row();
  const std::vector<RowControl> controls = controlsOf(index.row());
  // The first control whose area takes the point: a box a screen put under a button wins.
  for (size_t i = 0; i < controls.size() && !hit.control; ++i) {
    if (controls[i].hitArea.contains(pos)) hit.control = i;
  }
  return hit;
}

void RowListView::toggle(const ListRow& row) {
  if (row.checkable && row.enabled && onCheckToggled) onCheckToggled(row, !row.checked);
}

void RowListView::mousePressEvent(QMouseEvent* event) {
  focusMarkShown_ = false;
  const Hit hit = hitAt(event->position().toPoint());
  // A left press on a control is handled here, not by QListView: it only makes the row current,
  // and the release decides whether it acts.
  if (event->button() == Qt::LeftButton && hit.control) {
    pressed_ = hit;
    setCurrentIndex(model_.index(hit.row));
    event->accept();
    return;
  }
  pressed_.reset();
  QListView::mousePressEvent(event);
}

void RowListView::mouseReleaseEvent(QMouseEvent* event) {
  if (!pressed_) {
    QListView::mouseReleaseEvent(event);
    return;
  }
  const Hit pressed = *std::exchange(pressed_, std::nullopt);
  event->accept();
  // Acts only when the release lands on the same row and control as the press.
  if (hitAt(event->position().toPoint()) != pressed) return;  // dragged off the control
  pressControl(model_.rowAt(pressed.row), *pressed.control);
}

void RowListView::mouseDoubleClickEvent(QMouseEvent* event) {
  // The second click of a double click on a control does nothing more: one click, one action.
  // Qt may deliver that click's press before this event; its release must not act either.
  pressed_.reset();
  const Hit hit = hitAt(event->position().toPoint());
  event->accept();
  if (event->button() != Qt::LeftButton || hit.row < 0 || hit.control) return;
  // A copy, since `onActivated` may replace the rows.
  const ListRow row = model_.rowAt(hit.row);
  if (!row.isHeading && onActivated) onActivated(row);
}

void RowListView::mouseMoveEvent(QMouseEvent* event) {
  if (hitAt(event->position().toPoint()).control) {
    viewport()->setCursor(Qt::PointingHandCursor);
  } else {
    viewport()->unsetCursor();
  }
  QListView::mouseMoveEvent(event);
}

void RowListView::keyPressEvent(QKeyEvent* event) {
  focusMarkShown_ = true;
  viewport()->update();
  const QModelIndex index = currentIndex();
  const bool press = event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  // The keypad modifier is ignored, so keypad Enter counts; any other modifier leaves the key to
  // QListView.
  if (index.isValid() && press && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    // A copy: the callbacks may replace the rows.
    const ListRow row = model_.rowAt(index.row());
    event->accept();
    if (focusedControl_) {
      pressControl(row, *focusedControl_);
    } else if (event->key() == Qt::Key_Space) {
      toggle(row);
    } else if (!row.isHeading && onActivated) {
      onActivated(row);
    }
    return;
  }
  QListView::keyPressEvent(event);
}

bool RowListView::focusNextPrevChild(bool next) {
  const QModelIndex index = currentIndex();
  if (hasFocus() && index.isValid()) {
    // Tab moves through the current row's controls while `stepThroughControls` yields a next one;
    // otherwise the focus leaves the list the usual way.
    if (const auto to = stepThroughControls(focusedControl_, controlsOf(index.row()).size(), next)) {
      focusedControl_ = *to;
      focusMarkShown_ = true;
      scrollTo(index);
      viewport()->update();
      return true;
    }
  }
  focusedControl_.reset();
  return QListView::focusNextPrevChild(next);
}

void RowListView::focusInEvent(QFocusEvent* event) {
  focusMarkShown_ = showsFocusMark(event->reason());
  // Tab comes in on the row; a dialog that closes gives the focus back to the control it had.
  const Qt::FocusReason reason = event->reason();
  // Other reasons, such as the `OtherFocusReason` a closing `ModalOverlay` uses, keep the focused
  // control.
  if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::MouseFocusReason) {
    focusedControl_.reset();
  }
  QListView::focusInEvent(event);
}

void RowListView::focusOutEvent(QFocusEvent* event) {
  QListView::focusOutEvent(event);
  viewport()->update();
}

void RowListView::paintEvent(QPaintEvent* event) {
  QListView::paintEvent(event);
  const QModelIndex index = currentIndex();
  // The mark is drawn only while the list has the focus, came to it from the keyboard, and has a
  // current row.
  if (!hasFocus() || !focusMarkShown_ || !index.isValid()) return;
  QRect mark = visualRect(index).adjusted(2, 1, -2, -1);
  double radius = 8;
  if (focusedControl_) {
    const std::vector<RowControl> controls = controlsOf(index.row());
    if (*focusedControl_ < controls.size()) {
      mark = controls[*focusedControl_].rect;
      // A focused control is marked instead of the row, with a smaller radius.
      radius = 6;
    }
  }
  QPainter painter(viewport());
  paintFocusMark(painter, mark, AppPalette::of(this), radius);
}

void RowListView::resizeEvent(QResizeEvent* event) {
  QListView::resizeEvent(event);
  // The rows are as wide as the view: laid out again at once, or their buttons' places (for
  // clicks and the focus mark) stay where a wider view had them.
  if (event->size().width() != event->oldSize().width()) doItemsLayout();
}

QModelIndex RowListView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
  const QModelIndex moved = QListView::moveCursor(action, modifiers);
  // Only a landing on a heading is corrected.
  if (!moved.isValid() || !model_.rowAt(moved.row()).isHeading) return moved;
  // A heading is no stop: go on past it the way the key went, or back where the list ends in one.
  const bool down = action == MoveDown || action == MoveNext || action == MovePageDown || action == MoveEnd ||
                    action == MoveRight;
  const auto firstRowFrom = [this](int row, int step) {
    for (; row >= 0 && row < model_.rowCount(); row += step) {
      if (!model_.rowAt(row).isHeading) return model_.index(row);
    }
    return QModelIndex();
  };
  const QModelIndex ahead = firstRowFrom(moved.row(), down ? 1 : -1);
  if (ahead.isValid()) return ahead;
  const QModelIndex behind = firstRowFrom(moved.row(), down ? -1 : 1);
  // For example, MoveEnd onto a trailing heading finds nothing below, so it searches upward; a
  // list of headings only keeps the current index.
  return behind.isValid() ? behind : currentIndex();
}

void RowListView::dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
  // The model changes rows in place only at their heights: past the list view's own handling,
  // which lays every row out again, the item view repaints just the changed rows.
  QAbstractItemView::dataChanged(topLeft, bottomRight, roles);  // NOLINT(bugprone-parent-virtual-call)
}

void RowListView::contextMenuEvent(QContextMenuEvent* event) {
  const bool fromKeyboard = event->reason() == QContextMenuEvent::Keyboard;
  // A menu from the keyboard is for the current row; one from the mouse is for the row under the
  // pointer.
  const QModelIndex index = fromKeyboard ? currentIndex() : indexAt(event->pos());
  if (!index.isValid()) return;
  const ListRow row = model_.rowAt(index.row());
  if (row.isHeading) return;
  setCurrentIndex(index);
  if (onContextMenu) {
    // From the keyboard, the menu point is the centre of the row, in global coordinates.
    onContextMenu(row, fromKeyboard ? viewport()->mapToGlobal(visualRect(index).center()) : event->globalPos());
  } else if (fromKeyboard) {
    // Without `onContextMenu`, only a keyboard request gets the fallback menu of row actions.
    showControlsMenu(index.row());
  }
}

void RowListView::showControlsMenu(int rowIndex) {
  const std::vector<RowControl> controls = controlsOf(rowIndex);
  auto* menu = new QMenu(this);
  menu->setObjectName("rowMenu");
  menu->setAttribute(Qt::WA_DeleteOnClose);
  const QString key = model_.rowAt(rowIndex).key;
  for (size_t i = 0; i < controls.size(); ++i) {
    // The check is left out of the menu, but `i` still counts it, so it is the control index
    // `pressControl` expects.
    if (controls[i].isCheck) continue;
    // Found again by key: the rows may be replaced while the menu is open.
    menu->addAction(controls[i].name, this, [this, key, i] {
      const int at = model_.indexOfKey(key);
      // The row is found again by key and its controls counted again, so an action whose row has
      // gone, or lost the control, does nothing.
      if (at >= 0 && i < controlsOf(at).size()) pressControl(model_.rowAt(at), i);
    });
  }
  // A row with no actions shows no menu.
  if (menu->isEmpty()) {
    delete menu;
    return;
  }
  const QRect rect = visualRect(model_.index(rowIndex));
  menu->popup(viewport()->mapToGlobal(QPoint(rect.left() + kPadding, rect.bottom())));
}

void RowListView::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QListView::currentChanged(current, previous);
  // A current change the user makes drops the focused control; one made while restoring keeps it.
  if (!restoring_ && current != previous) focusedControl_.reset();
  if (restoring_ || !onCurrentChanged) return;
  // The pointer is into the model's rows and stays valid only until the rows next change.
  onCurrentChanged(current.isValid() ? &model_.rowAt(current.row()) : nullptr);
}

bool RowListView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const Hit hit = hitAt(help->pos());
    if (hit.control) {
      const QString tooltip = controlsOf(hit.row)[*hit.control].tooltip;
      // An action without a tooltip hides any tooltip shown; returning true keeps the row's own
      // tooltip from appearing over a control.
      if (tooltip.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(help->globalPos(), tooltip, viewport());
      }
      return true;
    }
  }
  return QListView::viewportEvent(event);
}

}  // namespace volmera
