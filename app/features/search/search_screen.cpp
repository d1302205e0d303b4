#include "app/features/search/search_screen.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSizePolicy>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/core/utils/date_format.h"
#include "app/features/file_tools/user_folders.h"
#include "app/features/search/search_hit_delegate.h"
#include "app/services/native_bridge_service.h"
#include "app/widgets/buttons.h"
#include "app/widgets/card.h"
#include "app/widgets/chips.h"
#include "app/widgets/header_titles.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/screen_band.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/spinner.h"
#include "app/widgets/state_views.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

constexpr int kSnackMs = 2000;
constexpr int kLeastTileWidth = 220;
constexpr AppIcon kFilter{"tune", 0xe429};
constexpr AppIcon kTravelExplore{"travel_explore", 0xe2db};
const QString kRootOfC = QStringLiteral("C:\\");

// The hit rows' buttons, in the order they stand.
const QString kOpen = QStringLiteral("open");
const QString kShow = QStringLiteral("show");
const QString kCopy = QStringLiteral("copy");
const QString kRecycle = QStringLiteral("recycle");

struct TileContent {
  SearchScreen::QuickTile tile;
  const char* title;
  const char* caption;
  AppIcon icon;
  QColor color;
};

const TileContent kTiles[] = {
    {SearchScreen::QuickTile::largeVideos, "Large Videos & Media", "Find MP4, MKV > 100MB", AppIcons::videoFile,
     QColor(0xF85149)},
    {SearchScreen::QuickTile::archives, "Archives & Backups", "ZIP, 7Z, RAR, ISO", AppIcons::archive, QColor(0xD29922)},
    {SearchScreen::QuickTile::documents, "Documents & PDFs", "PDF, DOCX, XLSX, PPTX", AppIcons::document,
     QColor(0x2F81F7)},
    {SearchScreen::QuickTile::photos, "Photos & Graphics", "PNG, JPG, PSD, RAW", AppIcons::image, QColor(0xA371F7)},
    {SearchScreen::QuickTile::sourceCode, "Source Code", "Dart, C++, Py, JS, HTML", lookOf(SearchCategory::code).hitIcon,
     QColor(0x39C5CF)},
    {SearchScreen::QuickTile::recentDownloads, "Recent Downloads", "Search in Downloads folder", AppIcons::fileDownload,
     QColor(0x3FB950)},
};

// An icon of the icon font in a fixed colour.
QLabel* fixedGlyph(const AppIcon& icon, int pixelSize, const QColor& color) {
  auto* label = new QLabel(icon.glyph());
  label->setFont(iconFont(pixelSize));
  label->setStyleSheet(QString("color: %1; background: transparent;").arg(cssColor(color)));
  return label;
}

// A line edit with an icon before its text.
QLineEdit* field(const QString& hint, const AppIcon& icon) {
  auto* edit = new QLineEdit;
  edit->setPlaceholderText(hint);
  auto* lead = edit->addAction(QIcon(), QLineEdit::LeadingPosition);
  followTheme(edit, [lead, icon](const AppPalette& palette) { lead->setIcon(glyphIcon(icon, palette.textMuted, 18)); });
  return edit;
}

