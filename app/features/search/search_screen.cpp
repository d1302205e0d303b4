/*
 * Builds the search screen and ties it to the search controller taken from the provider scope. The
 * bar, header, welcome tiles and no-results view call the screen's handlers, which read the three
 * fields and ask the controller to search, recycle or change the selection. Each new controller
 * state comes back through showState. showState filters the hits again only when what they were
 * filtered by has changed, keeps the result in `shown_`, and picks the body page. Typing only
 * restarts the debounce, while Enter and the buttons search at once. Callbacks that can run after
 * a call returns are wrapped by `liveness_.bind`.
 */
#include "app/features/file_tools/show_in_file_manager.h"
#include "app/features/search/search_screen.h"

#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/file_tools/user_folders.h"
#include "app/features/search/search_bar.h"
#include "app/features/search/search_filters.h"
#include "app/features/search/search_header.h"
#include "app/features/search/search_outcome_views.h"
#include "app/features/search/search_status_bar.h"
#include "app/features/search/search_welcome.h"
#include "app/services/native_bridge_service.h"
#include "app/widgets/buttons.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

// How long, in milliseconds, each snack bar on this screen stays up.
constexpr int kSnackMs = 2000;
// The folder that the no-results view's search-root button widens the search to.
const QString kRootOfC = QStringLiteral("C:\\");

}  // namespace

// The debounce callback reads `bar_` and `search_`, which are only set further down. It can only
// fire after a typed change and the 350 ms wait, so never during construction.
SearchScreen::SearchScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope), debounce_([this] {
        // The wait is dropped with the screen, so it never fires into a screen that is gone.
        if (queryStartsSearch(bar_->queryField()->text(), search_->state().hasSearched)) triggerSearch();
      }) {
  // The controller is shared with the scope and outlives the screen, so coming back to the screen
  // finds the same hits, filters and selection.
  search_ = scope_.read(searchProvider);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* top = new QFrame;
  // Gives the top band the themed surface background and bottom border that the status bar uses
  // too.
  styleAsBand(top, QStringLiteral("searchTop"));
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(24, 18, 24, 14);
  topColumn->setSpacing(12);
  // A drive chip makes its root the scope and searches at once; the header's folder button opens
  // the picker.
  header_ = new SearchHeader([this](const QString& root) { setSearchScope(root); }, [this] { pickFolder(); });
  topColumn->addWidget(header_);
  // Coming back to the hits of a search, its fields read what found them.
  const SearchState& last = search_->state();
  // `toggleFilters` uses `filterPanel_`, which is only created below. It only runs on a click,
  // after the constructor has finished.
  bar_ = new SearchBar(last.rootPath, {.search = [this] { triggerSearch(); },
                                  .cancel = [this] { search_->cancelSearch(); },
                                  .pickFolder = [this] { pickFolder(); },
                                  .toggleFilters = [this](bool shown) { filterPanel_->setVisible(shown); }});
  // These texts are set before the textChanged connection below, so filling the fields from the
  // last state neither restarts the debounce nor moves the highlight.
  bar_->queryField()->setText(last.query);
  bar_->extensionField()->setText(last.extension);
  topColumn->addWidget(bar_);
  categoryChips_ = new SearchCategoryChips(search_);
  topColumn->addWidget(categoryChips_);
  filterPanel_ = new SearchFilterPanel(search_);
  topColumn->addWidget(filterPanel_);
  column->addWidget(top);
  // Each status-bar action leads back into a handler on this screen, where the selection and the
  // dialogs are handled.
  statusBar_ = new SearchStatusBar({.recycleSelected = [this] { confirmBatchDelete(); },
                                    .copyPaths = [this] { copySelectedPaths(); },
                                    .clearSelection = [this] { search_->clearSelection(); },
                                    .selectAll = [this] { toggleSelectAll(); }});
  column->addWidget(statusBar_);

  // The page order matters: showState picks pages by index (0 welcome, 1 progress, 2 hits, 3 no
  // results), and bodyName names them in the same order.
  body_ = new QStackedWidget;
  welcome_ = new SearchWelcome([this](SearchQuickTile tile) { runQuickTile(tile); });
  body_->addWidget(welcome_);
  progress_ = new SearchProgressView([this] { search_->cancelSearch(); });
  body_->addWidget(progress_);
  hits_ = new SearchHitList({.toggleTick = [this](const QString& path) { search_->toggleSelectPath(path); },
                             .act = [this](const QString& path, SearchHitList::HitAction action) {
                               hitAction(path, action);
                             }});
  body_->addWidget(hits_);
  // The no-results view offers two ways out: widen the scope to the drive root, or drop the
  // filters and search again.
  noResults_ = new SearchNoResultsView([this] { setSearchScope(kRootOfC); }, [this] { clearAllFilters(); });
  body_->addWidget(noResults_);
  column->addWidget(body_, 1);

  QLineEdit* query = bar_->queryField();
  QLineEdit* folder = bar_->folderField();
  // A typed change moves the highlight at once; the search waits for the debounce.
  connect(query, &QLineEdit::textChanged, this, [this] { queryChanged(); });
  // Typing a folder only moves the drive highlight and the folder texts; it starts no search until
  // Enter or a button.
  connect(folder, &QLineEdit::textChanged, this, [this] {
    header_->showHighlight(bar_->folderField()->text());
    showFolderTexts(search_->state());
  });
  // Enter in any of the three fields searches at once, skipping the wait.
  for (QLineEdit* edit : {query, bar_->extensionField(), folder}) {
    connect(edit, &QLineEdit::returnPressed, this, &SearchScreen::triggerSearch);
  }

  // The drive chips are drawn from the current drive state first, then on every change, each time
  // with the highlight on the folder that is typed.
  auto drives = scope_.read(drivesProvider);
  header_->showDrives(drives->state(), folder->text());
  drivesWatch_ = scope_.watch(drivesProvider, liveness_.bind([this](const AsyncValue<DriveList>& value) {
    header_->showDrives(value, bar_->folderField()->text());
  }));
  // The current state is shown once by hand, because the watch below only reports later changes.
  showState(search_->state());
  watch_ = scope_.watch(searchProvider, liveness_.bind([this](const SearchState& state) { showState(state); }));
  // After a theme change the key in `shownFrom_` is usually the same, so the state is redrawn in
  // the new colours without filtering again.
  followTheme(this, [this](const AppPalette&) {
    bar_->showFilterToggle();
    header_->showHighlight(bar_->folderField()->text());
    showState(search_->state());
  });
}

