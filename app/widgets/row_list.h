// A list that holds thousands of rows: a model of plain row records and one delegate that
// paints them, so only the rows on screen cost anything. A screen turns its controller's state
// into `ListRow`s and hands the whole list to `RowListView::setRows` after every change; the
// model works out what changed, so a refresh repaints only the rows that differ and a removal
// removes just those rows, and the view keeps its scroll position and its current row (by key)
// across it. Texts that cost something to make (dates, sizes) are given as `RowText::later`
// and made when the row is first painted.
//
// By keyboard: the arrow keys, Home/End and Page Up/Down move the current row (past headings),
// Space ticks it, Enter opens it, and Tab and Shift+Tab go through the current row's check box
// and buttons before they leave the list; Space or Enter presses the one that has the focus.
// The Menu key (or Shift+F10) offers the row's buttons in a menu where the screen gives the row
// no menu of its own.
//
// Give the view the room left on the screen (a stretch in the screen's layout); never put it
// inside a scroll area, which would make it lay out every row at once.
//
// UI thread only.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QString>
#include <QStyledItemDelegate>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"
#include "app/widgets/row_text.h"

namespace volmera {

// A small coloured label right after the row's title ("v2.4.1").
struct RowBadge {
  QString text;
  PaletteColor color = &AppPalette::accent;  // text colour; the fill is a faint tint of it
  bool operator==(const RowBadge&) const = default;
};

// An icon button drawn on every enabled row, right of the trailing text; `id` comes back in
// `RowListView::onAction`.
struct RowAction {
  AppIcon icon;
  QString tooltip;
  QString id;
  PaletteColor color = &AppPalette::textSecondary;
};

struct ListRow {
  // What the row stands for, unchanged across refreshes: a path exactly as the native side sent
  // it, a package id. Keys are unique within one list.
  QString key;
  // A group heading ("Today", a duplicate set's title): one line of small caps text, not
  // current-able, no check box, no actions.
  bool isHeading = false;
  std::optional<AppIcon> icon;
  PaletteColor iconColor = &AppPalette::textSecondary;
  QString title;
  RowText subtitle;             // second line; empty for a one-line row
  bool subtitleIsPath = false;  // set in the path face and cut in the middle, not at the end
  RowText trailing;             // right-aligned, e.g. a size
  RowText trailingDetail;       // under `trailing`, e.g. a date
  std::optional<RowBadge> badge;
  bool checkable = false;       // a check box at the row's left
  bool checked = false;
  bool enabled = true;          // a disabled row is drawn faint; it cannot be checked or acted on
  QString tooltip;              // shown over the row; empty: the title, and the subtitle under it

  // Everything the row shows and does is the same (texts still to be made compare by how they
  // are made).
  bool sameAs(const ListRow& other) const;
};

// `rows` in place of the `count` rows from row `first`.
struct RowReplacement {
  int first = 0;
  int count = 0;
  std::vector<ListRow> rows;
};

// The rows as a Qt model. `setRows` tells the view only what changed: rows whose records differ
// are changed in place, rows that are gone in a few runs (the rest keeping their order) are
// removed, and any other change resets the model. A row whose record is unchanged keeps the
// texts it made.
class RowListModel : public QAbstractListModel {
  Q_OBJECT
 public:
  // The row record of an index, for the delegate and for tests.
  static constexpr int kRowRole = Qt::UserRole + 1;

  explicit RowListModel(QObject* parent = nullptr);

  // How tall a row is drawn, for telling a repaint from a change of layout.
  void setHeightOf(std::function<int(const ListRow&)> heightOf) { heightOf_ = std::move(heightOf); }
  // True when every row is drawn at one height, so the view need not measure each.
  bool uniformHeights() const;

  // What `setRows` did to the rows' places.
  enum class Change { none, removed, reset };  // removed: or inserted, in a few places
  Change setRows(std::vector<ListRow> rows);
  // Puts each replacement's rows in place of the rows it names: changed in place where the keys
  // and heights are the same, else those rows removed and the new ones inserted. For a screen
  // that knows which parts of its list changed; the places are those before any replacement.
  Change replaceRows(std::vector<RowReplacement> replacements);
  const std::vector<ListRow>& rows() const { return rows_; }
  const ListRow& rowAt(int row) const { return rows_[static_cast<size_t>(row)]; }
  // The row holding `key`, or -1.
  int indexOfKey(const QString& key) const;

  int rowCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

 private:
  int heightOf(const ListRow& row) const { return heightOf_ ? heightOf_(row) : 0; }
  // Changes the rows from `first` whose records differ from `rows` (of the same keys, in
  // order) in place.
  void patchRows(int first, std::vector<ListRow>& rows);
  // The rows whose keys `rows` no longer holds, or none when `rows` is not the rows now shown
  // less some (in the same order, at the same heights).
  std::optional<std::vector<int>> rowsGone(const std::vector<ListRow>& rows) const;
  // After the rows' places changed: the index by key and the heights' sameness are worked out
  // again when next asked for.
  void placesChanged() { keysIndexed_ = false, heightsKnown_ = false; }