// A button at a line edit's end that shows only while the edit holds text.
QAction* clearAction(QLineEdit* edit) {
  auto* clear = edit->addAction(QIcon(), QLineEdit::TrailingPosition);
  clear->setToolTip(QStringLiteral("Clear"));
  clear->setVisible(false);
  followTheme(edit, [clear](const AppPalette& palette) {
    clear->setIcon(glyphIcon(AppIcons::close, palette.textSecondary, 16));
  });
  QObject::connect(edit, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
  return clear;
}

QComboBox* presetBox() {
  auto* box = new QComboBox;
  box->setFocusPolicy(Qt::StrongFocus);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

// One row of the list for one hit.
ListRow hitRow(const DiskSearchResult& hit, const OrderedPathSet& selected) {
  ListRow row;
  row.key = hit.path;
  row.icon = lookOf(hit.detectedCategory()).hitIcon;
  row.title = hit.name;
  row.subtitle = hit.parentDirectory();
  row.trailing = toReadableFileSize(hit.sizeBytes);
  row.trailingDetail = formatDate(hit.modifiedDateTime(), "yyyy-MM-dd HH:mm");
  if (!hit.extension.isEmpty()) row.badge = RowBadge{hit.extension.toUpper()};
  row.checkable = true;
  row.checked = selected.contains(hit.path);
  row.tooltip = hit.path;
  return row;
}

QWidget* labelled(const QString& text, QWidget* control) {
  auto* pair = new QWidget;
  auto* row = new QHBoxLayout(pair);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(6);
  row->addWidget(themedLabel(text, 13, QFont::Medium, &AppPalette::textSecondary));
  row->addWidget(control);
  return pair;
}

QFrame* band(const QString& objectName, bool bottomBorder) {
  auto* frame = new QFrame;
  frame->setObjectName(objectName);
  followThemeWithStyleSheet(frame, [objectName, bottomBorder](const AppPalette& palette) {
    return QString("QFrame#%1 { background: %2; border: none; %3 }")
        .arg(objectName, cssColor(palette.surface),
             bottomBorder ? QString("border-bottom: 1px solid %1;").arg(cssColor(palette.border)) : QString());
  });
  return frame;
}

}  // namespace

SearchScreen::SearchScreen(ProviderScope& scope, QWidget* parent)
    : QWidget(parent), scope_(scope), debounce_([this] {
        // The wait is dropped with the screen, so it never fires into a screen that is gone.
        if (queryStartsSearch(query_->text(), search_->state().hasSearched)) triggerSearch();
      }) {
  search_ = scope_.read(searchProvider);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  QFrame* top = band("searchTop", true);
  auto* topColumn = new QVBoxLayout(top);
  topColumn->setContentsMargins(24, 18, 24, 14);
  topColumn->setSpacing(12);
  topColumn->addWidget(buildHeader());
  topColumn->addWidget(buildSearchRow());
  topColumn->addWidget(buildCategoryRow());
  topColumn->addWidget(buildFilterPanel());
  column->addWidget(top);
  column->addWidget(buildStatusBar());

  body_ = new QStackedWidget;
  body_->addWidget(buildWelcome());
  body_->addWidget(buildProgress());
  auto* listPage = new QWidget;
  auto* listColumn = new QVBoxLayout(listPage);
  listColumn->setContentsMargins(20, 8, 20, 12);
  list_ = new RowListView;
  list_->setObjectName("searchHits");
  const std::vector<RowAction> actions = {
      {AppIcons::openInNew, QStringLiteral("Open File"), kOpen},
      {AppIcons::folderOpen, QStringLiteral("Show in Explorer"), kShow},
      {AppIcons::contentCopy, QStringLiteral("Copy Full Path"), kCopy},
      {AppIcons::deleteIcon, QStringLiteral("Move to Recycle Bin"), kRecycle, &AppPalette::danger},
  };
  // The hit rows' own drawing; it keeps the list's geometry, so the list's clicks still land.
  hitDelegate_ = new SearchHitDelegate(list_);
  list_->setRowDelegate(hitDelegate_);
  list_->setActions(actions);
  list_->onCheckToggled = [this](const ListRow& row, bool) { search_->toggleSelectPath(row.key); };
  list_->onActivated = [this](const ListRow& row) { openFile(row.key); };
  list_->onAction = [this](const ListRow& row, const QString& id) { hitAction(row.key, id); };
  listColumn->addWidget(list_);
  body_->addWidget(listPage);
  body_->addWidget(buildNoResults());
  column->addWidget(body_, 1);

  connect(query_, &QLineEdit::textChanged, this, [this] { queryChanged(); });
  connect(folder_, &QLineEdit::textChanged, this, [this] {
    showDriveHighlight();
    showFolderTexts(search_->state());
  });
  for (QLineEdit* edit : {query_, extension_, folder_}) {
    connect(edit, &QLineEdit::returnPressed, this, &SearchScreen::triggerSearch);
  }

  auto drives = scope_.read(drivesProvider);
  showDrives(drives->state());
  drivesWatch_ = scope_.watch(drivesProvider, liveness_.bind([this](const AsyncValue<DriveList>& value) {
    showDrives(value);
  }));
  showState(search_->state());
  watch_ = scope_.watch(searchProvider, liveness_.bind([this](const SearchState& state) { showState(state); }));
  followTheme(this, [this](const AppPalette&) {
    showFilterToggle();
    showDriveHighlight();
    showState(search_->state());
  });
}

SearchScreen::~SearchScreen() { debounce_.cancel(); }

// ---- building ----

QWidget* SearchScreen::buildHeader() {
  // The drive chips and the folder button go under the title when there is no room beside it.
  auto* header = new QWidget;
  WrapLayout* flow = WrapLayout::flow(header, 14, 10);
  QLabel* badge = themedLabel(QStringLiteral("Ultra-Fast"), 10, QFont::Bold, &AppPalette::accent);
  followTheme(badge, [badge](const AppPalette& palette) {
    setStyleIfChanged(badge, QString("color: %1; background: %2; border: 1px solid %3; border-radius: 6px; padding: 1px 6px;")
                                 .arg(cssColor(palette.accent), cssColor(palette.accentSubtle),
                                      cssColor(palette.accentBorder)));
  });
  auto* subtitle = new ElidedLabel;
  subtitle->setText(QStringLiteral("Multi-threaded high-speed file search across all local drives and directories"));
  subtitle->setColor(&AppPalette::textSecondary);
  subtitle->setFont(uiFont(13, QFont::Normal));
  flow->addWidget(new HeaderTitles(
      {.mark = accentIconTile(AppIcons::search),
       .markSpacing = 14,
       .title = titleLine(themedLabel(QStringLiteral("Instant Disk Search"), 20, QFont::Bold, &AppPalette::textPrimary),
                          badge, 10),
       .subtitle = subtitle}));
  auto* drives = new QWidget;
  driveRow_ = new QHBoxLayout(drives);
  driveRow_->setContentsMargins(0, 0, 0, 0);
  driveRow_->setSpacing(6);
  flow->addWidget(drives);
  auto* browse = new SecondaryButton(QStringLiteral("Browse Folder..."), AppIcons::folderOpen);
  browse->setObjectName("browseFolder");
  connect(browse, &QPushButton::clicked, this, &SearchScreen::pickFolder);
  flow->addWidget(browse);
  return header;
}

QWidget* SearchScreen::buildSearchRow() {
  auto* bar = new QWidget;
  auto* row = new QHBoxLayout(bar);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(8);
  query_ = field(QStringLiteral("Search filename, keywords, or patterns (e.g. invoice 2026, *.pdf, video)..."),
                 AppIcons::search);
  query_->setObjectName("queryField");
  connect(clearAction(query_), &QAction::triggered, this, [this] {
    query_->clear();
    triggerSearch();
  });
  row->addWidget(query_, 5);
  extension_ = new QLineEdit;
  extension_->setObjectName("extensionField");
  extension_->setPlaceholderText(QStringLiteral("Ext (.zip, pdf)"));
  connect(clearAction(extension_), &QAction::triggered, this, [this] {
    extension_->clear();
    triggerSearch();
  });
  row->addWidget(extension_, 1);
  folder_ = new QLineEdit(kRootOfC);
  folder_->setObjectName("folderField");
  folder_->setPlaceholderText(QStringLiteral("Folder path (e.g. C:\\)"));
  auto* choose = folder_->addAction(QIcon(), QLineEdit::TrailingPosition);
  choose->setToolTip(QStringLiteral("Choose Folder"));
  followTheme(folder_, [choose](const AppPalette& palette) {
    choose->setIcon(glyphIcon(AppIcons::folderOpen, palette.accent, 18));
  });
  connect(choose, &QAction::triggered, this, &SearchScreen::pickFolder);
  row->addWidget(folder_, 2);
  filterToggle_ = new IconButton(kFilter, &AppPalette::textSecondary, QStringLiteral("Toggle Filters"), 20);
  filterToggle_->setObjectName("filterToggle");
  filterToggle_->setCheckable(true);
  connect(filterToggle_, &QAbstractButton::toggled, this, [this](bool shown) {
    filterPanel_->setVisible(shown);
    showFilterToggle();
  });
  row->addWidget(filterToggle_);
  searchButton_ = new PrimaryButton(QStringLiteral("Search"), AppIcons::search);
  searchButton_->setObjectName("searchButton");
  connect(searchButton_, &QPushButton::clicked, this, &SearchScreen::triggerSearch);
  row->addWidget(searchButton_);
  cancelButton_ = new PrimaryButton(QStringLiteral("Cancel"), AppIcons::stop, &AppPalette::danger);
  cancelButton_->setObjectName("cancelButton");
  connect(cancelButton_, &QPushButton::clicked, this, [this] { search_->cancelSearch(); });
  row->addWidget(cancelButton_);
  return bar;
}

QWidget* SearchScreen::buildCategoryRow() {
  // The chips wrap onto further rows in a narrow window.
  auto* strip = new QWidget;
  WrapLayout* row = WrapLayout::flow(strip, 8, 8);
  for (SearchCategory category : kSearchCategories) {
    auto* chip = new ChoiceChip(label(category));
    chip->setObjectName(QStringLiteral("category_") + label(category));
    connect(chip, &QPushButton::clicked, this, [this, category] { search_->setCategory(category); });
    row->addWidget(chip);
    categoryChips_.push_back(chip);
  }
  return strip;
}

QWidget* SearchScreen::buildFilterPanel() {
  filterPanel_ = new QFrame;
  filterPanel_->setObjectName("filterPanel");
  followThemeWithStyleSheet(filterPanel_, [](const AppPalette& palette) {
    return QString("QFrame#filterPanel { background: %1; border: 1px solid %2; border-radius: 10px; }")
        .arg(cssColor(palette.surfaceAlt), cssColor(palette.border));
  });
  auto* row = new QHBoxLayout(filterPanel_);
  row->setContentsMargins(14, 8, 14, 8);
  row->setSpacing(18);
  sizeBox_ = presetBox();
  for (SearchSizePreset preset : kSearchSizePresets) sizeBox_->addItem(label(preset));
  connect(sizeBox_, &QComboBox::activated, this,
          [this](int index) { search_->setSizePreset(kSearchSizePresets.at(static_cast<size_t>(index))); });
  row->addWidget(labelled(QStringLiteral("Size: "), sizeBox_));
  dateBox_ = presetBox();
  for (SearchDatePreset preset : kSearchDatePresets) dateBox_->addItem(label(preset));
  connect(dateBox_, &QComboBox::activated, this,
          [this](int index) { search_->setDatePreset(kSearchDatePresets.at(static_cast<size_t>(index))); });
  row->addWidget(labelled(QStringLiteral("Modified: "), dateBox_));
  sortBox_ = presetBox();
  for (SearchSort sort : kSearchSorts) sortBox_->addItem(label(sort));
  connect(sortBox_, &QComboBox::activated, this,
          [this](int index) { search_->setSortBy(kSearchSorts.at(static_cast<size_t>(index))); });
  row->addWidget(labelled(QStringLiteral("Sort: "), sortBox_));
  row->addStretch();
  resetFilters_ = new SecondaryButton(QStringLiteral("Reset Filters"), AppIcons::refresh);
  resetFilters_->setObjectName("resetFilters");
  connect(resetFilters_, &QPushButton::clicked, this, [this] {
    search_->setCategory(SearchCategory::all);
    search_->setSizePreset(SearchSizePreset::any);
    search_->setDatePreset(SearchDatePreset::any);
    search_->setSortBy(SearchSort::nameAsc);
  });
  row->addWidget(resetFilters_);
  filterPanel_->hide();
  return filterPanel_;
}

QWidget* SearchScreen::buildStatusBar() {
  statusBar_ = band("searchStatus", true);
  auto* row = new QHBoxLayout(statusBar_);
  row->setContentsMargins(24, 8, 24, 8);
  row->setSpacing(10);

  selectionPart_ = new QWidget;
  auto* selectionRow = new QHBoxLayout(selectionPart_);
  selectionRow->setContentsMargins(0, 0, 0, 0);
  selectionRow->setSpacing(8);
  selectionText_ = themedLabel({}, 13, QFont::DemiBold, &AppPalette::accent);
  selectionRow->addWidget(selectionText_);
  auto* recycleSelectedButton = new PrimaryButton(QStringLiteral("Recycle Selected"), AppIcons::deleteIcon, &AppPalette::danger);
  recycleSelected_ = recycleSelectedButton;
  recycleSelectedButton->setPadding(6, 12);
  connect(recycleSelected_, &QPushButton::clicked, this, [this] { confirmBatchDelete(); });
  selectionRow->addWidget(recycleSelected_);
  auto* copyPathsButton = new SecondaryButton(QStringLiteral("Copy Paths"), AppIcons::contentCopy);
  copyPaths_ = copyPathsButton;
  copyPathsButton->setPadding(6, 12);
  connect(copyPaths_, &QPushButton::clicked, this, [this] {
    const OrderedPathSet& selected = search_->state().selectedPaths;
    QStringList paths;
    for (const QString& path : selected.inOrder()) paths << path;
    copyToClipboard(paths.join('\n'), QString::number(selected.size()) + QStringLiteral(" paths"));
  });
  selectionRow->addWidget(copyPaths_);
  auto* clearSelectionButton = new SecondaryButton(QStringLiteral("Clear Selection"));
  clearSelection_ = clearSelectionButton;
  clearSelectionButton->setPadding(6, 12);
  connect(clearSelection_, &QPushButton::clicked, this, [this] { search_->clearSelection(); });
  selectionRow->addWidget(clearSelection_);
  row->addWidget(selectionPart_);

  foundPart_ = new QWidget;
  auto* foundRow = new QHBoxLayout(foundPart_);
  foundRow->setContentsMargins(0, 0, 0, 0);
  foundRow->setSpacing(6);
  foundRow->addWidget(new IconGlyph(AppIcons::checkCircle, 16, &AppPalette::success));
  foundText_ = themedLabel({}, 13, QFont::Medium, &AppPalette::textSecondary);
  foundRow->addWidget(foundText_);
  row->addWidget(foundPart_);
  row->addStretch();

  auto* selectAllButton = new SecondaryButton(QStringLiteral("Select All"));
  selectAll_ = selectAllButton;
  selectAll_->setObjectName("selectAll");
  selectAllButton->setPadding(6, 12);
  connect(selectAll_, &QPushButton::clicked, this, [this] {
    const SearchState& state = search_->state();
    if (state.selectedPaths.size() == shown_.size()) {
      search_->clearSelection();
    } else {
      search_->selectAll();
    }
  });
  row->addWidget(selectAll_);
  return statusBar_;
}

QWidget* SearchScreen::buildWelcome() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(40, 28, 40, 28);
  column->setSpacing(10);
  column->addStretch(1);
  column->addWidget(new IconGlyph(kTravelExplore, 56, &AppPalette::accent), 0, Qt::AlignHCenter);
  QLabel* title = themedLabel(QStringLiteral("Instant Multi-Threaded Disk Search"), 20, QFont::Bold,
                              &AppPalette::textPrimary);
  title->setAlignment(Qt::AlignCenter);
  column->addWidget(title);
  QLabel* text = themedLabel(QStringLiteral("Type a filename or keyword above, or click one of the quick smart discovery "
                                            "cards below to find files instantly."),
                             13, QFont::Normal, &AppPalette::textSecondary);
  text->setWordWrap(true);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(14);
  // Three tiles to a row, fewer in a narrow window.
  auto* tileGrid = new QWidget;
  WrapLayout* grid = WrapLayout::cells(kLeastTileWidth, 3, tileGrid);
  grid->setSpacing(12);
  for (size_t i = 0; i < std::size(kTiles); ++i) {
    const TileContent& content = kTiles[i];
    auto* tile = new Card(QStringLiteral("quickTile"));
    auto* tileRow = new QHBoxLayout(tile);
    tileRow->setContentsMargins(14, 12, 14, 12);
    tileRow->setSpacing(12);
    auto* square = new QFrame;
    square->setFixedSize(40, 40);
    square->setStyleSheet(QString("background: %1; border-radius: 10px;").arg(cssColor(withOpacity(content.color, 0.15))));
    auto* squareRow = new QHBoxLayout(square);
    squareRow->setContentsMargins(0, 0, 0, 0);
    squareRow->addWidget(fixedGlyph(content.icon, 22, content.color), 0, Qt::AlignCenter);
    tileRow->addWidget(square);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(themedLabel(QString::fromUtf8(content.title), 14, QFont::DemiBold, &AppPalette::textPrimary));
    auto* caption = new ElidedLabel;
    caption->setText(QString::fromUtf8(content.caption));
    caption->setColor(&AppPalette::textMuted);
    caption->setFont(uiFont(12, QFont::Normal));
    texts->addWidget(caption);
    tileRow->addLayout(texts, 1);
    tile->setOnClick([this, which = content.tile] { runQuickTile(which); });
    tile->setToolTip(QString::fromUtf8(content.title));
    grid->addWidget(tile);
    tiles_.push_back(tile);
  }
  column->addWidget(tileGrid);
  column->addStretch(2);
  auto* centred = new QWidget;
  auto* centredRow = new QHBoxLayout(centred);
  centredRow->setContentsMargins(0, 0, 0, 0);
  centredRow->addStretch(1);
  page->setMaximumWidth(960);
  centredRow->addWidget(page, 10);
  centredRow->addStretch(1);
  auto* scroll = new QScrollArea;
  scroll->setWidget(centred);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  return scroll;
}

