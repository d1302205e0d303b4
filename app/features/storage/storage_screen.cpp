/*
 * A Qt screen that shows a disk scan: a top bar with drive chips, file, folder and size chips and
 * a scan/cancel button, over a stack of idle, error and scan views. The scan view has a progress
 * banner, breadcrumbs, a treemap, an inspector for the selected item and a largest-items sidebar.
 * Watches on the scan, drive list and selected drive feed `refresh`, which redraws the top bar and
 * then the content from the scan state and `view_` (folder path, selection, search, category).
 * `shownFolder` caches one walk of the current folder, keyed by a counter of scan states and the
 * path. Large filtered folders are filtered for the sidebar in slices, and each slice checks a
 * generation counter.
 */
#include "app/features/file_tools/show_in_file_manager.h"
#include "app/features/storage/storage_screen.h"

#include <algorithm>
#include <limits>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QResizeEvent>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/storage/largest_items_sidebar.h"
#include "app/features/storage/storage_rules.h"
#include "app/widgets/chips.h"
#include "app/widgets/focus_keeper.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/spinner.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/features/storage/treemap_canvas.h"

namespace volmera {
namespace {

// How long, in milliseconds, the snack bar reporting a deletion's outcome stays up.
constexpr int kDeleteMessageMs = 4000;
// A folder of more items is filtered for the list a slice at a time, each slice of this many:
// a millisecond or two of the UI thread for each.
constexpr int64_t kFilteredAtOnceUpTo = 20'000;
constexpr size_t kFilteredPerSlice = 20'000;
// How long, in milliseconds, the "Copied path" snack bar stays up.
constexpr int kCopiedMessageMs = 2000;

// The radar icon of the idle view, on a circle tinted from the middle outwards.
class RadialTintIcon : public QWidget {
 public:
  // The fixed 120 x 120 size makes the gradient radius of width()/2, 60 px, reach exactly the edge
  // of the circle drawn in rect().
  explicit RadialTintIcon(QWidget* parent = nullptr) : QWidget(parent) { setFixedSize(120, 120); }

 protected:
  // The circle is filled first: accent at 35% opacity in the centre, fading to 5% at the rim. The
  // radar glyph is then drawn over it in the accent colour, using the icon font at size 56.
  void paintEvent(QPaintEvent*) override {
    const QColor accent = paletteFor(this).accent;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRadialGradient tint(rect().center(), width() / 2.0);
    tint.setColorAt(0, withOpacity(accent, 0.35));
    tint.setColorAt(1, withOpacity(accent, 0.05));
    painter.setPen(Qt::NoPen);
    painter.setBrush(tint);
    painter.drawEllipse(rect());
    painter.setFont(iconFont(56));
    painter.setPen(accent);
    painter.drawText(rect(), Qt::AlignCenter, AppIcons::radar.glyph());
  }
};

// Called from the click handlers of the very buttons it removes (the breadcrumbs), so the
// widgets leave the layout and the screen at once but are deleted only once the handler returns.
void clearLayout(QLayout* layout) {
  // takeAt(0) is repeated until it returns null, which empties the layout. Stretch and spacer
  // items carry no widget, so for them only the item is freed.
  while (QLayoutItem* item = layout->takeAt(0)) {
    if (QWidget* widget = item->widget()) {
      // Hiding removes the widget from the screen at once; deleteLater postpones freeing it until
      // the event loop runs, after the clicked button's handler has returned.
      widget->hide();
      widget->deleteLater();
    }
    // This frees only the layout's wrapper item; the widget itself is freed by the deleteLater
    // above.
    delete item;
  }
}

}  // namespace

// Initial values come from the providers before any watch is set up. The drive list takes the
// current value, or else the last loaded list, so chips can still show while the drive list is
// reloading or failed.
StorageScreen::StorageScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  scan_ = scope_.read(scanProvider);
  auto drives = scope_.read(drivesProvider);
  if (drives->state().hasValue()) {
    drives_ = drives->state().value();
  } else if (drives->lastLoaded()) {
    drives_ = *drives->lastLoaded();
  }
  selectedDrive_ = scope_.read(selectedDriveProvider)->state();

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* topBar = new QFrame;
  topBar->setObjectName("storageTopBar");
  followThemeWithStyleSheet(topBar, [](const AppPalette& palette) {
    return QString("QFrame#storageTopBar { background: %1; border-bottom: 1px solid %2; }")
        .arg(cssColor(palette.surface), cssColor(palette.border));
  });
  auto* topColumn = new QVBoxLayout(topBar);
  topColumn->setContentsMargins(20, 12, 20, 12);
  topColumn->setSpacing(8);
  // Both rows are kept as members because placeStats moves stats_ between them as the width
  // changes.
  topRow_ = new QHBoxLayout;
  topRow_->setSpacing(12);
  topColumn->addLayout(topRow_);
  secondTopRow_ = new QHBoxLayout;
  topColumn->addLayout(secondTopRow_);
  // buildTopBar adds a stretch to secondTopRow_, so that row must exist before it is called.
  buildTopBar(topRow_);
  column->addWidget(topBar);

  // The page order matters: 0 idle, 1 error, 2 scan. refreshContent and contentName rely on these
  // indices.
  content_ = new QStackedWidget;
  content_->addWidget(buildIdleView());
  content_->addWidget(buildErrorView());
  content_->addWidget(buildScanView());
  column->addWidget(content_, 1);

