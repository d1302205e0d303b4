/*
 * Builds the large-files finder screen. The header band holds the title, status line, scan button,
 * drive chips, size and sort boxes and category chips, followed by a banner linking to the junk
 * cleaner, a selection bar, and a stacked body that switches among the scanning, error, no-match,
 * not-scanned and list pages. Each control only sends a request to the files controller; the
 * screen redraws from the controller's state through showState whenever the files watch fires, a
 * drive list arrives or the theme changes. showState filters the files once and passes the result
 * to both showHeader and showBody, so the header and the list agree. Deletes open a confirmation
 * first; its accepted signal starts the recycle, and the recycle's completion shows a snack bar.
 */
#include "app/features/file_tools/show_in_file_manager.h"
#include "app/features/large_files/large_files_screen.h"

#include <algorithm>

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/large_files/large_file_tile.h"
#include "app/features/large_files/large_files_texts.h"
#include "app/widgets/buttons.h"
#include "app/widgets/chips.h"
#include "app/widgets/focus_keeper.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/screen_band.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/state_views.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// A height in pixels compared with the screen's own height in resizeEvent: at 699 the banner text
// is hidden and at 700 it is shown again.
constexpr int kBannerTextLeastHeight = 700;  // the screen's, below which the banner folds
constexpr int kSnackMs = 4000;
// Keys carried by the row actions built in the constructor; onAction compares against these same
// constants to send a click to open or to recycle.
const QString kOpenAction = QStringLiteral("open");
const QString kRecycleAction = QStringLiteral("recycle");

// The tinted box of a confirmation's note: an icon (or none) and a wrapped text.
QWidget* noteBox(const std::optional<AppIcon>& icon, PaletteColor color, const QString& text) {
  // The style sheet is keyed by object name, so the box's child labels and icon keep their own
  // styles.
  auto* box = new QFrame;
  box->setObjectName("noteBox");
  followThemeWithStyleSheet(box, [color](const AppPalette& palette) {
    // PaletteColor is a pointer to an AppPalette member, read again for each theme so the tint
    // follows theme changes; the box gets a 12% tint and the border 40%.
    const QColor tint = palette.*color;
    return QString("QFrame#noteBox { background: %1; border: 1px solid %2; border-radius: 8px; }")
        .arg(cssColor(withOpacity(tint, 0.12)), cssColor(withOpacity(tint, 0.4)));
  });
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(10, 8, 10, 8);
  row->setSpacing(8);
  // confirmSingleDelete passes no icon, so those boxes hold text only; the label's stretch of 1
  // takes the remaining width.
  if (icon) row->addWidget(new IconGlyph(*icon, 18, color), 0, Qt::AlignTop);
  QLabel* label = themedLabel(text, 13, QFont::Medium, color);
  label->setWordWrap(true);
  row->addWidget(label, 1);
  return box;
}

// Maps a safety level to the palette member used to tint its note; the return after the switch
// covers a value outside the listed cases.
PaletteColor noteColor(FileSafetyLevel level) {
  switch (level) {
    case FileSafetyLevel::systemApp: return &AppPalette::danger;
    case FileSafetyLevel::personalMedia: return &AppPalette::warning;
    case FileSafetyLevel::installer: return &AppPalette::accent;
    case FileSafetyLevel::safeToClear: return &AppPalette::success;
    case FileSafetyLevel::archive: return &AppPalette::info;
  }
  return &AppPalette::info;
}

// A kit button as wide as its text: the spinner's layout inside must not make it stretch.
template <typename Button>
Button* fixedWidth(Button* button) {
  button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  return button;
}

// A button's text is read for "&" shortcuts; the chips' labels mean their "&".
QString buttonText(const QString& label) {
  // For example, "Caches & Temp" becomes "Caches && Temp", which a button shows as "Caches & Temp"
  // with no underlined shortcut.
  QString text = label;
  return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

// TabFocus lets a mouse click open the box without taking keyboard focus; AdjustToContents sizes
// the box to its longest item.
QComboBox* choiceBox() {
  auto* box = new QComboBox;
  box->setFocusPolicy(Qt::TabFocus);
  box->setCursor(Qt::PointingHandCursor);
  box->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  return box;
}

}  // namespace