// Stops a pending wait before the widgets that its callback reads are torn down.
SearchScreen::~SearchScreen() { debounce_.cancel(); }

// ---- showing the state ----

void SearchScreen::showState(const SearchState& state) {
  // One instant serves as both the cache key's threshold and the filter's, so the hits are judged
  // against the very threshold they are keyed by. A preset whose threshold moves with the clock
  // gives a different key and a fresh filter.
  const QDateTime now = clock().now();
  const ShownFrom from{state.resultsGeneration, state.selectedCategory, state.sizePreset,
                       threshold(state.datePreset, now), state.sortBy};
  // `shownFrom_` starts empty, so the first state always filters; later, a change in the hits,
  // category, size window, date threshold or sort filters again.
  if (from != shownFrom_) {
    shown_ = state.filteredResults(now);
    shownFrom_ = from;
  }

  bar_->showSearching(state.isSearching);
  categoryChips_->showState(state);
  filterPanel_->showState(state);
  // The status bar gets `shown_`, not the raw hits, so its count and total match the list.
  statusBar_->showState(state, shown_);

  showFolderTexts(state);

  hits_->showHits(shown_, state.selectedPaths);

  // A running search takes the body even when older hits exist. For example, a finished search
  // whose 40 hits are all hidden by the size window shows the no-results page.
  if (state.isSearching) {
    body_->setCurrentIndex(1);
  } else if (state.hasSearched && !shown_.empty()) {
    body_->setCurrentIndex(2);
  } else if (state.hasSearched) {
    body_->setCurrentIndex(3);
  } else {
    body_->setCurrentIndex(0);
  }
}