QWidget* SearchScreen::buildProgress() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(8);
  column->addStretch();
  auto* loading = new LoadingState(QStringLiteral("Searching files at warp speed..."));
  loading->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(loading);
  progressDetail_ = themedLabel({}, 12, QFont::Normal, &AppPalette::textMuted);
  progressDetail_->setAlignment(Qt::AlignCenter);
  progressDetail_->setWordWrap(true);
  column->addWidget(progressDetail_);
  column->addSpacing(8);
  auto* cancel = new SecondaryButton(QStringLiteral("Cancel Search"), AppIcons::stop, &AppPalette::danger);
  cancel->setObjectName("cancelSearch");
  connect(cancel, &QPushButton::clicked, this, [this] { search_->cancelSearch(); });
  column->addWidget(cancel, 0, Qt::AlignHCenter);
  column->addStretch();
  return page;
}

QWidget* SearchScreen::buildNoResults() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setSpacing(8);
  column->addStretch();
  noResults_ = new EmptyState({.icon = AppIcons::search, .title = QStringLiteral("No matching files found")});
  noResults_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  column->addWidget(noResults_);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(10);
  buttons->addStretch();
  searchRoot_ = new SecondaryButton(QStringLiteral("Search Root C:\\"), AppIcons::storage);
  searchRoot_->setObjectName("searchRoot");
  connect(searchRoot_, &QPushButton::clicked, this, [this] { setSearchScope(kRootOfC); });
  buttons->addWidget(searchRoot_);
  clearAllFilters_ = new PrimaryButton(QStringLiteral("Clear All Filters"), AppIcons::refresh);
  clearAllFilters_->setObjectName("clearAllFilters");
  connect(clearAllFilters_, &QPushButton::clicked, this, [this] {
    extension_->clear();
    search_->setCategory(SearchCategory::all);
    search_->setSizePreset(SearchSizePreset::any);
    search_->setDatePreset(SearchDatePreset::any);
    triggerSearch();
  });
  buttons->addWidget(clearAllFilters_);
  buttons->addStretch();
  column->addLayout(buttons);
  column->addStretch();
  return page;
}