LargeFilesScreen::LargeFilesScreen(ProviderScope& scope, AppRouter& router, QWidget* parent)
    : QWidget(parent), scope_(scope), router_(router), facts_(std::make_unique<LargeFileFactsCache>()) {
  // The controller is read once and kept; if the drive list is already loaded it is used now,
  // otherwise drivesWatch_ fills drives_ later.
  files_ = scope_.read(largeFilesProvider);
  auto drives = scope_.read(drivesProvider);
  if (drives->state().hasValue()) {
    drives_ = drives->state().value();
    drivesLoaded_ = true;
  }

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  // ---- header band ----
  auto* band = new QFrame;
  band->setObjectName("largeFilesBand");
  followThemeWithStyleSheet(band, [](const AppPalette& palette) {
    return QString("QFrame#largeFilesBand { background: %1; border-bottom: 1px solid %2; }")
        .arg(cssColor(palette.surface), cssColor(palette.border));
  });
  auto* bandColumn = new QVBoxLayout(band);
  bandColumn->setContentsMargins(24, 16, 24, 12);
  bandColumn->setSpacing(12);

  auto* titleRow = new QHBoxLayout;
  titleRow->setSpacing(14);
  titleRow->addWidget(accentIconTile(AppIcons::findInPage));
  auto* titles = new QVBoxLayout;
  titles->setSpacing(2);
  auto* title = new ElidedLabel;
  title->setText(QStringLiteral("Large Files Finder"));
  title->setFont(uiFont(20, QFont::Bold));
  titles->addWidget(title);
  status_ = themedLabel({}, 13, QFont::Normal, &AppPalette::textSecondary);
  titles->addWidget(status_);
  titleRow->addLayout(titles, 1);
  scan_ = fixedWidth(new PrimaryButton(QStringLiteral("Scan Drive"), AppIcons::refresh));
  // Called with no drive letter, leaving the choice to the controller; firstFrame, by contrast,
  // passes one explicitly.
  connect(scan_, &QPushButton::clicked, this, [this] { files_->scanDrive(); });
  titleRow->addWidget(scan_);
  bandColumn->addLayout(titleRow);

  auto* choiceRow = new QHBoxLayout;
  choiceRow->setSpacing(8);
  driveRow_ = new QHBoxLayout;
  driveRow_->setSpacing(8);
  choiceRow->addLayout(driveRow_);
  choiceRow->addStretch();
  choiceRow->addWidget(themedLabel(QStringLiteral("Minimum size"), 12, QFont::Medium, &AppPalette::textMuted));
  sizes_ = choiceBox();
  // Items are added in the order of kLargeFileSizeFilters, so box index i stands for
  // kLargeFileSizeFilters[i]; showHeader also sets the index from the enum's value, which relies
  // on that value matching the same position.
  for (LargeFileSizeFilter filter : kLargeFileSizeFilters) sizes_->addItem(label(filter));
  // activated is emitted only for a user's choice, not when showHeader sets the index; the index
  // is still checked against -1 before it is used.
  connect(sizes_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) files_->setSizeFilter(kLargeFileSizeFilters[static_cast<size_t>(index)]);
  });
  choiceRow->addWidget(sizes_);
  choiceRow->addSpacing(8);
  choiceRow->addWidget(themedLabel(QStringLiteral("Sort by"), 12, QFont::Medium, &AppPalette::textMuted));
  sorts_ = choiceBox();
  for (LargeFileSort sort : kLargeFileSorts) sorts_->addItem(label(sort));
  connect(sorts_, &QComboBox::activated, this, [this](int index) {
    if (index >= 0) files_->setSort(kLargeFileSorts[static_cast<size_t>(index)]);
  });
  choiceRow->addWidget(sorts_);
  bandColumn->addLayout(choiceRow);

  // The chips wrap onto a second row in a narrow window.
  auto* chipStrip = new QWidget;
  WrapLayout* chipRow = WrapLayout::flow(chipStrip, 8, 8);
  // Chips are created in kCategoryChipOrder, so categoryChips_[i] belongs to
  // kCategoryChipOrder[i]; showHeader and clickCategoryChip index them on that basis.
  for (LargeFileCategory category : kCategoryChipOrder) {
    auto* chip = new ChoiceChip(buttonText(label(category)));
    if (category == LargeFileCategory::safeToClear) {
      // Disposable data is marked in the success colour, not the accent.
      followThemeWithStyleSheet(chip, [](const AppPalette& palette) {
        // The first arg call fills %1 to %4; %5 is then the lowest placeholder left, so the second
        // arg call fills it with the chip's corner radius.
        return QString("QPushButton { background: %1; color: %2; font-weight: 400; border: 1px solid %3; "
                       "border-radius: %5px; padding: 0 9px; }"
                       " QPushButton:hover { background: %4; }"
                       " QPushButton:checked { background: %2; color: white; font-weight: 700; border-color: %2; }")
            .arg(cssColor(palette.successSubtle), cssColor(palette.success), cssColor(palette.successBorder),
                 cssColor(palette.hover))
            .arg(ChoiceChip::kCornerRadius);
      });
    }
    // A click only asks the controller; the chip's checked look is reset from state.category in
    // showHeader, overriding the toggle the click itself made.
    connect(chip, &QPushButton::clicked, this, [this, category] { files_->setCategory(category); });
    chipRow->addWidget(chip);
    categoryChips_.push_back(chip);
  }
  bandColumn->addWidget(chipStrip);
  column->addWidget(band);

  // ---- below the band: banner, selection bar, body ----
  auto* page = new QVBoxLayout;
  page->setContentsMargins(24, 16, 24, 12);
  page->setSpacing(12);

  // Kept in banner_ and bannerText_ so that resizeEvent can fold the banner in a low window.
  auto* banner = banner_ = new QFrame;
  banner->setObjectName("junkBanner");
  followThemeWithStyleSheet(banner, [](const AppPalette& palette) {
    return QString("QFrame#junkBanner { background: %1; border: 1px solid %2; border-radius: 12px; }")
        .arg(cssColor(palette.successSubtle), cssColor(palette.successBorder));
  });
  auto* bannerRow = new QHBoxLayout(banner);
  bannerRow->setContentsMargins(16, 12, 16, 12);
  bannerRow->setSpacing(14);
  bannerRow->addWidget(new IconGlyph(AppIcons::shield, 28, &AppPalette::success), 0, Qt::AlignVCenter);
  auto* bannerTexts = new QVBoxLayout;
  bannerTexts->setSpacing(3);
  bannerTexts->addWidget(themedLabel(QStringLiteral("Looking for automatic 100% safe cleanup?"), 14, QFont::Bold,
                                     &AppPalette::textPrimary));
  QLabel* bannerText = bannerText_ = themedLabel(
      QStringLiteral("Use System Junk Cleaner to remove app caches, browser caches, and temp files automatically. "
                     "In Large Files Finder, \"Caches & Temp\" highlights disposable cache data without touching "
                     "your apps or personal files."),
      12, QFont::Normal, &AppPalette::textSecondary);
  bannerText->setWordWrap(true);
  bannerTexts->addWidget(bannerText);
  bannerRow->addLayout(bannerTexts, 1);
  openCleaner_ = fixedWidth(new SecondaryButton(QStringLiteral("Open Junk Cleaner"), std::nullopt, &AppPalette::success));
  // Leaves this screen through the router for the cleaner's route.
  connect(openCleaner_, &QPushButton::clicked, this, [this] { router_.go(QStringLiteral("/cleaner")); });
  bannerRow->addWidget(openCleaner_, 0, Qt::AlignVCenter);
  page->addWidget(banner);

  selectionBar_ = new QWidget;
  auto* selectionRow = new QHBoxLayout(selectionBar_);
  selectionRow->setContentsMargins(14, 0, 0, 0);
  selectionRow->setSpacing(10);
  selectAll_ = new QCheckBox;
  selectAll_->setFocusPolicy(Qt::TabFocus);
  selectAll_->setAccessibleName(QStringLiteral("Select all"));
  // The controller decides what is ticked: a click only asks it.
  connect(selectAll_, &QCheckBox::clicked, this, [this](bool ticked) {
    if (ticked) {
      files_->selectAll(filteredLargeFiles(files_->state()));
    } else {
      files_->clearSelection();
    }
  });
  selectionRow->addWidget(selectAll_);
  selectionText_ = themedLabel({}, 13, QFont::Medium, &AppPalette::textSecondary);
  selectionRow->addWidget(selectionText_);
  selectionRow->addStretch();
  recycleSelected_ = fixedWidth(new PrimaryButton(QStringLiteral("Move to Recycle Bin"), AppIcons::deleteIcon,
                                                  &AppPalette::danger));
  connect(recycleSelected_, &QPushButton::clicked, this, [this] { confirmDelete(); });
  // The bar keeps the button's height while it is hidden: ticking the first file must not move
  // the list under the pointer.
  QSizePolicy keepsRoom = recycleSelected_->sizePolicy();
  // The hidden button still reserves its height, which keeps the bar the same height whether or
  // not anything is selected.
  keepsRoom.setRetainSizeWhenHidden(true);
  recycleSelected_->setSizePolicy(keepsRoom);
  selectionRow->addWidget(recycleSelected_);
  page->addWidget(selectionBar_);

  body_ = new QStackedWidget;
  // The body's pages; bodyName and emptyStateButton identify the current page by comparing it with
  // these pointers.
  scanning_ = new LoadingState({});
  body_->addWidget(scanning_);
  failed_ = new EmptyState({.icon = AppIcons::errorOutline,
                            .iconColor = &AppPalette::danger,
                            .title = QStringLiteral("Error Scanning Drive"),
                            .actionText = QStringLiteral("Retry Scan"),
                            .onAction = liveness_.bind([this] { files_->scanDrive(); })});
  body_->addWidget(failed_);
  noMatch_ = new EmptyState({.icon = AppIcons::findInPage,
                             .title = QStringLiteral("No large files found matching your criteria."),
                             .message = QStringLiteral("Try adjusting the minimum size filter or category above.")});
  // An outlined action: showing everything again is no call to act.
  showAll_ = new SecondaryButton(buttonText(QStringLiteral("Show All Sizes & Categories")), std::nullopt, &AppPalette::accent);
  // Resets only the size filter and the category; the sort and the chosen drive stay as they are.
  connect(showAll_, &QPushButton::clicked, this, [this] {
    files_->setSizeFilter(LargeFileSizeFilter::all);
    files_->setCategory(LargeFileCategory::all);
  });
  // This assumes EmptyState lays out its content in a QVBoxLayout. Inserting at count() - 1 puts
  // the spacing and then the button before the layout's last item: with 4 items, the spacing goes
  // at index 3 and the button at index 4.
  auto* noMatchColumn = static_cast<QVBoxLayout*>(noMatch_->layout());
  noMatchColumn->insertSpacing(noMatchColumn->count() - 1, 8);
  noMatchColumn->insertWidget(noMatchColumn->count() - 1, showAll_, 0, Qt::AlignHCenter);
  body_->addWidget(noMatch_);
  notScanned_ = new EmptyState({.icon = AppIcons::storage,
                                .title = QStringLiteral("No drive has been scanned yet."),
                                .actionText = QStringLiteral("Scan Drive Now"),
                                .onAction = liveness_.bind([this] { files_->scanDrive(); })});
  body_->addWidget(notScanned_);

  list_ = new RowListView;
  // The delegate is parented to list_; it holds the per-row extras that showBody replaces on each
  // redraw.
  tiles_ = new LargeFileTileDelegate(list_);
  std::vector<RowAction> actions{
      RowAction{AppIcons::folderOpen, QStringLiteral("Open in File Explorer"), kOpenAction, &AppPalette::textSecondary},
      RowAction{AppIcons::deleteIcon, QStringLiteral("Move to Recycle Bin"), kRecycleAction, &AppPalette::danger},
  };
  list_->setRowDelegate(tiles_);
  list_->setActions(std::move(actions));
  // The new tick value is ignored: the controller flips the selection of the row's key, and the
  // tick is redrawn from state.selectedPaths.
  list_->onCheckToggled = liveness_.bind([this](const ListRow& row, bool) { files_->toggleSelect(row.key); });
  list_->onAction = liveness_.bind([this](const ListRow& row, const QString& action) {
    if (action == kOpenAction) {
      // A row's key is the file's path, as produced by largeFileTile; the same key is used for
      // opening, toggling and recycling.
      showInFileManager(this, row.key);
    } else if (action == kRecycleAction) {
      confirmSingleDelete(row.key);
    }
  });
  body_->addWidget(list_);
  page->addWidget(body_, 1);
  column->addLayout(page, 1);

  // The Subscription members hold both watches for the screen's lifetime; every change to the
  // files state leads to one full showState.
  filesWatch_ = scope_.watch(largeFilesProvider, liveness_.bind([this](const LargeFilesState&) { showState(); }));
  // Loading and error values are ignored, so the drive chips keep the last loaded list until a new
  // list arrives.
  drivesWatch_ = scope_.watch(drivesProvider, liveness_.bind([this](const AsyncValue<DriveList>& value) {
    if (!value.hasValue()) return;
    drives_ = value.value();
    drivesLoaded_ = true;
    showState();
  }));
  // A theme change redraws everything because the drive chip icons are rendered from palette
  // colours in showHeader.
  followTheme(this, [this](const AppPalette&) { showState(); });
}

