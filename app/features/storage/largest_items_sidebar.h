// The right-hand list of the biggest items: searchable by name, filterable by kind, with a rank
// badge and a size bar per row. A view of what the storage screen passes in; every action goes
// back through the callbacks.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include <QFrame>
#include <QWidget>

#include "app/features/storage/storage_rules.h"
#include "app/models/file_node.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace volmera {

class ElidedLabel;
class IconGlyph;

// One row of the list. The row widgets are kept and refilled, so a refresh during a scan
// does not rebuild them.
class FileRowItem : public QFrame {
  Q_OBJECT
 public:
  explicit FileRowItem(QWidget* parent = nullptr);
  void setRow(const SidebarRow& row, bool isSelected);
  const FileNode& node() const { return node_; }
  bool isHovered() const { return isHovered_; }
  QToolButton* openButton() const { return openButton_; }
  QToolButton* deleteButton() const { return deleteButton_; }

  std::function<void()> onTap;
  std::function<void()> onDelete;
  std::function<void()> onOpenInExplorer;

 protected:
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

 private:
  void restyle();

  FileNode node_;
  int rank_ = 0;
  bool isSelected_ = false;
  bool isHovered_ = false;
  QLabel* badge_;
  IconGlyph* icon_;
  ElidedLabel* name_;
  QProgressBar* bar_;
  QStackedWidget* trailing_;
  QLabel* size_;
  QToolButton* openButton_;
  QToolButton* deleteButton_;
};

class LargestItemsSidebar : public QWidget {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void(const FileNode&)> onNodeTap;
    std::function<void(const QString&)> onSearchChanged;
    std::function<void(const QString&)> onCategoryChanged;
    std::function<void(const FileNode&)> onNodeDelete;
    std::function<void(const QString&)> onOpenInExplorer;
  };

  explicit LargestItemsSidebar(Callbacks callbacks, QWidget* parent = nullptr);

  void setItems(const std::vector<FileNode>& items, const std::optional<FileNode>& selectedNode, const QString& searchQuery,
            const QString& categoryFilter);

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
  std::vector<std::pair<QString, QPushButton*>> chips_;
  QStackedWidget* body_;
  QVBoxLayout* rowsLayout_;
  std::vector<FileRowItem*> rows_;
};

// The strip under the treemap describing the selected item, with its actions.
class SelectedNodeInspector : public QFrame {
  Q_OBJECT
 public:
  struct Callbacks {
    std::function<void()> onExplore;
    std::function<void()> onDelete;
    std::function<void()> onOpenInExplorer;
    std::function<void()> onCopyPath;
    std::function<void()> onDeselect;
  };

  explicit SelectedNodeInspector(Callbacks callbacks, QWidget* parent = nullptr);
  void setNode(const FileNode& node, int64_t scannedBytes);

  // For tests.
  QString shareText() const;
  QPushButton* exploreButton() const { return explore_; }

 private:
  Callbacks callbacks_;
  IconGlyph* icon_;
  ElidedLabel* name_;
  QLabel* kind_;
  ElidedLabel* path_;
  QLabel* size_;
  QLabel* share_;
  QPushButton* explore_;
};

// The icon glyph of an item: the folder in the accent colour, a file's own in the success colour.
void showNodeIcon(IconGlyph* glyph, const FileNode& node, const QWidget* context);

}  // namespace volmera