  // Each scan state bumps scanStates_, which makes shownFolder walk the folder again instead of
  // reusing its cached walk.
  scanWatch_ = scope_.watch(scanProvider, liveness_.bind([this](const ScanState&) {
    ++scanStates_;
    refresh();
  }));
  drivesWatch_ = scope_.watch(drivesProvider, liveness_.bind([this](const AsyncValue<DriveList>& value) {
    // A drive list that is loading or failed keeps the last list shown.
    if (!value.hasValue()) return;
    drives_ = value.value();
    // The drive list and the selected drive only affect the top bar; refreshTopBar redraws it,
    // rebuilding the chips only if the letters changed.
    refreshTopBar();
  }));
  selectedWatch_ = scope_.watch(selectedDriveProvider, liveness_.bind([this](const std::optional<DriveInfo>& drive) {
    selectedDrive_ = drive;
    refreshTopBar();
  }));
  // Narrow windows rearrange the screen (see placeSidebar and placeStats) rather than widen it;
  // its least width is that of the rearranged screen, whatever the arrangement shown now.
  setMinimumWidth(kMinimumWidth);
  // Up a level, as in a file manager; the search field keeps Backspace for its text.
  setFocusPolicy(Qt::ClickFocus);
  // Backspace and Alt+Left both run upOneLevel. WidgetWithChildrenShortcut makes them fire only
  // while focus is on this screen or a widget inside it.
  for (const QKeySequence& keys : {QKeySequence(Qt::Key_Backspace), QKeySequence(Qt::ALT | Qt::Key_Left)}) {
    auto* up = new QShortcut(keys, this);
    up->setContext(Qt::WidgetWithChildrenShortcut);
    connect(up, &QShortcut::activated, this, &StorageScreen::upOneLevel);
  }
  // The drive chips, the action button and the breadcrumbs take their colours as refresh shows
  // them, so the screen follows a new theme by refreshing, the breadcrumbs rebuilt.
  followTheme(this, [this](const AppPalette&) {
    // refreshHeader only relabels the summary while the crumbs read the same. Clearing
    // headerShown_ makes it rebuild them with the new palette's colours.
    headerShown_.clear();
    refresh();
  });
}

StorageScreen::~StorageScreen() = default;

// Builds the first row from left to right: the accent mark, the title, the chip row, a stretch,
// the stat chips and the action button.
void StorageScreen::buildTopBar(QHBoxLayout* row) {
  auto* mark = new QFrame;
  mark->setFixedSize(36, 36);
  followThemeWithStyleSheet(mark, [](const AppPalette& palette) {
    return QString("background: %1; border-radius: 8px;").arg(cssColor(withOpacity(palette.accent, 0.12)));
  });
  auto* markLayout = new QHBoxLayout(mark);
  markLayout->setContentsMargins(0, 0, 0, 0);
  markLayout->addWidget(new IconGlyph(AppIcons::radar, 20, &AppPalette::accent), 0, Qt::AlignCenter);
  row->addWidget(mark);
  auto* title = new ElidedLabel;
  title->setText("Storage Analyzer");
  title->setFont(uiFont(16, QFont::Bold));
  title->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);  // cut only when the window is narrow
  row->addWidget(title);
  // The drive chips are put after the title in tab order, whenever refreshTopBar rebuilds them.
  chipAnchor_ = title;
  row->addSpacing(12);
  // Left empty here; refreshTopBar fills it from drives_.
  chipRow_ = new QHBoxLayout;
  chipRow_->setSpacing(6);
  row->addLayout(chipRow_);
  row->addStretch(1);

  stats_ = new QWidget;
  auto* statsRow = new QHBoxLayout(stats_);
  statsRow->setContentsMargins(0, 0, 0, 0);
  statsRow->setSpacing(8);
  // The order file, folder, storage matches refreshTopBar, which writes statChips_[0], [1] and [2]
  // as files, folders and bytes.
  for (const AppIcon& icon : {AppIcons::file, AppIcons::folder, AppIcons::storage}) {
    auto* chip = new StatChip(icon);
    statChips_.push_back(chip);
    statsRow->addWidget(chip);
  }
  row->addWidget(stats_);
  // placeStats inserts stats_ at index 0 of this row, before the stretch, so on the second line
  // the chips sit on the left at their natural width.
  secondTopRow_->addStretch(1);

  action_ = new QPushButton;
  action_->setObjectName("scanAction");
  action_->setCursor(Qt::PointingHandCursor);
  action_->setFocusPolicy(Qt::TabFocus);
  // The same button cancels or starts a scan. It cancels only when the scan shown for the selected
  // drive is running, matching the "Cancel" label refreshTopBar gives it in that case.
  connect(action_, &QPushButton::clicked, this, [this] {
    if (showsScan() && scan_->state().phase == ScanPhase::scanning) {
      cancel();
    } else {
      scanFromTopBar();
    }
  });
  row->addWidget(action_);
}

QWidget* StorageScreen::buildIdleView() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  column->addWidget(new RadialTintIcon, 0, Qt::AlignHCenter);
  column->addSpacing(20);
  auto* heading = themedLabel("Ready to Analyze Storage", 22, QFont::Bold, &AppPalette::textPrimary);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  auto* text = themedLabel(
      "Discover visual space consumption across your drive, drill into folders,\nand free up disk space directly from "
      "the map.",
      14, QFont::Normal, &AppPalette::textSecondary);
  text->setAlignment(Qt::AlignCenter);
  column->addWidget(text);
  column->addSpacing(24);
  auto* scanNow = new QPushButton("Scan Drive Now");
  scanNow->setObjectName("scanDriveNow");
  scanNow->setIcon(glyphIcon(AppIcons::playArrow, Qt::white, 20));
  scanNow->setIconSize(QSize(20, 20));
  scanNow->setCursor(Qt::PointingHandCursor);
  scanNow->setFocusPolicy(Qt::TabFocus);
  scanNow->setFont(uiFont(15, QFont::DemiBold));
  // The filled style is reapplied on every theme change, so the button takes the new accent.
  followTheme(scanNow, [scanNow](const AppPalette& palette) { styleFilledButton(scanNow, palette.accent, 14, 28); });
  // Unlike the top bar's button, this starts a scan without clearing the folder path or the
  // selection. It does nothing while no drive is selected.
  connect(scanNow, &QPushButton::clicked, this, &StorageScreen::scanFromIdleView);
  column->addWidget(scanNow, 0, Qt::AlignHCenter);
  column->addStretch(1);
  return page;
}