LargeFilesScreen::~LargeFilesScreen() = default;

void LargeFilesScreen::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // firstFrameSeen_ limits this to the first show; later shows post nothing.
  if (firstFrameSeen_) return;
  firstFrameSeen_ = true;
  // After the first frame is on screen, not before: the search then never delays it.
  scheduler().post(liveness_.bind([this] { firstFrame(); }));
}

void LargeFilesScreen::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // In a low window the banner keeps to its heading and button, its text under the pointer,
  // so that the list keeps room for its rows.
  const bool low = height() < kBannerTextLeastHeight;
  bannerText_->setVisible(!low);
  banner_->layout()->setContentsMargins(16, low ? 8 : 12, 16, low ? 8 : 12);
  banner_->setToolTip(low ? bannerText_->text() : QString());
}

void LargeFilesScreen::firstFrame() {
  const LargeFilesState& state = files_->state();
  // A controller that already has results, or is scanning, is left alone, so coming back to the
  // screen does not start a new scan.
  if (state.hasScanned || state.isScanning) return;
  // The letter is chosen in this order: the selected drive from selectedDriveProvider, then the
  // first loaded drive, then "C".
  QString letter = QStringLiteral("C");
  if (const std::optional<DriveInfo>& chosen = scope_.read(selectedDriveProvider)->state()) {
    letter = chosen->driveLetter;
  } else if (drivesLoaded_ && !drives_.empty()) {
    letter = drives_.front().driveLetter;
  }
  files_->scanDrive(letter);
}