// The texts that name the folder field's folder follow the field as it is typed in.
void SearchScreen::showFolderTexts(const SearchState& state) {
  // The field text is used, not the state's root, so the progress and no-results texts name the
  // folder as it is typed.
  const QString folder = bar_->folderField()->text();
  progress_->showFolder(folder);
  noResults_->showSearch(state.query, folder);
}

// ---- the handlers ----

void SearchScreen::queryChanged() {
  hits_->setHighlight(bar_->queryField()->text());
  debounce_.restart();
}

// Cancelling here keeps a pending wait from starting a second search for the same text.
void SearchScreen::triggerSearch() {
  debounce_.cancel();
  search_->performSearch(bar_->queryField()->text().trimmed(), bar_->extensionField()->text().trimmed(),
                         bar_->folderField()->text().trimmed());
}

// The field is set first because triggerSearch reads the folder from it, not from the controller.
void SearchScreen::setSearchScope(const QString& folder) {
  bar_->folderField()->setText(folder);
  search_->setRootPath(folder);
  triggerSearch();
}

// The category and size window are passed explicitly instead of the controller's current ones;
// query and extension are emptied both in the fields and in the search.
void SearchScreen::applyQuickPreset(SearchCategory category, SearchSizePreset preset) {
  bar_->queryField()->setText(QString());
  bar_->extensionField()->setText(QString());
  search_->performSearch(QString(), QString(), bar_->folderField()->text().trimmed(), category, preset);
}

// Every tile but recent downloads is a category search in the current folder; recent downloads
// keeps the filters and moves the scope to the downloads folder.
void SearchScreen::runQuickTile(QuickTile tile) {
  switch (tile) {
    case QuickTile::largeVideos: applyQuickPreset(SearchCategory::videos, SearchSizePreset::large); break;
    case QuickTile::archives: applyQuickPreset(SearchCategory::archives); break;
    case QuickTile::documents: applyQuickPreset(SearchCategory::documents); break;
    case QuickTile::photos: applyQuickPreset(SearchCategory::images); break;
    case QuickTile::sourceCode: applyQuickPreset(SearchCategory::code); break;
    // The downloads folder goes through presentedPath, so the folder field shows the path as the
    // screen presents it.
    case QuickTile::recentDownloads: setSearchScope(presentedPath(downloadsFolder())); break;
  }
}

// The picker already makes the chosen folder the controller's root, so only the field and a new
// search remain.
void SearchScreen::pickFolder() {
  search_->pickCustomFolder().then(liveness_.bind([this](const std::optional<QString>& folder) {
    // A cancelled picker changes nothing.
    if (!folder) return;
    bar_->folderField()->setText(*folder);
    triggerSearch();
  }));
}

// Copies the selection in its order, one path per line; with 3 selected the snack bar says "3
// paths copied to clipboard".
void SearchScreen::copySelectedPaths() {
  const OrderedPathSet& selected = search_->state().selectedPaths;
  QStringList paths;
  for (const QString& path : selected.inOrder()) paths << path;
  copyToClipboard(paths.join('\n'), QString::number(selected.size()) + QStringLiteral(" paths"));
}

// Only the counts are compared. With 5 hits shown and 5 selected, 2 of them hidden by filters,
// this clears the selection instead of selecting the 3 shown ones that are not ticked.
void SearchScreen::toggleSelectAll() {
  if (search_->state().selectedPaths.size() == shown_.size()) {
    search_->clearSelection();
  } else {
    search_->selectAll();
  }
}

// The query and sort stay; the extension and the three filters go back to their defaults before
// the new search.
void SearchScreen::clearAllFilters() {
  bar_->extensionField()->clear();
  search_->setCategory(SearchCategory::all);
  search_->setSizePreset(SearchSizePreset::any);
  search_->setDatePreset(SearchDatePreset::any);
  triggerSearch();
}

void SearchScreen::copyToClipboard(const QString& text, const QString& label) {
  QGuiApplication::clipboard()->setText(text);
  // The confirmation uses one fixed dark colour whatever the theme.
  showSnackBar(this, label + QStringLiteral(" copied to clipboard"), QColor(0x2D333B), kSnackMs);
}

