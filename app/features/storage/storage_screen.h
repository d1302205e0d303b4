// The storage analyser at "/storage": pick a drive, start, watch and cancel its scan, and browse
// the result as a treemap with breadcrumbs, the largest-items list and an inspector of the
// selected item, from which items are opened, their paths copied, or moved to the Recycle Bin
// after a confirmation. The screen holds only view state; the tree lives in the scan
// controller, which outlives the screen.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QFrame>
#include <QStringList>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/drives/drives_provider.h"
#include "app/features/storage/scan_provider.h"
#include "app/models/file_node.h"
#include "app/widgets/item_actions.h"

class QBoxLayout;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace volmera {

class ChoiceChip;
class ConfirmDialog;
class LargestItemsSidebar;
class StatChip;
class ProviderScope;
class SelectedNodeInspector;
class TreemapCanvas;

class StorageScreen : public QWidget {
  Q_OBJECT
 public:
  // The view state: lost when the user leaves the screen.
  struct ViewState {
    std::optional<FileNode> selectedNode;
    QString searchQuery;
    QString categoryFilter = "all";
    QStringList pathStack;  // folders drilled into, outermost first; empty: the drive root
  };

  // Below this width the sidebar moves under the map.
  static constexpr int kSidebarBesideMinWidth = 760;
  static constexpr int kSidebarWidth = 340;
  // Rows of the list that show whole under the map, however low the window.
  static constexpr int kSidebarRowsUnderTheMap = 3;
  // Beside the rail in the smallest window (800 pixels).
  static constexpr int kMinimumWidth = 579;

  explicit StorageScreen(ProviderScope& scope, QWidget* parent = nullptr);
  ~StorageScreen() override;

  const ViewState& viewState() const { return view_; }
  // The items of the folder shown.
  std::vector<FileNode> currentItems() const;
  // Those that pass `keep`, as the views ask for them: their count and size and the `limit`
  // largest.
  FolderItems currentFolder(size_t limit, const ChildFilter& keep = {}) const;

  // The handlers, as the screen's controls call them.
  void select(const std::optional<FileNode>& node);
  void open(const FileNode& node);
  void breadcrumb(int index);
  // Backspace and Alt+Left: the folder above the one shown; nothing at the drive root.
  void upOneLevel();
  void searchChanged(const QString& text);
  void categoryChanged(const QString& key);
  // Asks for confirmation first; returns the dialog (already open).
  ConfirmDialog* confirmDelete(const FileNode& node);
  void openInExplorer(const QString& path);
  void copyPath(const QString& path);
  // Selects the drive with the same letter, with its figures from the current drive list.
  void chooseDrive(const DriveInfo& drive);
  void scanFromTopBar();
  void scanFromIdleView();
  void cancel();

  // Parts, for tests.
  TreemapCanvas* treemap() const { return treemap_; }
  LargestItemsSidebar* sidebar() const { return sidebar_; }
  SelectedNodeInspector* inspector() const { return inspector_; }
  QPushButton* actionButton() const { return action_; }
  QStringList driveChipLabels() const;
  QStringList statChipTexts() const;
  QStringList headerTexts() const;
  QString bannerText() const;
  // "idle", "error", "analyzing", "results".
  QString contentName() const;
  QString errorText() const;
  bool showsEmptyFolder() const;
  // True while the list's items of a big folder are still being gathered.
  bool listPending() const { return sidebarQuery_ != nullptr; }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The panels about the items, which a message about an item must not cover: the list (where
  // it lies under the map) and the selected item's details.
  QList<const QWidget*> itemPanels() const;
  void buildTopBar(QHBoxLayout* row);
  void placeSidebar();
  void placeStats();
  QWidget* buildIdleView();
  QWidget* buildErrorView();
  QWidget* buildScanView();
  // True when the content is the last scan's: it ran on the chosen drive (or none is chosen).
  bool showsScan() const;
  void refresh();
  void refreshTopBar();
  void refreshContent();
  void refreshHeader(int64_t itemCount, int64_t totalBytes);
  // The folder shown, as the map and an unfiltered list show it: walked once per scan state.
  const FolderItems& shownFolder();
  // The list's items that pass `keep` in a folder too big to filter at once: a slice now, the
  // rest at the next turns of the event loop; the list shows them once all are seen.
  void startSidebarQuery(const ChildFilter& keep);
  void continueSidebarQuery(uint64_t query);
  void showSidebarItems(std::vector<FileNode> items);
  void finishDelete(const FileNode& node, bool moved);
  // The item handlers, as the map and the sidebar call them.
  ItemActions itemActions();

  ProviderScope& scope_;
  std::shared_ptr<ScanNotifier> scan_;
  ViewState view_;
  DriveList drives_;  // the last list that arrived; kept while a reload runs or after it fails
  std::optional<DriveInfo> selectedDrive_;

  QHBoxLayout* topRow_ = nullptr;
  QHBoxLayout* secondTopRow_ = nullptr;
  QHBoxLayout* chipRow_ = nullptr;
  QWidget* chipAnchor_ = nullptr;  // the chips follow it in the Tab order, as they are drawn
  std::vector<ChoiceChip*> driveChips_;
  QWidget* stats_ = nullptr;
  std::vector<StatChip*> statChips_;
  QPushButton* action_ = nullptr;
  QStackedWidget* content_ = nullptr;
  QLabel* errorMessage_ = nullptr;
  QFrame* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QLabel* bannerBytes_ = nullptr;
  QStackedWidget* scanBody_ = nullptr;
  QHBoxLayout* header_ = nullptr;
  QWidget* headerHost_ = nullptr;
  QStringList headerShown_;  // the crumbs: the drive and the folders drilled into
  QLabel* headerSummary_ = nullptr;  // the count and size of the folder shown
  QStackedWidget* mapArea_ = nullptr;
  TreemapCanvas* treemap_ = nullptr;
  QStackedWidget* inspectorSlot_ = nullptr;
  SelectedNodeInspector* inspector_ = nullptr;
  QBoxLayout* results_ = nullptr;
  QFrame* sidebarPane_ = nullptr;
  LargestItemsSidebar* sidebar_ = nullptr;

  // Bumped at every new scan state: what was walked before it may have changed.
  uint64_t scanStates_ = 0;
  struct WalkedFolder {
    QStringList pathStack;
    uint64_t scanState = 0;
    FolderItems items;
  };
  std::optional<WalkedFolder> walked_;
  std::unique_ptr<SlicedFolderQuery> sidebarQuery_;
  uint64_t sidebarQueries_ = 0;  // bumped by every new list: a slice of an older one stops
  std::vector<FileNode> sidebarItems_;  // what the list shows

  Subscription scanWatch_;
  Subscription drivesWatch_;
  Subscription selectedWatch_;
  Liveness liveness_;
};

}  // namespace volmera