void LargeFilesScreen::showState() {
  const LargeFilesState& state = files_->state();
  const std::vector<FileNode> shown = filteredLargeFiles(state);
  // The scanned file count is passed to the facts cache before showHeader and showBody read file
  // facts through facts_.
  facts_->trim(state.scannedFiles.size());
  showHeader(state, shown);
  showBody(state, shown);
}

void LargeFilesScreen::rebuildDriveChips() {
  // Old chips are hidden at once so they disappear from the row, and deleted later because this
  // rebuild can run inside one chip's own clicked handler (selectDrive, then state change, then
  // showState).
  for (ChoiceChip* chip : driveChips_) {
    chip->hide();
    chip->deleteLater();
  }
  driveChips_.clear();
  driveLetters_.clear();
  // Until the drive list has loaded, the row stays empty, and driveLetters_ is empty to match.
  if (!drivesLoaded_) return;
  for (const DriveInfo& drive : drives_) {
    auto* chip = new ChoiceChip(drive.driveLetter + QStringLiteral(":"));
    const QString letter = drive.driveLetter;
    connect(chip, &QPushButton::clicked, this, [this, letter] {
      // A click during a scan is ignored; showHeader also disables the chips while scanning.
      if (!files_->state().isScanning) files_->selectDrive(letter);
    });
    driveRow_->addWidget(chip);
    chip->show();  // added to a screen already shown
    driveChips_.push_back(chip);
    driveLetters_ << letter;
  }
  // Drawn under the title row: next after its button in the Tab order.
  followInTabOrder(scan_, {driveChips_.begin(), driveChips_.end()});
}