QWidget* StorageScreen::buildErrorView() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->addStretch(1);
  column->addWidget(new IconGlyph(AppIcons::errorOutline, 56, &AppPalette::danger), 0, Qt::AlignHCenter);
  auto* heading = themedLabel("Scan Failed", 20, QFont::DemiBold, &AppPalette::textPrimary);
  heading->setAlignment(Qt::AlignCenter);
  column->addWidget(heading);
  // Left empty here; refreshContent fills it with the scan's error message before showing this
  // page.
  errorMessage_ = themedLabel(QString(), 13, QFont::Normal, &AppPalette::textSecondary);
  errorMessage_->setAlignment(Qt::AlignCenter);
  errorMessage_->setWordWrap(true);
  column->addWidget(errorMessage_);
  column->addStretch(1);
  return page;
}

QWidget* StorageScreen::buildScanView() {
  auto* page = new QWidget;
  auto* column = new QVBoxLayout(page);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  banner_ = new QFrame;
  banner_->setObjectName("scanBanner");
  followThemeWithStyleSheet(banner_, [](const AppPalette& palette) {
    // The theme's primary container colour at alpha 60.
    QColor primaryContainer = palette.isDark ? QColor(0x1F6FEB) : QColor(0xDDF4FF);
    primaryContainer.setAlpha(60);
    return QString("QFrame#scanBanner { background: %1; }").arg(cssColor(primaryContainer));
  });
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(20, 10, 20, 10);
  bannerRow->addWidget(new Spinner(16, &AppPalette::accent));
  bannerText_ = themedLabel(QString(), 13, QFont::Medium, &AppPalette::textPrimary);
  bannerRow->addWidget(bannerText_);
  bannerRow->addStretch(1);
  bannerBytes_ = themedLabel(QString(), 13, QFont::Bold, &AppPalette::accent);
  bannerRow->addWidget(bannerBytes_);
  column->addWidget(banner_);

  // Page 0 is the "analyzing" spinner for a running scan that has found nothing yet; page 1 is the
  // results. refreshContent and contentName rely on this order.
  scanBody_ = new QStackedWidget;
  auto* analyzing = new QWidget;
  auto* analyzingColumn = new QVBoxLayout(analyzing);
  analyzingColumn->addStretch(1);
  analyzingColumn->addWidget(new Spinner(40, &AppPalette::accent), 0, Qt::AlignHCenter);
  auto* analyzingText = themedLabel(QString::fromUtf8("Analyzing file system structure\u2026"), 14, QFont::Normal,
                                  &AppPalette::textSecondary);
  analyzingText->setAlignment(Qt::AlignCenter);
  analyzingColumn->addWidget(analyzingText);
  analyzingColumn->addStretch(1);
  scanBody_->addWidget(analyzing);

  auto* results = new QWidget;
  // A plain QBoxLayout so that placeSidebar can switch its direction. Item 0 is the map pane and
  // item 1 is the sidebar, the indices its setStretch calls use.
  auto* resultsRow = new QBoxLayout(QBoxLayout::LeftToRight, results);
  resultsRow->setContentsMargins(0, 0, 0, 0);
  resultsRow->setSpacing(0);
  auto* mapPane = new QWidget;
  auto* mapColumn = new QVBoxLayout(mapPane);
  mapColumn->setContentsMargins(20, 16, 20, 16);
  mapColumn->setSpacing(12);
  // The crumbs are rebuilt inside this host, and it serves as the anchor that puts them in tab
  // order.
  headerHost_ = new QWidget;
  header_ = new QHBoxLayout(headerHost_);
  header_->setContentsMargins(0, 0, 0, 0);
  header_->setSpacing(6);
  mapColumn->addWidget(headerHost_);

  auto* mapFrame = new QFrame;
  mapFrame->setObjectName("mapArea");
  followThemeWithStyleSheet(mapFrame, [](const AppPalette& palette) {
    return QString("QFrame#mapArea { background: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(cssColor(palette.background), cssColor(palette.divider));
  });
  auto* mapFrameLayout = new QVBoxLayout(mapFrame);
  mapFrameLayout->setContentsMargins(4, 4, 4, 4);
  // Page 0 is the "Folder is empty" label and page 1 is the treemap. refreshContent picks a page
  // by the item count, and showsEmptyFolder reads the index.
  mapArea_ = new QStackedWidget;
  auto* empty = themedLabel("Folder is empty", 14, QFont::Normal, &AppPalette::textSecondary);
  empty->setAlignment(Qt::AlignCenter);
  mapArea_->addWidget(empty);
  // The treemap and the sidebar get the same set of actions from itemActions.
  treemap_ = new TreemapCanvas(itemActions());
  mapArea_->addWidget(treemap_);
  mapFrameLayout->addWidget(mapArea_);
  mapColumn->addWidget(mapFrame, 1);

  // The inspector acts on the item selected when a button is pressed.
  auto withSelection = [this](auto action) {
    return [this, action] {
      if (view_.selectedNode) action(FileNode(*view_.selectedNode));
    };
  };
  // onDeselect passes nullopt to select, which clears the selection whatever was selected.
  inspector_ = new SelectedNodeInspector({
      .onExplore = withSelection([this](const FileNode& n) { open(n); }),
      .onDelete = withSelection([this](const FileNode& n) { confirmDelete(n); }),
      .onOpenInExplorer = withSelection([this](const FileNode& n) { openInExplorer(n.path); }),
      .onCopyPath = withSelection([this](const FileNode& n) { copyPath(n.path); }),
      .onDeselect = [this] { select(std::nullopt); },
  });
  // The inspector's room is kept while nothing is selected: were the map to shrink when a click
  // selects, the second click of a double click would land on the inspector's buttons.
  inspectorSlot_ = new QStackedWidget;
  // The dashed placeholder is page 0; refreshContent shows it whenever nothing is selected.
  auto* noSelection = new QFrame;
  noSelection->setObjectName("noSelection");
  followThemeWithStyleSheet(noSelection, [](const AppPalette& palette) {
    return QString("QFrame#noSelection { background: transparent; border: 1px dashed %1; border-radius: 10px; }")
        .arg(cssColor(palette.divider));
  });
  auto* noSelectionRow = new QHBoxLayout(noSelection);
  auto* hint = themedLabel("Select an item to see its details", 12, QFont::Normal, &AppPalette::textMuted);
  hint->setAlignment(Qt::AlignCenter);
  noSelectionRow->addWidget(hint);
  inspectorSlot_->addWidget(noSelection);
  inspectorSlot_->addWidget(inspector_);
  // A fixed vertical policy keeps the slot at one height whether it shows the placeholder or the
  // inspector.
  inspectorSlot_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  mapColumn->addWidget(inspectorSlot_);
  resultsRow->addWidget(mapPane, 1);

  sidebarPane_ = new QFrame;
  sidebarPane_->setObjectName("sidebarPane");
  auto* sidebarLayout = new QVBoxLayout(sidebarPane_);
  sidebarLayout->setContentsMargins(0, 0, 0, 0);
  sidebar_ = new LargestItemsSidebar({
      .items = itemActions(),
      .onSearchChanged = [this](const QString& t) { searchChanged(t); },
      .onCategoryChanged = [this](const QString& k) { categoryChanged(k); },
  });
  sidebarLayout->addWidget(sidebar_);
  resultsRow->addWidget(sidebarPane_);
  // Kept so that placeSidebar can change the direction and stretches, and itemPanels can read
  // which way the results are laid out.
  results_ = resultsRow;
  // The border colour is written by placeSidebar, so a theme change reruns it.
  followTheme(sidebarPane_, [this](const AppPalette&) { placeSidebar(); });
  scanBody_->addWidget(results);
  column->addWidget(scanBody_, 1);
  return page;
}

// Passes scan_->folderItems as the folder query, along with the scan's root path, which is used
// when the current folder has no items of its own.
FolderItems StorageScreen::currentFolder(size_t limit, const ChildFilter& keep) const {
  return currentFolderItems(view_.pathStack, scan_->rootPath(), limit, keep,
                            [this](const std::optional<QString>& folder, size_t most, const ChildFilter& filter) {
                              return scan_->folderItems(folder, most, filter);
                            });
}

// The callbacks shared by the treemap and the sidebar: a tap toggles the selection, and an open
// enters a folder.
ItemActions StorageScreen::itemActions() {
  return {
      .onNodeTap = [this](const FileNode& n) { select(n); },
      .onNodeOpen = [this](const FileNode& n) { open(n); },
      .onNodeDelete = [this](const FileNode& n) { confirmDelete(n); },
      .onOpenInExplorer = [this](const QString& p) { openInExplorer(p); },
      .onCopyPath = [this](const QString& p) { copyPath(p); },
  };
}

// Every item of the current folder, with no limit and the default filter argument.
std::vector<FileNode> StorageScreen::currentItems() const {
  return currentFolder(std::numeric_limits<size_t>::max()).largest;
}

// ---- fitting the window ----

void StorageScreen::resizeEvent(QResizeEvent* event) {
  // The base handler runs first, so width() below is the new width when the sidebar and the stats
  // are placed.
  QWidget::resizeEvent(event);
  placeSidebar();
  placeStats();
}

void StorageScreen::placeSidebar() {
  // Below kSidebarBesideMinWidth the list moves under the map instead of beside it.
  const bool beside = width() >= kSidebarBesideMinWidth;
  const AppPalette palette = paletteFor(this);
  results_->setDirection(beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom);
  // Under the map, the list takes a third, and never less than its first rows: the map pane
  // has its header and inspector to hold, and the map shrinks first in a low window.
  results_->setStretch(0, beside ? 1 : 2);
  results_->setStretch(1, beside ? 0 : 1);
  if (beside) {
    // Beside the map the pane has a set width and no least height.
    sidebarPane_->setFixedWidth(kSidebarWidth);
    sidebarPane_->setMinimumHeight(0);
  } else {
    // These two calls undo the fixed width set for the beside arrangement, so the pane can span
    // the full width under the map.
    sidebarPane_->setMinimumWidth(0);
    sidebarPane_->setMaximumWidth(QWIDGETSIZE_MAX);
    // The pane's least height is enough for kSidebarRowsUnderTheMap rows.
    sidebarPane_->setMinimumHeight(sidebar_->heightForRows(kSidebarRowsUnderTheMap));
  }
  // The border is on the side facing the map: left when the list is beside it, top when it is
  // below. setStyleIfChanged is called on every resize, as its name says.
  setStyleIfChanged(sidebarPane_, QString("QFrame#sidebarPane { background: %1; border: none; border-%2: 1px solid %3; }")
                                      .arg(cssColor(palette.surface), beside ? "left" : "top", cssColor(palette.border)));
}

void StorageScreen::placeStats() {
  // The stat chips stay beside the title while everything fits on one line, else they take
  // a second line below it.
  const bool inline_ = topRow_->indexOf(stats_) >= 0;
  // Estimates the width of one line holding the stats. Example: a row hint of 700, spacing 12 and
  // stats 240 while on the second line gives 952, which fits when the screen is at least 992 wide,
  // allowing 40 px of slack.
  const int oneLine = topRow_->sizeHint().width() + (inline_ ? 0 : topRow_->spacing() + stats_->sizeHint().width());
  const bool fits = oneLine + 40 <= width();
  // When the chips are already where they belong, nothing is moved, so most resizes leave the
  // layout alone.
  if (fits == inline_) return;
  if (fits) {
    secondTopRow_->removeWidget(stats_);
    // Inserted just before action_, so the row reads stretch, stats, button.
    topRow_->insertWidget(topRow_->indexOf(action_), stats_);
  } else {
    topRow_->removeWidget(stats_);
    secondTopRow_->insertWidget(0, stats_);
  }
}

// ---- handlers ----

void StorageScreen::select(const std::optional<FileNode>& node) {
  // Choosing the item already selected, compared by path, clears the selection; nullopt always
  // clears it. Example: clicking "Bob" twice selects it and then deselects it.
  const bool same = view_.selectedNode.has_value() == node.has_value() &&
                    (!node || view_.selectedNode->path == node->path);
  view_.selectedNode = same ? std::nullopt : node;
  refresh();
}

void StorageScreen::open(const FileNode& node) {
  // Files cannot be entered; only a folder pushes its path.
  if (!node.isDirectory) return;
  // Position i in pathStack is the folder of the crumb with index i.
  view_.pathStack.append(node.path);
  view_.selectedNode.reset();
  refresh();
}

void StorageScreen::breadcrumb(int index) {
  // Index -1 is the drive root crumb. Any other index keeps entries 0 to index. Example: [A, B, C]
  // with index 0 becomes [A].
  if (index < 0) {
    view_.pathStack.clear();
  } else {
    view_.pathStack = view_.pathStack.mid(0, index + 1);
  }
  view_.selectedNode.reset();
  refresh();
}

void StorageScreen::upOneLevel() {
  // size-2 is the parent's index. [A, B] becomes index 0, giving [A], and [A] becomes -1, the
  // root. At the root nothing happens.
  if (!view_.pathStack.isEmpty()) breadcrumb(static_cast<int>(view_.pathStack.size()) - 2);
}

void StorageScreen::searchChanged(const QString& text) {
  // Only the text is stored; refreshContent builds the sidebar's filter from it and the category.
  view_.searchQuery = text;
  refresh();
}

void StorageScreen::categoryChanged(const QString& key) {
  view_.categoryFilter = key;
  refresh();
}

void StorageScreen::openInExplorer(const QString& path) {
  // The item panels are passed to showInFileManager as the areas its message should stay clear of,
  // as with copyPath's snack bar.
  showInFileManager(this, path, itemPanels());
}

QList<const QWidget*> StorageScreen::itemPanels() const {
  // The list counts where it lies under the map; beside it, it is out of the message's way.
  if (results_->direction() == QBoxLayout::TopToBottom) return {sidebarPane_, inspectorSlot_};
  return {inspectorSlot_};
}

void StorageScreen::copyPath(const QString& path) {
  // The path goes to the system clipboard as plain text.
  QGuiApplication::clipboard()->setText(path);
  // Over the map, clear of the item's details and the list the copy was made from.
  showSnackBar(this, "Copied path: " + path, QColor(0x2D333B), kCopiedMessageMs, itemPanels());
}

void StorageScreen::chooseDrive(const DriveInfo& drive) {
  // Paths of the old drive mean nothing on the new one, so the selection and the path are cleared.
  // The watch on selectedDriveProvider is what updates selectedDrive_.
  view_.selectedNode.reset();
  view_.pathStack.clear();
  scope_.read(selectedDriveProvider)->setState(withCurrentFigures(drive, drives_));
  refresh();
}

void StorageScreen::scanFromTopBar() {
  // The view is reset to the drive root before the scan starts. With no drive selected, only the
  // reset happens.
  view_.selectedNode.reset();
  view_.pathStack.clear();
  refresh();
  if (selectedDrive_) scan_->startScan(selectedDrive_->driveLetter);
}

void StorageScreen::scanFromIdleView() {
  if (selectedDrive_) scan_->startScan(selectedDrive_->driveLetter);
}

void StorageScreen::cancel() { scan_->cancelScan(); }

// The dialog shows the item's icon, name, size and path, plus a Recycle Bin note. It is opened
// here and also returned to the caller.
ConfirmDialog* StorageScreen::confirmDelete(const FileNode& node) {
  auto* dialog = new ConfirmDialog(this, {
      .icon = AppIcons::deleteForever,
      .title = "Move to Recycle Bin?",
      .message = QString("Are you sure you want to delete this %1?")
                     .arg(node.isDirectory ? "folder and its contents" : "file"),
      .confirmText = "Move to Recycle Bin",
      .confirmIcon = AppIcons::deleteIcon,
  });
  dialog->setObjectName("confirmDelete");

  auto* box = new QFrame;
  box->setObjectName("itemBox");
  followThemeWithStyleSheet(box, [](const AppPalette& palette) {
    return QString("QFrame#itemBox { background: %1; border: 1px solid %2; border-radius: 10px; }")
        .arg(cssColor(palette.surfaceAlt), cssColor(palette.border));
  });
  auto* boxColumn = new QVBoxLayout(box);
  boxColumn->setContentsMargins(12, 10, 12, 10);
  auto* itemRow = new QHBoxLayout;
  // The file glyph is only a starting value; showNodeIcon sets the icon that fits the node.
  auto* icon = new IconGlyph(AppIcons::file, 22, &AppPalette::success);
  showNodeIcon(icon, node);
  itemRow->addWidget(icon);
  auto* name = themedLabel(node.name, 14, QFont::DemiBold, &AppPalette::textPrimary);
  name->setWordWrap(true);
  itemRow->addWidget(name, 1);
  itemRow->addWidget(themedLabel(toReadableFileSize(node.sizeBytes), 13, QFont::Medium, &AppPalette::textSecondary));
  boxColumn->addLayout(itemRow);
  auto* path = themedLabel(node.path, 11, QFont::Normal, &AppPalette::textSecondary);
  path->setFont(pathFont(11));
  path->setWordWrap(true);
  boxColumn->addWidget(path);
  dialog->addDetail(box);

  auto* info = new QWidget;
  auto* infoRow = new QHBoxLayout(info);
  infoRow->setContentsMargins(0, 0, 0, 0);
  infoRow->addWidget(new IconGlyph(AppIcons::infoOutline, 16, &AppPalette::textSecondary), 0, Qt::AlignTop);
  auto* infoText = themedLabel("This item will be sent to the Windows Recycle Bin and can be restored if needed.", 12,
                             QFont::Normal, &AppPalette::textSecondary);
  infoText->setWordWrap(true);
  infoRow->addWidget(infoText, 1);
  dialog->addDetail(info);

  // The node is captured by value, so it is still available when the deletion finishes after the
  // dialog has gone.
  connect(dialog, &ModalOverlay::accepted, this, [this, node] {
    // The dialog is closed first; the outcome is shown only while the screen still exists.
    scan_->deleteItem(node).then(liveness_.bind([this, node](const bool& moved) { finishDelete(node, moved); }));
  });
  dialog->open();
  return dialog;
}

void StorageScreen::finishDelete(const FileNode& node, bool moved) {
  const AppPalette palette = paletteFor(this);
  // The selection as the tree now holds it: a folder above the item lost its size, the item
  // itself is gone.
  if (view_.selectedNode) view_.selectedNode = scan_->itemAt(view_.selectedNode->path);
  refresh();
  // The name and size in the message are those of the node as it was captured, before it was
  // deleted.
  const QString text = moved ? "Moved \"" + node.name + "\" (" + toReadableFileSize(node.sizeBytes) + ") to Recycle Bin"
                             : "Failed to delete \"" + node.name + "\"";
  showSnackBar(this, text, moved ? palette.success : palette.danger, kDeleteMessageMs);
}

// ---- showing the state ----

void StorageScreen::refresh() {
  // The top bar goes first. refreshContent does not depend on it, but both read the same scan
  // state.
  refreshTopBar();
  refreshContent();
}

void StorageScreen::refreshTopBar() {
  const AppPalette palette = paletteFor(this);
  const ScanState& scan = scan_->state();

  // Chips are rebuilt only when the list of labels, such as ["C:", "D:"], differs from the texts
  // of the chips shown now.
  QStringList letters;
  for (const DriveInfo& drive : drives_) letters.append(drive.driveLetter + ":");
  if (letters != driveChipLabels()) {
    // The old chips are hidden at once and deleted later, because this may run from a chip's own
    // click.
    clearLayout(chipRow_);
    driveChips_.clear();
    for (const DriveInfo& drive : drives_) {
      auto* chip = new ChoiceChip(drive.driveLetter + ":");
      // Chips are rebuilt only when the letters change, so the chosen drive is looked up anew.
      connect(chip, &QPushButton::clicked, this, [this, drive] { chooseDrive(drive); });
      chipRow_->addWidget(chip);
      driveChips_.push_back(chip);
    }
    // The new chips follow the title in tab order.
    followInTabOrder(chipAnchor_, {driveChips_.begin(), driveChips_.end()});
  }
  for (size_t i = 0; i < driveChips_.size(); ++i) {
    // driveChips_ and drives_ have the same length and order here, because the chips are rebuilt
    // whenever the letters differ.
    driveChips_[i]->setChecked(selectedDrive_ && *selectedDrive_ == drives_[i]);
  }

  const bool shown = showsScan();
  // A cancelled scan counts as finished, so its partial totals are shown as stats and the button
  // offers "Re-scan".
  const bool finished = shown && (scan.phase == ScanPhase::completed || scan.phase == ScanPhase::cancelled);
  stats_->setVisible(finished && scan.totalFiles > 0);
  // The texts are updated even while the chips are hidden, so they are correct when they next
  // appear.
  statChips_[0]->setText(formatCount(scan.totalFiles) + " files");
  statChips_[1]->setText(formatCount(scan.totalFolders) + " folders");
  statChips_[2]->setText(toReadableFileSize(scan.totalBytes));

  if (shown && scan.phase == ScanPhase::scanning) {
    action_->setText("Cancel");
    action_->setIcon(glyphIcon(AppIcons::stop, palette.danger, 18));
    styleOutlinedButton(action_, palette.danger, palette.danger);
    action_->setEnabled(true);
  } else {
    action_->setText(finished ? "Re-scan" : "Scan Now");
    action_->setIcon(glyphIcon(finished ? AppIcons::refresh : AppIcons::playArrow, Qt::white, 18));
    styleFilledButton(action_, palette.accent);
    // Without a selected drive there is nothing to scan, so the button is disabled.
    action_->setEnabled(selectedDrive_.has_value());
  }
  // The stats may have appeared or changed width, so their placement is checked again.
  placeStats();
}

bool StorageScreen::showsScan() const {
  const ScanState& scan = scan_->state();
  // An idle scan never shows. Otherwise the scan shows when no drive is selected, when the scan
  // names no drive, or when the letters match ignoring case; for example, scan "c" with drive "C"
  // shows.
  if (scan.phase == ScanPhase::idle) return false;
  return !selectedDrive_ || !scan.driveLetter ||
         scan.driveLetter->compare(selectedDrive_->driveLetter, Qt::CaseInsensitive) == 0;
}

void StorageScreen::refreshContent() {
  const ScanState& scan = scan_->state();
  // The chip chosen names the drive shown: another drive than the last scan's is ready to scan.
  switch (showsScan() ? scan.phase : ScanPhase::idle) {
    case ScanPhase::idle:
      content_->setCurrentIndex(0);
      return;
    case ScanPhase::error:
      // "Unknown error" appears when the scan gives no message.
      errorMessage_->setText(scan.errorMessage.value_or("Unknown error"));
      content_->setCurrentIndex(1);
      return;
    default:
      content_->setCurrentIndex(2);
  }
  // The banner shows only while scanning, though its text is written in every phase.
  banner_->setVisible(scan.phase == ScanPhase::scanning);
  bannerText_->setText(QString::fromUtf8("Scanning disk structure\u2026 ") + formatCount(scan.totalFiles) + " files, " +
                       formatCount(scan.totalFolders) + " folders found");
  // The byte count stays hidden until the scan has counted something.
  bannerBytes_->setVisible(scan.totalBytes > 0);
  bannerBytes_->setText(toReadableFileSize(scan.totalBytes));
  // Only a scan still running may have found nothing yet; a finished one shows its (empty) map.
  if (scan.children.empty() && scan.phase == ScanPhase::scanning) {
    scanBody_->setCurrentIndex(0);
    return;
  }
  scanBody_->setCurrentIndex(1);

  // The views pull only what they show: a folder may hold hundreds of thousands of items.
  const bool atRootWithLargest = view_.pathStack.isEmpty() && !scan.largestFiles.empty();
  const ChildFilter sidebarKeeps = sidebarFilter(view_.searchQuery, view_.categoryFilter);
  // A sidebar that filters nothing lists the folder's largest as the map does: one walk over
  // the folder, which may hold hundreds of thousands of items, serves both.
  const bool sidebarSharesTheWalk = !atRootWithLargest && !sidebarKeeps;
  const FolderItems& shown = shownFolder();
  refreshHeader(shown.count, shown.totalBytes);
  mapArea_->setCurrentIndex(shown.count == 0 ? 0 : 1);
  treemap_->setLiveFrames(scan.phase == ScanPhase::scanning);
  // The treemap gets the walk cut to the first kTreemapItemLimit (50) items, except when the
  // sidebar shares the walk, when it gets the walk as it is.
  treemap_->setNodes(sidebarSharesTheWalk || shown.largest.size() <= kTreemapItemLimit
                         ? shown.largest
                         : std::vector<FileNode>(shown.largest.begin(), shown.largest.begin() + kTreemapItemLimit));
  treemap_->setSelectedNode(view_.selectedNode);
  // Page 0 of the slot is the "Select an item" placeholder.
  inspectorSlot_->setCurrentWidget(view_.selectedNode ? static_cast<QWidget*>(inspector_) : inspectorSlot_->widget(0));
  if (view_.selectedNode) inspector_->setNode(*view_.selectedNode, scan.totalBytes);
  // Raising the counter and dropping the query makes any sliced query still scheduled stop at its
  // next step.
  ++sidebarQueries_;
  sidebarQuery_.reset();
  // Slicing is used only inside a folder of more than kFilteredAtOnceUpTo items with an active
  // filter. Example: 150,000 items with the search "log" takes 8 slices of 20,000 (the last
  // holding 10,000), one per scheduled step.
  if (!atRootWithLargest && !sidebarSharesTheWalk && !view_.pathStack.isEmpty() && shown.count > kFilteredAtOnceUpTo) {
    startSidebarQuery(sidebarKeeps);
    return;
  }
  // Otherwise the list comes from the root's largest list, the shared walk, or a filtered query of
  // at most kSidebarRowLimit items run now.
  showSidebarItems(atRootWithLargest      ? scan.largestFiles
                   : sidebarSharesTheWalk ? shown.largest
                                          : currentFolder(kSidebarRowLimit, sidebarKeeps).largest);
}

const FolderItems& StorageScreen::shownFolder() {
  // The walk is reused until the scan state or the path changes, so a search, category or
  // selection change does not walk the folder again. Its limit is max(50, 100), enough for both
  // views.
  if (!walked_ || walked_->scanState != scanStates_ || walked_->pathStack != view_.pathStack) {
    walked_ = WalkedFolder{view_.pathStack, scanStates_, currentFolder(std::max(kTreemapItemLimit, kSidebarRowLimit))};
  }
  return walked_->items;
}

void StorageScreen::showSidebarItems(std::vector<FileNode> items) {
  // The list is kept so that a sliced query started later can go on showing it, with the new
  // filter, until it finishes.
  sidebarItems_ = std::move(items);
  sidebar_->setItems(sidebarItems_, view_.selectedNode, view_.searchQuery, view_.categoryFilter);
}

void StorageScreen::startSidebarQuery(const ChildFilter& keep) {
  // The query covers the last folder of the path and keeps at most kSidebarRowLimit items.
  sidebarQuery_ = std::make_unique<SlicedFolderQuery>(view_.pathStack.last().toStdString(), kSidebarRowLimit, keep);
  // Until the folder's items are all seen, the list shows those it had that pass the new filter.
  sidebar_->setItems(sidebarItems_, view_.selectedNode, view_.searchQuery, view_.categoryFilter);
  // The first slice runs now, with the current generation number.
  continueSidebarQuery(sidebarQueries_);
}

void StorageScreen::continueSidebarQuery(uint64_t query) {
  if (query != sidebarQueries_ || !sidebarQuery_) return;  // a newer list took its place
  // No value means the folder is not yet fully seen. The next slice is posted to the scheduler
  // instead of looping, so the UI thread can handle events between slices.
  std::optional<FolderItems> items = scan_->continueQuery(*sidebarQuery_, kFilteredPerSlice);
  if (!items) {
    scheduler().post(liveness_.bind([this, query] { continueSidebarQuery(query); }));
    return;
  }
  // The finished query is dropped before its items are shown.
  sidebarQuery_.reset();
  showSidebarItems(std::move(items->largest));
}

void StorageScreen::refreshHeader(int64_t itemCount, int64_t totalBytes) {
  const AppPalette palette = paletteFor(this);
  // "C" is used when the scan names no drive.
  const QString letter = scan_->state().driveLetter.value_or("C");
  // For example, "1234 items  •  2.1 GB".
  const QString summary =
      QString::number(itemCount) + QString::fromUtf8(" items  \u2022  ") + toReadableFileSize(totalBytes);
  // The drive letter followed by the path: what the crumbs read, compared with headerShown_ to
  // decide whether to rebuild them.
  const QStringList shown = QStringList{letter} + view_.pathStack;
  // The counts change at every refresh of a scan: only their label follows. The crumbs are
  // rebuilt only when they read differently (each styled anew cost the refresh milliseconds).
  if (shown == headerShown_ && headerSummary_) {
    headerSummary_->setText(summary);
    return;
  }
  headerShown_ = shown;
  clearLayout(header_);
  // Adds one flat crumb. A click on it passes its index to breadcrumb, with -1 for the drive root.
  auto crumb = [&](const QString& text, std::optional<AppIcon> icon, const QColor& color, bool bold, int index) {
    auto* button = new QPushButton(text);
    button->setObjectName("crumb");
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    if (icon) {
      button->setIcon(glyphIcon(*icon, color, 18));
      button->setIconSize(QSize(18, 18));
    }
    button->setFont(uiFont(14, bold ? QFont::Bold : QFont::Medium));
    button->setStyleSheet(QString("QPushButton { color: %1; border: none; background: transparent; padding: 2px 4px; "
                                  "border-radius: 6px; } QPushButton:hover { background: %2; }")
                              .arg(cssColor(color), cssColor(palette.hover)));
    markFocusOf(button, color, 6);
    connect(button, &QPushButton::clicked, this, [this, index] { breadcrumb(index); });
    header_->addWidget(button);
  };
  // At the root there is a single bold "Disk Map (C:)" crumb; inside a folder there is a "C:\"
  // crumb with a back arrow that returns to the root.
  if (view_.pathStack.isEmpty()) {
    crumb("Disk Map (" + letter + ":)", AppIcons::pieChart, palette.textPrimary, true, -1);
  } else {
    crumb(letter + ":\\", AppIcons::arrowBack, palette.textSecondary, false, -1);
  }
  for (int i = 0; i < view_.pathStack.size(); ++i) {
    header_->addWidget(new IconGlyph(AppIcons::chevronRight, 16, &AppPalette::textMuted));
    const bool last = i == view_.pathStack.size() - 1;
    // Example: [C:\Users, C:\Users\Bob] reads "C:\", chevron, "Users", chevron, "Bob". Only the
    // last crumb, "Bob", is bold and in the accent colour.
    crumb(folderBaseName(view_.pathStack[i]), std::nullopt, last ? palette.accent : palette.textSecondary, last, i);
  }
  // Only the buttons are collected for tab order; the chevrons are left out.
  std::vector<QWidget*> crumbs;
  for (int i = 0; i < header_->count(); ++i) {
    if (auto* button = qobject_cast<QPushButton*>(header_->itemAt(i)->widget())) crumbs.push_back(button);
  }
  followInTabOrder(headerHost_, crumbs);
  // The stretch pushes the summary to the right. headerSummary_ is kept so that later refreshes
  // only change its text.
  header_->addStretch(1);
  headerSummary_ = themedLabel(summary, 12, QFont::Medium, &AppPalette::textSecondary);
  header_->addWidget(headerSummary_);
}

// ---- for tests ----

QStringList StorageScreen::driveChipLabels() const {
  QStringList labels;
  // The chip texts, in order, such as "C:".
  for (const ChoiceChip* chip : driveChips_) labels.append(chip->text());
  return labels;
}

QStringList StorageScreen::statChipTexts() const {
  QStringList texts;
  // The texts are returned only while the stats are visible relative to the screen; otherwise the
  // list is empty.
  if (stats_->isVisibleTo(const_cast<StorageScreen*>(this))) {
    for (const StatChip* chip : statChips_) texts.append(chip->text());
  }
  return texts;
}

QStringList StorageScreen::headerTexts() const {
  QStringList texts;
  for (int i = 0; i < header_->count(); ++i) {
    QWidget* widget = header_->itemAt(i)->widget();
    if (auto* button = qobject_cast<QPushButton*>(widget)) texts.append(button->text());
    else if (auto* label = qobject_cast<QLabel*>(widget); label && !qobject_cast<IconGlyph*>(label)) texts.append(label->text());
  }
  return texts;
}

QString StorageScreen::bannerText() const {
  // An empty string while the banner is hidden.
  return banner_->isVisibleTo(const_cast<StorageScreen*>(this)) ? bannerText_->text() : QString();
}

QString StorageScreen::contentName() const {
  switch (content_->currentIndex()) {
    case 0: return "idle";
    case 1: return "error";
    // On the scan page the name depends on scanBody_: page 0 is "analyzing", any other is
    // "results".
    default: return scanBody_->currentIndex() == 0 ? "analyzing" : "results";
  }
}

QString StorageScreen::errorText() const { return errorMessage_->text(); }

// Page 0 of mapArea_ is the "Folder is empty" label.
bool StorageScreen::showsEmptyFolder() const { return mapArea_->currentIndex() == 0; }

}  // namespace volmera