// ---- showing the state ----

void SearchScreen::showState(const SearchState& state) {
  shown_ = state.filteredResults();

  searchButton_->setVisible(!state.isSearching);
  cancelButton_->setVisible(state.isSearching);
  for (size_t i = 0; i < categoryChips_.size(); ++i) {
    const bool chosen = kSearchCategories[i] == state.selectedCategory;
    categoryChips_[i]->setChecked(chosen);
    const QColor iconColor = chosen ? QColor(Qt::white) : paletteFor(this).textSecondary;
    categoryChips_[i]->setIcon(glyphIcon(lookOf(kSearchCategories[i]).chipIcon, iconColor, 16));
  }
  sizeBox_->setCurrentIndex(static_cast<int>(state.sizePreset));
  dateBox_->setCurrentIndex(static_cast<int>(state.datePreset));
  sortBox_->setCurrentIndex(static_cast<int>(state.sortBy));

  statusBar_->setVisible(!shown_.empty() || state.hasSearched);
  const bool anySelected = !state.selectedPaths.empty();
  selectionPart_->setVisible(anySelected);
  foundPart_->setVisible(!anySelected);
  if (anySelected) {
    selectionText_->setText(QString::number(state.selectedPaths.size()) + QStringLiteral(" items selected (") +
                            toReadableFileSize(state.selectedSizeBytes()) + QStringLiteral(")"));
  } else {
    int64_t total = 0;
    for (const DiskSearchResult& hit : shown_) total += hit.sizeBytes;
    foundText_->setText(QStringLiteral("Found ") + QString::number(shown_.size()) + QStringLiteral(" matches (") +
                        toReadableFileSize(total) + QStringLiteral(") in ") + QString::number(state.searchDurationMs) +
                        QStringLiteral("ms"));
  }
  selectAll_->setVisible(!shown_.empty());
  // Only the counts are compared: hidden selected hits count too.
  selectAll_->setText(state.selectedPaths.size() == shown_.size() ? QStringLiteral("Deselect All")
                                                                  : QStringLiteral("Select All"));

  showFolderTexts(state);

  std::vector<ListRow> rows;
  rows.reserve(shown_.size());
  for (const DiskSearchResult& hit : shown_) rows.push_back(hitRow(hit, state.selectedPaths));
  list_->setRows(std::move(rows));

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

void SearchScreen::showDrives(const AsyncValue<DriveList>& value) {
  QStringList letters;
  if (const DriveList* drives = value.valueOrNull()) {
    for (const DriveInfo& drive : *drives) letters << drive.driveLetter;
  }
  QStringList shownLetters;
  for (const auto& [letter, chip] : driveChips_) shownLetters << letter;
  if (letters != shownLetters) {
    for (const auto& [letter, chip] : driveChips_) {
      chip->hide();
      chip->deleteLater();
    }
    driveChips_.clear();
    for (const QString& letter : letters) {
      auto* chip = new ChoiceChip(letter + QStringLiteral(":"));
      connect(chip, &QPushButton::clicked, this, [this, letter] { setSearchScope(letter + QStringLiteral(":\\")); });
      driveRow_->addWidget(chip);
      driveChips_.emplace_back(letter, chip);
    }
  }
  showDriveHighlight();
}

void SearchScreen::showDriveHighlight() {
  const QString folder = folder_->text().toUpper();
  const AppPalette palette = paletteFor(this);
  for (const auto& [letter, chip] : driveChips_) {
    const bool on = folder.startsWith(letter.toUpper() + QStringLiteral(":\\"));
    chip->setChecked(on);
    chip->setIcon(glyphIcon(AppIcons::storage, on ? QColor(Qt::white) : palette.textSecondary, 14));
  }
}

// The texts that name the folder field's folder follow the field as it is typed in.
void SearchScreen::showFolderTexts(const SearchState& state) {
  progressDetail_->setText(QStringLiteral("Traversing directories on ") + folder_->text());
  noResults_->setMessage(state.query.isEmpty()
                             ? QStringLiteral("No files match the specified filters in ") + folder_->text()
                             : QStringLiteral("No files matching \"") + state.query + QStringLiteral("\" were found in ") +
                                   folder_->text());
}

void SearchScreen::showFilterToggle() {
  const AppPalette palette = paletteFor(this);
  const bool shown = filterToggle_->isChecked();
  setStyleIfChanged(filterToggle_, shown ? QString("QToolButton { background: %1; border: 1px solid %2; border-radius: 8px; }")
                                               .arg(cssColor(palette.accentSubtle), cssColor(palette.accent))
                                         : QString());
  filterToggle_->setIcon(glyphIcon(kFilter, shown ? palette.accent : palette.textSecondary, 20));
}

// ---- the handlers ----

void SearchScreen::queryChanged() {
  hitDelegate_->setHighlight(query_->text());
  list_->viewport()->update();
  debounce_.restart();
}

void SearchScreen::triggerSearch() {
  debounce_.cancel();
  search_->performSearch(query_->text().trimmed(), extension_->text().trimmed(), folder_->text().trimmed());
}

void SearchScreen::setSearchScope(const QString& folder) {
  folder_->setText(folder);
  search_->setRootPath(folder);
  triggerSearch();
}

void SearchScreen::applyQuickPreset(SearchCategory category, SearchSizePreset preset) {
  query_->setText(QString());
  extension_->setText(QString());
  search_->performSearch(QString(), QString(), folder_->text().trimmed(), category, preset);
}

void SearchScreen::runQuickTile(QuickTile tile) {
  switch (tile) {
    case QuickTile::largeVideos: applyQuickPreset(SearchCategory::videos, SearchSizePreset::large); break;
    case QuickTile::archives: applyQuickPreset(SearchCategory::archives); break;
    case QuickTile::documents: applyQuickPreset(SearchCategory::documents); break;
    case QuickTile::photos: applyQuickPreset(SearchCategory::images); break;
    case QuickTile::sourceCode: applyQuickPreset(SearchCategory::code); break;
    case QuickTile::recentDownloads: setSearchScope(presentedPath(downloadsFolder())); break;
  }
}

void SearchScreen::pickFolder() {
  search_->pickCustomFolder().then(liveness_.bind([this](const std::optional<QString>& folder) {
    if (!folder) return;
    folder_->setText(*folder);
    triggerSearch();
  }));
}

void SearchScreen::copyToClipboard(const QString& text, const QString& label) {
  QGuiApplication::clipboard()->setText(text);
  showSnackBar(this, label + QStringLiteral(" copied to clipboard"), QColor(0x2D333B), kSnackMs);
}

void SearchScreen::openFile(const QString& path) {
  NativeBridgeService::instance().openFile(path.toStdString());  // failures are logged by the service
}

void SearchScreen::showInExplorer(const QString& path) {
  NativeBridgeService::instance().openInExplorer(path.toStdString());
}

void SearchScreen::hitAction(const QString& path, const QString& actionId) {
  if (actionId == kOpen) {
    openFile(path);
  } else if (actionId == kShow) {
    showInExplorer(path);
  } else if (actionId == kCopy) {
    copyToClipboard(path, QStringLiteral("File path"));
  } else if (actionId == kRecycle) {
    for (const DiskSearchResult& hit : shown_) {
      if (hit.path == path) {
        confirmDelete(hit);
        return;
      }
    }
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

  connect(dialog, &ModalOverlay::accepted, this, [this, hit] {
    search_->deleteResult(hit.path).then(liveness_.bind([this, name = hit.name](const bool& moved) {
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
  if (state.selectedPaths.empty()) return nullptr;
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
      showSnackBar(this, text, report.notMoved.empty() ? palette.success : palette.danger, kSnackMs);
    }));
  });
  dialog->open();
  return dialog;
}

// ---- parts, for tests ----

QPushButton* SearchScreen::actionButton() const {
  return search_->state().isSearching ? static_cast<QPushButton*>(cancelButton_) : searchButton_;
}

QStringList SearchScreen::driveChips() const {
  QStringList labels;
  for (const auto& [letter, chip] : driveChips_) labels << chip->text() + (chip->isChecked() ? "*" : "");
  return labels;
}

void SearchScreen::clickDriveChip(const QString& letter) {
  for (const auto& [shown, chip] : driveChips_) {
    if (shown == letter) chip->click();
  }
}

ChoiceChip* SearchScreen::categoryChip(SearchCategory category) const {
  return categoryChips_.at(static_cast<size_t>(category));
}

QString SearchScreen::bodyName() const {
  static const char* names[] = {"welcome", "searching", "results", "noResults"};
  return names[body_->currentIndex()];
}

QString SearchScreen::progressDetail() const { return progressDetail_->text(); }

QString SearchScreen::statusText() const {
  if (!statusBar_->isVisibleTo(this)) return {};
  return selectionPart_->isVisibleTo(this) ? selectionText_->text() : foundText_->text();
}

QString SearchScreen::noResultsMessage() const { return noResults_->message(); }

Card* SearchScreen::quickTileCard(QuickTile tile) const { return tiles_.at(static_cast<size_t>(tile)); }

QString SearchScreen::highlightText() const { return hitDelegate_->highlight(); }

}  // namespace volmera
