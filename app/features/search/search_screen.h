// The file search at "/search": the name, extension and folder fields, drive chips and a folder
// picker, category chips and a filter panel over the search controller, and a body that shows
// the quick-search tiles before the first search, the progress while one runs, and then the
// hits or a no-results view. A status bar carries the totals and the actions on the selection.
// The fields belong to the shown screen; the hits, filters and selection live in the controller,
// which outlives it.
#pragma once

#include <memory>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "app/core/state/async_value.h"
#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/drives/drives_provider.h"
#include "app/features/search/search_provider.h"

class QAbstractButton;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace volmera {

class Card;
class ChoiceChip;
class ConfirmDialog;
class EmptyState;
class PrimaryButton;
class ProviderScope;
class RowListView;
class SearchHitDelegate;

class SearchScreen : public QWidget {
  Q_OBJECT
 public:
  // The quick tiles of the welcome view, in their grid order.
  enum class QuickTile { largeVideos, archives, documents, photos, sourceCode, recentDownloads };

  explicit SearchScreen(ProviderScope& scope, QWidget* parent = nullptr);
  ~SearchScreen() override;

  // The handlers, as the screen's controls call them.
  void triggerSearch();
  void setSearchScope(const QString& folder);
  void applyQuickPreset(SearchCategory category, SearchSizePreset preset = SearchSizePreset::any);
  void runQuickTile(QuickTile tile);
  void pickFolder();
  void copyToClipboard(const QString& text, const QString& label);
  // The recycle questions, already open; null when there is nothing to ask about.
  ConfirmDialog* confirmDelete(const DiskSearchResult& hit);
  ConfirmDialog* confirmBatchDelete();
  void openFile(const QString& path);
  void showInExplorer(const QString& path);

  // Parts, for tests.
  QLineEdit* queryField() const { return query_; }
  QLineEdit* extensionField() const { return extension_; }
  QLineEdit* folderField() const { return folder_; }
  QPushButton* actionButton() const;
  QAbstractButton* filterButton() const { return filterToggle_; }
  QWidget* filterPanel() const { return filterPanel_; }
  QComboBox* sizeBox() const { return sizeBox_; }
  QComboBox* dateBox() const { return dateBox_; }
  QComboBox* sortBox() const { return sortBox_; }
  QPushButton* resetFiltersButton() const { return resetFilters_; }
  // "C:" and so on, with a "*" after the highlighted one.
  QStringList driveChips() const;
  void clickDriveChip(const QString& letter);
  ChoiceChip* categoryChip(SearchCategory category) const;
  // "welcome", "searching", "results" or "noResults".
  QString bodyName() const;
  QString progressDetail() const;
  // Empty while the status bar is hidden.
  QString statusText() const;
  QPushButton* selectAllButton() const { return selectAll_; }
  QPushButton* recycleSelectedButton() const { return recycleSelected_; }
  QPushButton* copyPathsButton() const { return copyPaths_; }
  QPushButton* clearSelectionButton() const { return clearSelection_; }
  QString noResultsMessage() const;
  QPushButton* searchRootButton() const { return searchRoot_; }
  QPushButton* clearAllFiltersButton() const { return clearAllFilters_; }
  Card* quickTileCard(QuickTile tile) const;
  RowListView* hitList() const { return list_; }
  // The search text the hit rows highlight.
  QString highlightText() const;

 private:
  QWidget* buildHeader();
  QWidget* buildSearchRow();
  QWidget* buildCategoryRow();
  QWidget* buildFilterPanel();
  QWidget* buildStatusBar();
  QWidget* buildWelcome();
  QWidget* buildProgress();
  QWidget* buildNoResults();
  void showState(const SearchState& state);
  void showDrives(const AsyncValue<DriveList>& value);
  void showDriveHighlight();
  void showFolderTexts(const SearchState& state);
  void showFilterToggle();
  void queryChanged();
  void hitAction(const QString& path, const QString& actionId);

  ProviderScope& scope_;
  std::shared_ptr<SearchNotifier> search_;
  SearchQueryDebounce debounce_;

  QLineEdit* query_ = nullptr;
  QLineEdit* extension_ = nullptr;
  QLineEdit* folder_ = nullptr;
  QHBoxLayout* driveRow_ = nullptr;
  std::vector<std::pair<QString, ChoiceChip*>> driveChips_;  // by letter, in list order
  QAbstractButton* filterToggle_ = nullptr;
  PrimaryButton* searchButton_ = nullptr;
  PrimaryButton* cancelButton_ = nullptr;
  std::vector<ChoiceChip*> categoryChips_;  // in enum order
  QWidget* filterPanel_ = nullptr;
  QComboBox* sizeBox_ = nullptr;
  QComboBox* dateBox_ = nullptr;
  QComboBox* sortBox_ = nullptr;
  QPushButton* resetFilters_ = nullptr;
  QWidget* statusBar_ = nullptr;
  QWidget* selectionPart_ = nullptr;
  QLabel* selectionText_ = nullptr;
  QWidget* foundPart_ = nullptr;
  QLabel* foundText_ = nullptr;
  QPushButton* recycleSelected_ = nullptr;
  QPushButton* copyPaths_ = nullptr;
  QPushButton* clearSelection_ = nullptr;
  QPushButton* selectAll_ = nullptr;
  QStackedWidget* body_ = nullptr;
  std::vector<Card*> tiles_;
  QLabel* progressDetail_ = nullptr;
  EmptyState* noResults_ = nullptr;
  QPushButton* searchRoot_ = nullptr;
  QPushButton* clearAllFilters_ = nullptr;
  RowListView* list_ = nullptr;
  SearchHitDelegate* hitDelegate_ = nullptr;
  std::vector<DiskSearchResult> shown_;  // the hits the list shows, in its order

  Subscription watch_;
  Subscription drivesWatch_;
  Liveness liveness_;
};

}  // namespace volmera
