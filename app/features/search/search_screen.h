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
#include "app/features/search/search_hit_list.h"
#include "app/features/search/search_provider.h"
#include "app/features/search/search_welcome.h"

class QAbstractButton;
class QComboBox;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace volmera {

class Card;
class ChoiceChip;
class ConfirmDialog;
class ProviderScope;
class RowListView;
class SearchBar;
class SearchCategoryChips;
class SearchFilterPanel;
class SearchHeader;
class SearchNoResultsView;
class SearchProgressView;
class SearchStatusBar;
class SearchWelcome;

class SearchScreen : public QWidget {
  Q_OBJECT
 public:
  using QuickTile = SearchQuickTile;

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
  QLineEdit* queryField() const;
  QLineEdit* extensionField() const;
  QLineEdit* folderField() const;
  QPushButton* actionButton() const;
  QAbstractButton* filterButton() const;
  QWidget* filterPanel() const;
  QComboBox* sizeBox() const;
  QComboBox* dateBox() const;
  QComboBox* sortBox() const;
  QPushButton* resetFiltersButton() const;
  // "C:" and so on, with a "*" after the highlighted one.
  QStringList driveChips() const;
  void clickDriveChip(const QString& letter);
  ChoiceChip* categoryChip(SearchCategory category) const;
  // "welcome", "searching", "results" or "noResults".
  QString bodyName() const;
  QString progressDetail() const;
  // Empty while the status bar is hidden.
  QString statusText() const;
  QPushButton* selectAllButton() const;
  QPushButton* recycleSelectedButton() const;
  QPushButton* copyPathsButton() const;
  QPushButton* clearSelectionButton() const;
  QString noResultsMessage() const;
  QPushButton* searchRootButton() const;
  QPushButton* clearAllFiltersButton() const;
  Card* quickTileCard(QuickTile tile) const;
  RowListView* hitList() const;
  // The search text the hit rows highlight.
  QString highlightText() const;

 private:
  void showState(const SearchState& state);
  void showFolderTexts(const SearchState& state);
  void queryChanged();
  void hitAction(const QString& path, SearchHitList::HitAction action);
  void copySelectedPaths();
  void toggleSelectAll();
  void clearAllFilters();

  ProviderScope& scope_;
  std::shared_ptr<SearchNotifier> search_;
  SearchQueryDebounce debounce_;

  SearchHeader* header_ = nullptr;
  SearchBar* bar_ = nullptr;
  SearchCategoryChips* categoryChips_ = nullptr;
  SearchFilterPanel* filterPanel_ = nullptr;
  SearchStatusBar* statusBar_ = nullptr;
  QStackedWidget* body_ = nullptr;
  SearchWelcome* welcome_ = nullptr;
  SearchProgressView* progress_ = nullptr;
  SearchNoResultsView* noResults_ = nullptr;
  SearchHitList* hits_ = nullptr;
  std::vector<DiskSearchResult> shown_;  // the hits the list shows, in its order
  // What `shown_` was filtered from: a state that filters the same hits the same way (a tick,
  // a recycle starting) shows them without filtering and sorting them again.
  struct ShownFrom {
    uint64_t results;
    SearchCategory category;
    SearchSizePreset size;
    std::optional<QDateTime> since;
    SearchSort sort;
    bool operator==(const ShownFrom&) const = default;
  };
  std::optional<ShownFrom> shownFrom_;

  Subscription watch_;
  Subscription drivesWatch_;
  Liveness liveness_;
};

}  // namespace volmera
