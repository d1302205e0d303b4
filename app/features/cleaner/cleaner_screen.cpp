/*
 * Draws the cleaner controller's state and sends the user's actions back to it. showState runs
 * once at construction, again on each state change through the provider watch, and on each theme
 * change. It rebuilds sections and cards only when the ordered list of shown category ids changes;
 * otherwise it refreshes the existing cards in place. A tick click only asks the controller to
 * toggle, and the new state returns through the same watch. Clean Selected opens a confirmation,
 * and accepting it starts the cleanup.
 */
#include "app/features/cleaner/cleaner_screen.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/theme_follower.h"
#include "app/widgets/buttons.h"
#include "app/widgets/card.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/screen_band.h"
#include "app/widgets/scrolling_page.h"
#include "app/widgets/state_views.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

// Categories of System, and of any group not named here, get the computer icon.
const AppIcon& groupIcon(const QString& group) {
  if (group == QLatin1String("Browsers")) return AppIcons::globe;
  if (group == QLatin1String("Apps")) return AppIcons::apps;
  if (group == QLatin1String("RecycleBin")) return AppIcons::deleteIcon;
  return AppIcons::computer;
}

// A selected category of 0 bytes shows unticked and unoutlined, so an empty category never looks
// chosen.
bool ticked(const CleanupCategoryItem& category) { return category.isSelected && category.totalBytes > 0; }

// The ids of the categories the screen shows, in section order.
QStringList shownIds(const CleanerState& state) {
  // Groups follow kCleanerGroups, and categories keep the host's order inside each group;
  // categories of other groups are left out. For example, host order Apps 'a', System 's' yields
  // 's', 'a'.
  QStringList ids;
  for (const CleanerGroup& group : kCleanerGroups) {
    for (const CleanupCategoryItem& category : state.categories) {
      if (category.group == QLatin1String(group.group)) ids << category.id;
    }
  }
  return ids;
}

}  // namespace

// One category: its tick, name with the safety badge, description, size and file count.
struct CleanerScreen::CategoryCard {
  Card* frame;
  QCheckBox* box;
  ElidedLabel* name;
  QLabel* safe;
  QLabel* description;
  QLabel* size;
  QLabel* files;
  QString id;

  // Every widget ends up under frame through its layouts. frame joins the list when rebuildList
  // inserts it, and the struct itself only holds pointers.
  explicit CategoryCard(std::function<void(const QString&)> onToggle) {
    frame = new Card(QStringLiteral("categoryCard"));
    auto* row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 12, 16, 12);
    row->setSpacing(12);
    box = new QCheckBox;
    box->setFocusPolicy(Qt::TabFocus);
    // The controller decides what is ticked: a click only asks it to flip the choice.
    QObject::connect(box, &QCheckBox::clicked, box, [this, onToggle](bool) { onToggle(id); });
    row->addWidget(box, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(8);
    name = new ElidedLabel;
    name->setFont(uiFont(14, QFont::DemiBold));
    // As wide as the name, so that the badge follows it; narrower, cut with an ellipsis.
    name->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    nameRow->addWidget(name);
    safe = themedLabel(QStringLiteral("100% SAFE"), 10, QFont::Bold, &AppPalette::success);
    followTheme(safe, [label = safe](const AppPalette& palette) {
      setStyleIfChanged(label, QString("color: %1; background: %2; border: 1px solid %3; border-radius: 6px;"
                                       " padding: 1px 6px;")
                                   .arg(cssColor(palette.success), cssColor(palette.successSubtle),
                                        cssColor(palette.successBorder)));
    });
    nameRow->addWidget(safe);
    nameRow->addStretch();
    texts->addLayout(nameRow);
    description = themedLabel({}, 12, QFont::Normal, &AppPalette::textSecondary);
    description->setWordWrap(true);
    texts->addWidget(description);
    row->addLayout(texts, 1);
    auto* figures = new QVBoxLayout;
    figures->setSpacing(2);
    size = themedLabel({}, 15, QFont::Bold, &AppPalette::textPrimary);
    size->setAlignment(Qt::AlignRight);
    files = themedLabel({}, 11, QFont::Normal, &AppPalette::textMuted);
    files->setAlignment(Qt::AlignRight);
    figures->addWidget(size);
    figures->addWidget(files);
    row->addLayout(figures);
  }