void LargeFilesScreen::showHeader(const LargeFilesState& state, const std::vector<FileNode>& shown) {
  // Copied once per redraw so the chip icons below are drawn in the current theme's colours.
  const AppPalette palette = paletteFor(this);
  status_->setText(largeFilesStatusLine(state, shown));

  QStringList letters;
  if (drivesLoaded_) {
    for (const DriveInfo& drive : drives_) letters << drive.driveLetter;
  }
  // The chips are rebuilt only when the list of letters changes (for example C,D becoming C,D,E);
  // otherwise the existing chips are updated in place.
  if (letters != driveLetters_) rebuildDriveChips();
  for (size_t i = 0; i < driveChips_.size(); ++i) {
    // The comparison ignores case, so a selected drive "c" still checks the "C:" chip.
    const bool chosen = driveLetters_[static_cast<qsizetype>(i)].toUpper() == state.selectedDrive.toUpper();
    driveChips_[i]->setChecked(chosen);
    driveChips_[i]->setEnabled(!state.isScanning);
    driveChips_[i]->setIcon(glyphIcon(AppIcons::storage, chosen ? QColor(Qt::white) : palette.textSecondary, 14));
  }

  scan_->setEnabled(!state.isScanning);
  scan_->setText(state.isScanning ? QStringLiteral("Scanning...") : QStringLiteral("Scan Drive"));
  scan_->setBusy(state.isScanning);

  {
    // The box's signals are blocked while its index is set from state, so writing state back to
    // the box reaches no listener.
    const QSignalBlocker quiet(sizes_);
    sizes_->setCurrentIndex(static_cast<int>(state.sizeFilter));
  }
  {
    const QSignalBlocker quiet(sorts_);
    sorts_->setCurrentIndex(static_cast<int>(state.sort));
  }
  for (size_t i = 0; i < categoryChips_.size(); ++i) {
    // Labels are rebuilt on every redraw because the safe-to-clear chip shows a count taken from
    // the scanned files, rated through facts_.
    categoryChips_[i]->setText(buttonText(categoryChipLabel(
        kCategoryChipOrder[i], state, [this](const FileNode& file) { return facts_->of(file).safety; })));
    categoryChips_[i]->setChecked(kCategoryChipOrder[i] == state.category);
  }

  selectionBar_->setVisible(!shown.empty());
  // This compares counts only: with 3 files shown and 3 paths selected, the box is ticked.
  selectAll_->setChecked(!shown.empty() && state.selectedPaths.size() == shown.size());
  // Bytes are summed only over selected files that are shown: with 5 paths selected and 2 of them
  // passing the filters, the text reads "5 selected (" followed by the size of those 2.
  int64_t selectedBytes = 0;
  for (const FileNode& file : shown) {
    if (state.selectedPaths.contains(file.path)) selectedBytes += file.sizeBytes;
  }
  selectionText_->setText(QString::number(state.selectedPaths.size()) + QStringLiteral(" selected (") +
                          toReadableFileSize(selectedBytes) + QStringLiteral(")"));
  // The button is hidden when nothing is selected, though its size policy keeps its room.
  recycleSelected_->setVisible(!state.selectedPaths.empty());
  recycleSelected_->setEnabled(!state.isDeleting);
  recycleSelected_->setText(state.isDeleting ? QStringLiteral("Deleting...") : QStringLiteral("Move to Recycle Bin"));
  recycleSelected_->setBusy(state.isDeleting);
}