  std::vector<ListRow> rows_;
  mutable QHash<QString, int> rowOfKey_;
  mutable bool keysIndexed_ = true;
  std::function<int(const ListRow&)> heightOf_;
  mutable bool uniformHeights_ = true;
  mutable bool heightsKnown_ = true;
};

// Paints a `ListRow` in the palette of the theme the view is shown in. The geometry helpers
// are the delegate's layout, shared with the view's hit tests. A screen whose rows need more
// than the record holds subclasses it, paints in `paint`, gives its heights through `heightOf`
// (not sizeHint) and its check box and action places through the geometry helpers, and installs
// it with `RowListView::setRowDelegate`.
class RowListDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  static constexpr int kHeadingHeight = 36;
  static constexpr int kOneLineHeight = 44;
  static constexpr int kTwoLineHeight = 56;

  explicit RowListDelegate(QObject* parent = nullptr);

  void setActions(std::vector<RowAction> actions) { actions_ = std::move(actions); }
  const std::vector<RowAction>& actions() const { return actions_; }

  virtual int heightOf(const ListRow& row) const;
  // Within the row's rectangle `rowRect`.
  virtual QRect checkRect(const QRect& rowRect) const;
  virtual QRect actionRect(const QRect& rowRect, size_t action) const;

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

  // The row record of a model index of a RowListModel.
  static const ListRow& rowOf(const QModelIndex& index);

 private:
  std::vector<RowAction> actions_;
};

// A check box or button painted on a row, in viewport coordinates.
struct RowControl {
  QRect rect;      // where it is drawn, and where the keyboard focus mark goes round it
  QRect hitArea;   // where a click presses it; often more than `rect`
  QString name;    // what it does: its entry in the row's menu and its accessible name
  QString tooltip; // shown while the pointer rests on it; empty: none
  bool isCheck = false;
};

class RowListView : public QListView {
  Q_OBJECT
 public:
  explicit RowListView(QWidget* parent = nullptr);

  // Shows `rows`, keeping the scroll position and the current row (found again by its key).
  void setRows(std::vector<ListRow> rows);
  // The same for some parts of the list only (see RowListModel::replaceRows).
  void replaceRows(std::vector<RowReplacement> replacements);
  const RowListModel& rowModel() const { return model_; }
  // The buttons every enabled, non-heading row carries.
  void setActions(std::vector<RowAction> actions);
  // Paints and lays out the rows with `delegate` (which the caller keeps alive, e.g. as a child
  // of the view) instead of the kit's own; the actions set so far carry over.
  void setRowDelegate(RowListDelegate* delegate);
  RowListDelegate& rowDelegate() const { return *delegate_; }

  // The current row's key, or empty.
  QString currentKey() const;
  void setCurrentKey(const QString& key);

  // In viewport coordinates, for a row that is laid out (scroll to it first).
  QRect checkRect(int row) const;
  QRect actionRect(int row, size_t action) const;

  // The controls of row `row` in Tab order (none on a heading or a disabled row): the kit's are
  // the check box, then the actions.
  virtual std::vector<RowControl> controlsOf(int row) const;
  // Which control of the current row has the keyboard focus; none while the row itself has it.
  std::optional<size_t> focusedControl() const { return focusedControl_; }

  // What the user did; a callback left unset is ignored. The view changes nothing itself: a
  // check box's new state arrives with the next `setRows`.
  std::function<void(const ListRow&)> onActivated;  // double click, Enter
  std::function<void(const ListRow&, bool checked)> onCheckToggled;  // click on the box, Space
  std::function<void(const ListRow&, const QString& actionId)> onAction;
  std::function<void(const ListRow&, const QPoint& globalPos)> onContextMenu;
  std::function<void(const ListRow*)> onCurrentChanged;  // null when no row is current

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  bool viewportEvent(QEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
  void dataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;

  // Does what a click on control `control` of `row` does (a copy: the callback may replace the
  // rows). The kit's: ticks or unticks the box, or reports the action.
  virtual void pressControl(const ListRow& row, size_t control);

 private:
  // What a click at `pos` (viewport coordinates) hits.
  struct Hit {
    int row = -1;
    std::optional<size_t> control;
    bool operator==(const Hit&) const = default;
  };
  Hit hitAt(const QPoint& pos) const;
  // Applies `change` to the model, keeping the scroll position, the current row and its focused
  // control.
  void showChange(const std::function<RowListModel::Change()>& change);
  void toggle(const ListRow& row);
  void showControlsMenu(int row);

  RowListModel model_;
  RowListDelegate ownDelegate_;
  RowListDelegate* delegate_ = &ownDelegate_;
  std::optional<Hit> pressed_;  // a control pressed, acted on at its release
  std::optional<size_t> focusedControl_;
  bool focusMarkShown_ = false;  // the focus came by keyboard, or keys were used since
  bool restoring_ = false;  // setRows is putting the current row back: no onCurrentChanged
};

}  // namespace volmera