  // Fills the card from one category and remembers its id for the click handler. A category of 0
  // bytes or less gets a disabled box and a muted name and size.
  void show(const CleanupCategoryItem& category) {
    // The size colour is baked into a style sheet from this palette, which is why the screen calls
    // showState again on theme changes.
    const AppPalette palette = paletteFor(frame);
    id = category.id;
    const bool empty = category.totalBytes <= 0;
    box->setChecked(ticked(category));
    box->setEnabled(!empty);
    box->setAccessibleName(category.name);
    name->setText(category.name);
    name->setColor(empty ? &AppPalette::textMuted : &AppPalette::textPrimary);
    safe->setVisible(category.isSafe);
    description->setText(category.description);
    size->setText(toReadableFileSize(category.totalBytes));
    setStyleIfChanged(size, QString("color: %1; background: transparent;")
                                .arg(cssColor(empty ? palette.textMuted : palette.textPrimary)));
    files->setText(QString::number(category.itemCount) + " files");
    frame->setEmphasis(ticked(category) ? CardEmphasis::outlined : CardEmphasis::none);
  }
};

// The controller is read once and held by shared pointer, so the screen keeps it for as long as
// the screen exists.
CleanerScreen::CleanerScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  cleaner_ = scope_.read(cleanerProvider);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  auto* band = new ScreenBand(AppIcons::cleaningServices, QStringLiteral("System & Browser Junk Cleaner"));
  subtitle_ = band->status();

  banner_ = new QFrame;
  banner_->setObjectName("resultBanner");
  followThemeWithStyleSheet(banner_, [](const AppPalette& palette) {
    return QString("QFrame#resultBanner { background: %1; border: 1px solid %2; border-radius: 10px; }")
        .arg(cssColor(palette.successSubtle), cssColor(palette.successBorder));
  });
  auto* bannerRow = new QHBoxLayout(banner_);
  bannerRow->setContentsMargins(10, 6, 12, 6);
  bannerRow->setSpacing(6);
  bannerRow->addWidget(new IconGlyph(AppIcons::checkCircle, 18, &AppPalette::success));
  bannerText_ = themedLabel({}, 13, QFont::DemiBold, &AppPalette::success);
  bannerRow->addWidget(bannerText_);
  band->addControl(banner_);

  clean_ = new PrimaryButton(QStringLiteral("Clean Selected"), AppIcons::cleaningServices);
  clean_->setPadding(9, 18);
  connect(clean_, &QPushButton::clicked, this, [this] { confirmCleanup(); });
  band->addControl(clean_);
  rescan_ = new IconButton(AppIcons::refresh, &AppPalette::textSecondary, QStringLiteral("Rescan Cleanable Items"));
  connect(rescan_, &QAbstractButton::clicked, this, &CleanerScreen::rescan);
  band->addControl(rescan_);
  column->addWidget(band);

  // Page 0 is the loading view and page 1 the scrolling list; showState picks between them by
  // isScanning.
  body_ = new QStackedWidget;
  body_->addWidget(new LoadingState(QStringLiteral("Analyzing junk and cache files...")));
  auto* list = new QWidget;
  sections_ = new QVBoxLayout(list);
  sections_->setContentsMargins(24, 20, 24, 24);
  sections_->setSpacing(10);
  // The stretch stays last: rebuildList inserts sections before it and removes everything else,
  // which keeps the cards packed at the top.
  sections_->addStretch();
  QScrollArea* scroll = scrollingPage(list);
  body_->addWidget(scroll);
  column->addWidget(body_, 1);

  showState(cleaner_->state());
  watch_ = scope_.watch(cleanerProvider, liveness_.bind([this](const CleanerState& state) { showState(state); }));
  // Theme changes redraw from the controller's current state, so the colours set in show() follow
  // the palette.
  followTheme(this, [this](const AppPalette&) { showState(cleaner_->state()); });
}

CleanerScreen::~CleanerScreen() = default;

// Brings every control into line with state. Clean Selected is enabled only while nothing is
// scanning or cleaning and the chosen bytes are not 0; rescan is enabled only while neither runs.
void CleanerScreen::showState(const CleanerState& state) {
  subtitle_->setText(cleanerSubtitle(state));
  // The result belongs to the visit that saw the cleanup: a later one shows the list as it is.
  cleanupSeen_ = cleanupSeen_ || state.isCleaning;
  banner_->setVisible(cleanupSeen_ && state.lastResult.has_value());
  // The banner text is refreshed whenever a result exists, even while the banner is hidden.
  if (state.lastResult) bannerText_->setText(cleanerResultText(*state.lastResult));
  const bool busy = state.isScanning || state.isCleaning;
  clean_->setText(state.isCleaning ? QStringLiteral("Cleaning...") : QStringLiteral("Clean Selected"));
  clean_->setBusy(state.isCleaning);
  clean_->setEnabled(!busy && state.selectedCleanableBytes() != 0);
  rescan_->setEnabled(!busy);
  body_->setCurrentIndex(state.isScanning ? 0 : 1);
  // Because the ids are compared in order, a change of sizes, ticks or names reuses the cards,
  // while a category that is added, removed or moved rebuilds them.
  if (shownIds(state) != shownIds_) rebuildList(state);
  // This walk uses the same order as shownIds and rebuildList, so next steps through cards_ one
  // card per shown category.
  size_t next = 0;
  for (const CleanerGroup& group : kCleanerGroups) {
    for (const CleanupCategoryItem& category : state.categories) {
      if (category.group == QLatin1String(group.group)) cards_[next++]->show(category);
    }
  }
}