void LargeFilesScreen::showBody(const LargeFilesState& state, const std::vector<FileNode>& shown) {
  const QString& drive = state.selectedDrive;
  // A running scan takes precedence over every other page, including an error or an empty result.
  if (state.isScanning) {
    scanning_->setText(QStringLiteral("Scanning Drive ") + drive + QStringLiteral(":\\ for large files...\n") +
                       QStringLiteral("Discovering files consuming significant storage space."));
    body_->setCurrentWidget(scanning_);
    return;
  }
  // With no rows to show, an error message wins, then a finished scan with no match, and otherwise
  // the screen prompts for a first scan.
  if (shown.empty()) {
    if (state.errorMessage) {
      failed_->setMessage(*state.errorMessage);
      failed_->actionButton()->setText(QStringLiteral("Retry Scan (Drive ") + drive + QStringLiteral(":)"));
      body_->setCurrentWidget(failed_);
    } else if (state.hasScanned) {
      body_->setCurrentWidget(noMatch_);
    } else {
      notScanned_->setMessage(QStringLiteral("Scan drive ") + drive +
                              QStringLiteral(": to discover and organize large files taking up space."));
      notScanned_->actionButton()->setText(QStringLiteral("Scan Drive ") + drive + QStringLiteral(": Now"));
      body_->setCurrentWidget(notScanned_);
    }
    return;
  }

  // The first shown file's size sets the scale for the size bars: with 2 GB first, a 1 GB file's
  // bar is half full; sizeBarFraction caps larger files at full.
  const int64_t firstBytes = shown.front().sizeBytes;
  std::vector<ListRow> rows;
  std::vector<LargeFileTileExtra> extras;
  rows.reserve(shown.size());
  extras.reserve(shown.size());
  for (const FileNode& file : shown) {
    LargeFileTile tile = largeFileTile(file, facts_->of(file), state.selectedPaths.contains(file.path), firstBytes);
    rows.push_back(std::move(tile.row));
    extras.push_back(std::move(tile.extra));
  }
  // What the tiles draw beyond the rows' records: a change there repaints the rows in view.
  const bool extrasChanged = extras != tiles_->extras();
  // The extras are set before the rows, so the delegate already has them when the new rows are
  // painted.
  tiles_->setExtras(std::move(extras));
  list_->setRows(std::move(rows));
  if (extrasChanged) list_->viewport()->update();
  body_->setCurrentWidget(list_);
}

