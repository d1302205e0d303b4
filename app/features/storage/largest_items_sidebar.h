// The right-hand list of the biggest items: searchable by name, filterable by kind, with a rank
// badge and a size bar per row. A view of what the storage screen passes in; every action goes
// back through the callbacks.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/features/storage/storage_rules.h"
#include "app/models/file_node.h"
#include "app/widgets/item_actions.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace volmera {

class ChoiceChip;
class ElidedLabel;
class IconGlyph;

// One row of the list, painted in one piece: the sidebar refills up to 100 of them four times a
// second during a scan, so a row has no child widgets and no style sheet of its own.
// By keyboard the list is one Tab stop: the arrow keys, Home/End and Page Up/Down move between
// rows, Space selects, Enter opens a folder (selects a file), and Tab and Shift+Tab go through
// the row's two buttons, which show while the row has the focus; Space or Enter presses them.
class FileRowItem : public QWidget {
  Q_OBJECT
 public:
  explicit FileRowItem(QWidget* parent = nullptr);
  void setRow(const SidebarRow& row, bool isSelected);
  const FileNode& node() const { return node_; }
  bool isHovered() const { return isHovered_; }
  bool isSelected() const { return isSelected_; }
  // Where the two buttons are while the pointer is over the row.
  QRect openButtonRect() const;
  QRect deleteButtonRect() const;

  std::function<void()> onTap;
  std::function<void()> onOpen;  // Enter
  std::function<void()> onDelete;
  std::function<void()> onOpenInExplorer;
  // The keyboard asks for the row `rowsDown` rows further (negative: up; huge: the first or the last).
  std::function<void(int rowsDown)> onMoveFocus;

  // Which button has the keyboard focus: 0 the Explorer one, 1 the recycle one; none: the row.
  std::optional<size_t> focusedButton() const { return focusedButton_; }

  QSize sizeHint() const override { return QSize(300, 44); }

 protected:
  bool event(QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;

 private:
  bool showsButtons() const { return isHovered_ || hasFocus(); }

  FileNode node_;
  std::optional<size_t> focusedButton_;
  double fraction_ = 0;
  int rank_ = 0;
  bool isSelected_ = false;
  bool isHovered_ = false;
};

class LargestItemsSidebar : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    ItemActions items{};  // a row's click, its recycle and its Explorer buttons
    std::function<void(const QString&)> onSearchChanged{};
    std::function<void(const QString&)> onCategoryChanged{};
  };

  explicit LargestItemsSidebar(Callbacks callbacks, QWidget* parent = nullptr);

  void setItems(const std::vector<FileNode>& items, const std::optional<FileNode>& selectedNode, const QString& searchQuery,
            const QString& categoryFilter);

  // The height that shows the heading, the filters and `rows` whole rows under them.
  int heightForRows(int rows) const;

  // For tests.
  const std::vector<FileRowItem*>& rows() const { return rows_; }
  QString countText() const;
  bool showsNoMatch() const;
  QLineEdit* searchField() const { return search_; }
  QPushButton* categoryChip(const QString& key) const;

 private:
  Callbacks callbacks_;
  QLabel* count_;
  QLineEdit* search_;
  std::vector<std::pair<QString, ChoiceChip*>> chips_;
  QStackedWidget* body_;
  QWidget* rowsHost_;
  QVBoxLayout* rowsLayout_;
  std::vector<FileRowItem*> rows_;
  std::vector<FileRowItem*> spareRows_;  // made beforehand, hidden, for the list to take
  static constexpr size_t kRowsPerTurn = 8;  // made or shown at each turn of the event loop
  bool revealPosted_ = false;
  Liveness liveness_;
  void prepareSpareRows();
  void revealRows();
  void moveFocus(FileRowItem* from, int rowsDown);
  void keepOneTabStop();
};

// The strip under the treemap describing the selected item, with its actions.
class SelectedNodeInspector : public QFrame {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void()> onExplore{};
    std::function<void()> onDelete{};
    std::function<void()> onOpenInExplorer{};
    std::function<void()> onCopyPath{};
    std::function<void()> onDeselect{};
  };

  // Narrower than this, "Explore" and "Delete" show only their icons.
  static constexpr int kButtonNamesMinWidth = 640;

  explicit SelectedNodeInspector(Callbacks callbacks, QWidget* parent = nullptr);
  void setNode(const FileNode& node, int64_t scannedBytes);

  // For tests.
  QString shareText() const;
  QPushButton* exploreButton() const { return explore_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  Callbacks callbacks_;
  IconGlyph* icon_;
  ElidedLabel* name_;
  QLabel* kind_;
  ElidedLabel* path_;
  QLabel* size_;
  QLabel* share_;
  QPushButton* explore_;
  QPushButton* remove_;
};

// The icon glyph of an item: the folder in the accent colour, a file's own in the success colour.
void showNodeIcon(IconGlyph* glyph, const FileNode& node);

}  // namespace volmera