// Clears the old sections, then builds a heading for each group that has categories, followed by
// one card per category. Everything is inserted before the trailing stretch.
void CleanerScreen::rebuildList(const CleanerState& state) {
  // Everything but the stretch is taken out. Widgets are hidden at once so they leave the view
  // now, and the event loop frees them later.
  while (sections_->count() > 1) {
    QLayoutItem* item = sections_->takeAt(0);
    if (QWidget* widget = item->widget()) {
      widget->hide();
      widget->deleteLater();
    }
    delete item;
  }
  headings_.clear();
  cards_.clear();
  shownIds_ = shownIds(state);
  int at = 0;
  for (const CleanerGroup& group : kCleanerGroups) {
    const QString name = QString::fromLatin1(group.group);
    bool headed = false;
    for (const CleanupCategoryItem& category : state.categories) {
      if (category.group != name) continue;
      if (!headed) {
        // A section appears only with at least one category of its group.
        auto* heading = new SectionHeader({.title = QString::fromLatin1(group.heading), .icon = groupIcon(name)});
        // The first heading has no top gap; later ones get 14 px to space the sections apart.
        heading->layout()->setContentsMargins(0, at == 0 ? 0 : 14, 0, 2);
        sections_->insertWidget(at++, heading);
        headings_.push_back(heading);
        headed = true;
      }
      // Each card reports clicks through liveness_, and the controller changes its selection; the
      // card's tick follows once the new state is shown.
      auto card = std::make_unique<CategoryCard>(liveness_.bind([this](const QString& id) {
        cleaner_->toggleCategory(id);
      }));
      sections_->insertWidget(at++, card->frame);
      cards_.push_back(std::move(card));
    }
  }
}

// Returns null without a dialog when the chosen categories total 0 bytes, a case the Clean
// Selected button's enabled state also prevents.
ConfirmDialog* CleanerScreen::confirmCleanup() {
  const int64_t bytes = cleaner_->state().selectedCleanableBytes();
  if (bytes == 0) return nullptr;
  auto* dialog = new ConfirmDialog(
      this, ConfirmDialogContent{
                .icon = AppIcons::shield,
                .iconColor = &AppPalette::accent,
                .iconTint = &AppPalette::accentSubtle,
                .title = QStringLiteral("Confirm Safe Cleanup"),
                .message = QStringLiteral("Volmera will safely remove temporary cache files, crash dumps, and unneeded "
                                          "browser assets totalling %1.\n\nYour personal documents, passwords, and user "
                                          "settings will NOT be touched.")
                               .arg(toReadableFileSize(bytes)),
                .confirmText = QStringLiteral("Start Cleaning"),
                .confirmIcon = AppIcons::cleaningServices,
                .confirmColor = &AppPalette::accent,
            });
  // The lambda holds its own shared pointer to the controller. The returned future is not awaited,
  // since state changes reach the screen through the watch.
  connect(dialog, &ModalOverlay::accepted, this, [cleaner = cleaner_] { cleaner->performCleanup(); });
  dialog->open();
  return dialog;
}

void CleanerScreen::rescan() { cleaner_->scan(); }

QString CleanerScreen::subtitle() const { return subtitle_->text(); }
// isVisibleTo(this) checks the banner relative to the screen, so the answer holds even when the
// screen itself is not on view.
QString CleanerScreen::bannerText() const { return banner_->isVisibleTo(this) ? bannerText_->text() : QString(); }
QString CleanerScreen::bodyName() const { return body_->currentIndex() == 0 ? "scanning" : "list"; }

QStringList CleanerScreen::sectionHeadings() const {
  QStringList texts;
  for (const SectionHeader* heading : headings_) texts << heading->title();
  return texts;
}

QStringList CleanerScreen::categoryRows() const {
  QStringList rows;
  for (const auto& card : cards_) {
    rows << QStringList{card->name->text(), card->size->text(), card->files->text(),
                        card->box->isChecked() ? "ticked" : "unticked", card->box->isEnabled() ? "enabled" : "disabled"}
                .join('|');
  }
  return rows;
}

void CleanerScreen::clickCategory(const QString& id) {
  for (const auto& card : cards_) {
    // click() goes through the same clicked signal as a user click, and does nothing on a disabled
    // box, as for an empty category.
    if (card->id == id) card->box->click();
  }
}

}  // namespace volmera