ConfirmDialog* LargeFilesScreen::confirmSingleDelete(const QString& path) {
  const auto& files = files_->state().scannedFiles;
  // The file is looked up among all scanned files, not just the shown ones; a path no longer there
  // gives no dialog and returns null.
  const auto found = std::find_if(files.begin(), files.end(), [&](const FileNode& file) { return file.path == path; });
  if (found == files.end()) return nullptr;
  // The file is copied out because the state's vector may change before the dialog is accepted.
  const FileNode file = *found;
  // The level comes from classifyFileSafety directly rather than from facts_.
  const FileSafetyLevel level = classifyFileSafety(file);
  auto* dialog = new ConfirmDialog(
      this, ConfirmDialogContent{
                .icon = AppIcons::deleteIcon,
                .title = QStringLiteral("Move to Recycle Bin?"),
                .message = QStringLiteral("Move \"") + file.name + QStringLiteral("\" (") +
                           toReadableFileSize(file.sizeBytes) + QStringLiteral(") to the Recycle Bin?"),
                .confirmText = QStringLiteral("Delete"),
                .confirmIcon = AppIcons::deleteIcon,
            });
  const QString note = singleNote(level);
  // An archive gets no note, since singleNote returns an empty text for it.
  if (!note.isEmpty()) dialog->addDetail(noteBox(std::nullopt, noteColor(level), note));
  // Path and name are captured by value, so the recycle does not depend on the state at the time
  // of acceptance.
  connect(dialog, &ModalOverlay::accepted, this, [this, path, name = file.name] { recycleOne(path, name); });
  dialog->open();
  return dialog;
}

void LargeFilesScreen::recycleOne(const QString& path, const QString& name) {
  // After the controller finishes, an error in its state takes precedence; the success snack bar
  // needs a future that holds true, and a false result shows nothing.
  files_->recycleSingle(path).onComplete(liveness_.bind([this, name](const Future<bool>& done) {
    const AppPalette palette = paletteFor(this);
    if (const std::optional<QString>& error = files_->state().errorMessage) {
      showSnackBar(this, *error, palette.danger, kSnackMs);
    } else if (done.hasValue() && done.value()) {
      showSnackBar(this, QStringLiteral("Moved \"") + name + QStringLiteral("\" to Recycle Bin."), palette.success,
                   kSnackMs);
    }
  }));
}