void SearchScreen::openFile(const QString& path) {
  NativeBridgeService::instance().openFile(path.toStdString());  // failures are logged by the service
}

void SearchScreen::showInExplorer(const QString& path) {
  showInFileManager(this, path);
}

// Recycling looks the hit up in `shown_` to show its name and size. A path that is no longer shown
// opens no dialog.
void SearchScreen::hitAction(const QString& path, SearchHitList::HitAction action) {
  switch (action) {
    case SearchHitList::HitAction::open: openFile(path); break;
    case SearchHitList::HitAction::show: showInExplorer(path); break;
    case SearchHitList::HitAction::copy: copyToClipboard(path, QStringLiteral("File path")); break;
    case SearchHitList::HitAction::recycle:
      for (const DiskSearchResult& hit : shown_) {
        if (hit.path == path) {
          confirmDelete(hit);
          return;
        }
      }
      break;
  }
}

ConfirmDialog* SearchScreen::confirmDelete(const DiskSearchResult& hit) {
  auto* dialog = new ConfirmDialog(this, {
      .icon = AppIcons::deleteIcon,
      .title = QStringLiteral("Move to Recycle Bin"),
      .message = QStringLiteral("Are you sure you want to move this file to the Recycle Bin?"),
      .confirmText = QStringLiteral("Move to Bin"),
      .confirmIcon = AppIcons::deleteIcon,
  });
  dialog->setObjectName("confirmDelete");
  auto* box = new QFrame;
  box->setObjectName("hitBox");
  followThemeWithStyleSheet(box, [](const AppPalette& palette) {
    return QString("QFrame#hitBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
        .arg(cssColor(palette.surfaceAlt), cssColor(palette.border));
  });
  auto* boxRow = new QHBoxLayout(box);
  boxRow->setContentsMargins(12, 10, 12, 10);
  boxRow->setSpacing(10);
  boxRow->addWidget(new IconGlyph(AppIcons::file, 22, &AppPalette::textSecondary));
  QLabel* name = themedLabel(hit.name, 14, QFont::DemiBold, &AppPalette::textPrimary);
  name->setWordWrap(true);
  boxRow->addWidget(name, 1);
  boxRow->addWidget(themedLabel(toReadableFileSize(hit.sizeBytes), 13, QFont::Medium, &AppPalette::textSecondary));
  dialog->addDetail(box);

  // The hit is copied into the lambda, so the dialog still knows it if `shown_` is filtered again
  // before the answer.
  connect(dialog, &ModalOverlay::accepted, this, [this, hit] {
    search_->deleteResult(hit.path).then(liveness_.bind([this, name = hit.name](const bool& moved) {
      // The palette is read when the answer comes, so the snack bar follows the theme in force at
      // that moment.
      const AppPalette palette = paletteFor(this);
      // Only a file that really moved is reported as moved.
      if (moved) {
        showSnackBar(this, QStringLiteral("Moved \"") + name + QStringLiteral("\" to Recycle Bin"), palette.success,
                     kSnackMs);
      } else {
        showSnackBar(this, QStringLiteral("Could not move \"") + name + QStringLiteral("\" to Recycle Bin"),
                     palette.danger, kSnackMs);
      }
    }));
  });
  dialog->open();
  return dialog;
}

ConfirmDialog* SearchScreen::confirmBatchDelete() {
  const SearchState& state = search_->state();
  // With nothing selected, or a recycle of the selection already running, no dialog opens and null
  // is returned.
  if (state.selectedPaths.empty() || state.isRecycling) return nullptr;
  // The count and size cover every selected hit, including those the filters hide, since
  // deleteSelected sends them all.
  const QString n = QString::number(state.selectedPaths.size());
  auto* dialog = new ConfirmDialog(
      this, {
                .icon = AppIcons::deleteIcon,
                .title = QStringLiteral("Recycle ") + n + QStringLiteral(" Selected Files"),
                .message = QStringLiteral("Are you sure you want to move ") + n + QStringLiteral(" files (") +
                           toReadableFileSize(state.selectedSizeBytes()) + QStringLiteral(") to the Recycle Bin?"),
                .confirmText = QStringLiteral("Recycle ") + n + QStringLiteral(" Files"),
                .confirmIcon = AppIcons::deleteIcon,
            });
  dialog->setObjectName("confirmBatchDelete");
  connect(dialog, &ModalOverlay::accepted, this, [this] {
    search_->deleteSelected().then(liveness_.bind([this](const RecycleReport& report) {
      const AppPalette palette = paletteFor(this);
      // The count is what moved; what the Recycle Bin refused is said as such.
      QString text = QStringLiteral("Moved ") + QString::number(report.moved.size()) +
                     QStringLiteral(" files to Recycle Bin");
      if (!report.notMoved.empty()) {
        text += QStringLiteral("; ") + QString::number(report.notMoved.size()) + QStringLiteral(" could not be moved");
      }
      // Any refusal turns the message red. With 5 selected and 1 refused it reads "Moved 4 files
      // to Recycle Bin; 1 could not be moved".
      showSnackBar(this, text, report.notMoved.empty() ? palette.success : palette.danger, kSnackMs);
    }));
  });
  dialog->open();
  return dialog;
}

// ---- parts, for tests ----

QLineEdit* SearchScreen::queryField() const { return bar_->queryField(); }
QLineEdit* SearchScreen::extensionField() const { return bar_->extensionField(); }
QLineEdit* SearchScreen::folderField() const { return bar_->folderField(); }
QAbstractButton* SearchScreen::filterButton() const { return bar_->filterToggle(); }
QWidget* SearchScreen::filterPanel() const { return filterPanel_; }
QComboBox* SearchScreen::sizeBox() const { return filterPanel_->sizeBox(); }
QComboBox* SearchScreen::dateBox() const { return filterPanel_->dateBox(); }
QComboBox* SearchScreen::sortBox() const { return filterPanel_->sortBox(); }
QPushButton* SearchScreen::resetFiltersButton() const { return filterPanel_->resetButton(); }
QPushButton* SearchScreen::selectAllButton() const { return statusBar_->selectAllButton(); }
QPushButton* SearchScreen::recycleSelectedButton() const { return statusBar_->recycleSelectedButton(); }
QPushButton* SearchScreen::copyPathsButton() const { return statusBar_->copyPathsButton(); }
QPushButton* SearchScreen::clearSelectionButton() const { return statusBar_->clearSelectionButton(); }
QPushButton* SearchScreen::searchRootButton() const { return noResults_->searchRootButton(); }
QPushButton* SearchScreen::clearAllFiltersButton() const { return noResults_->clearAllFiltersButton(); }

QPushButton* SearchScreen::actionButton() const {
  // While a search runs, the bar's action button is the cancel button.
  return search_->state().isSearching ? static_cast<QPushButton*>(bar_->cancelButton()) : bar_->searchButton();
}

QStringList SearchScreen::driveChips() const { return header_->chipTexts(); }
void SearchScreen::clickDriveChip(const QString& letter) { header_->clickChip(letter); }
ChoiceChip* SearchScreen::categoryChip(SearchCategory category) const { return categoryChips_->chip(category); }

// Indexed by the current page, so this list must keep the order in which the pages were added to
// `body_`.
QString SearchScreen::bodyName() const {
  static const char* names[] = {"welcome", "searching", "results", "noResults"};
  return names[body_->currentIndex()];
}

QString SearchScreen::progressDetail() const { return progress_->detail(); }

QString SearchScreen::statusText() const {
  // isVisibleTo reports the status bar's own shown or hidden state, even while the screen itself
  // is not on screen.
  if (!statusBar_->isVisibleTo(this)) return {};
  return statusBar_->text();
}

QString SearchScreen::noResultsMessage() const { return noResults_->message(); }
Card* SearchScreen::quickTileCard(QuickTile tile) const { return welcome_->tileCard(tile); }
QString SearchScreen::highlightText() const { return hits_->highlight(); }
RowListView* SearchScreen::hitList() const { return hits_->list(); }

}  // namespace volmera