ConfirmDialog* LargeFilesScreen::confirmDelete() {
  const LargeFilesState& state = files_->state();
  // Returns null with an empty selection or while a delete is already running.
  if (state.selectedPaths.empty() || state.isDeleting) return nullptr;
  // The rating covers only selected files that are shown, so the space total counts those, while
  // the title counts every selected path.
  const SelectionRating rating = rateSelection(filteredLargeFiles(state), state.selectedPaths);
  auto* dialog = new ConfirmDialog(
      this, ConfirmDialogContent{
                .icon = AppIcons::deleteSweep,
                .title = QStringLiteral("Move ") + QString::number(state.selectedPaths.size()) +
                         QStringLiteral(" Files to Recycle Bin?"),
                .message = QStringLiteral("Total Space to Free: ") + toReadableFileSize(rating.bytes),
                .confirmText = QStringLiteral("Move to Recycle Bin"),
                .confirmIcon = AppIcons::deleteIcon,
            });
  // Notes are added in the order bulkNotes returns them, each box tinted to match its kind.
  for (const BulkNote& note : bulkNotes(rating)) {
    switch (note.kind) {
      case BulkNote::Kind::danger: dialog->addDetail(noteBox(AppIcons::shield, &AppPalette::danger, note.text)); break;
      case BulkNote::Kind::warning: dialog->addDetail(noteBox(AppIcons::warning, &AppPalette::warning, note.text)); break;
      case BulkNote::Kind::success:
        dialog->addDetail(noteBox(AppIcons::checkCircle, &AppPalette::success, note.text));
        break;
    }
  }
  QLabel* restore = themedLabel(
      QStringLiteral("Files will be moved to the Windows Recycle Bin where they can be restored if needed."), 12,
      QFont::Normal, &AppPalette::textMuted);
  restore->setWordWrap(true);
  dialog->addDetail(restore);
  connect(dialog, &ModalOverlay::accepted, this, [this] { recycleChosen(); });
  dialog->open();
  return dialog;
}

void LargeFilesScreen::recycleChosen() {
  files_->recycleSelected().onComplete(liveness_.bind([this](const Future<bool>& done) {
    const AppPalette palette = paletteFor(this);
    const LargeFilesState& state = files_->state();
    if (state.errorMessage) {
      showSnackBar(this, *state.errorMessage, palette.danger, kSnackMs);
    } else if (done.hasValue() && done.value()) {
      showSnackBar(this, state.statusMessage.value_or(QStringLiteral("Moved files to Recycle Bin.")), palette.success,
                   kSnackMs);
    }
  }));
}

// ---- parts, for tests ----

QString LargeFilesScreen::statusLine() const { return status_->text(); }

QStringList LargeFilesScreen::driveChipLabels() const {
  QStringList labels;
  // A checked chip is marked with a leading "*".
  for (const ChoiceChip* chip : driveChips_) labels << (chip->isChecked() ? "*" : "") + chip->text();
  return labels;
}

QStringList LargeFilesScreen::categoryChipLabels() const {
  QStringList labels;
  for (const ChoiceChip* chip : categoryChips_) {
    // Undoes buttonText's doubling so tests read the labels as written.
    labels << (chip->isChecked() ? "*" : "") + QString(chip->text()).replace(QStringLiteral("&&"), QStringLiteral("&"));
  }
  return labels;
}

QString LargeFilesScreen::selectionText() const { return selectionText_->text(); }

QString LargeFilesScreen::bodyName() const {
  if (body_->currentWidget() == scanning_) return QStringLiteral("scanning");
  if (body_->currentWidget() == list_) return QStringLiteral("list");
  // Any page other than scanning or the list is reported as "empty".
  return QStringLiteral("empty");
}

QStringList LargeFilesScreen::emptyStateTexts() const {
  // Expects the current page to be one of the three EmptyState pages, as it is when bodyName
  // returns "empty".
  const auto* shown = static_cast<const EmptyState*>(body_->currentWidget());
  const QPushButton* button = emptyStateButton();
  // A button shows "&&" as "&".
  return {shown->title(), shown->message(), button ? QString(button->text()).replace("&&", "&") : QString()};
}

QPushButton* LargeFilesScreen::emptyStateButton() const {
  if (body_->currentWidget() == noMatch_) return showAll_;
  if (body_->currentWidget() == failed_) return failed_->actionButton();
  if (body_->currentWidget() == notScanned_) return notScanned_->actionButton();
  return nullptr;
}

QString LargeFilesScreen::scanningText() const { return scanning_->text(); }

void LargeFilesScreen::clickDriveChip(const QString& letter) {
  const auto at = driveLetters_.indexOf(letter);
  // The letter must match exactly, case included; an unknown letter clicks nothing.
  if (at >= 0) driveChips_[static_cast<size_t>(at)]->click();
}

void LargeFilesScreen::clickCategoryChip(LargeFileCategory category) {
  for (size_t i = 0; i < kCategoryChipOrder.size(); ++i) {
    // click() emits clicked just as a user's click would, so the controller receives the request.
    if (kCategoryChipOrder[i] == category) categoryChips_[i]->click();
  }
}

}  // namespace volmera
