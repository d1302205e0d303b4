/*
 * Builds the duplicates screen: a band with the folder field and the find button, a row with the
 * summary, the rule buttons and the delete button, and a stack that switches between loading,
 * empty and list. `showState` sets the controls from each state the controller publishes. It then
 * hands the sets to `showRows`, which patches only changed or removed sets through
 * `showChangedSets` and otherwise rebuilds every row. `appendRows` turns each set into a heading
 * row plus one row per copy, with keys that `copyOf` reads back into hash and path when a check
 * box or row button is used. `DuplicateGroupCard` paints consecutive rows as one rounded card per
 * set.
 */
#include "app/features/duplicates/duplicates_screen.h"

#include <QAction>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/app_style.h"
#include "app/core/theme/theme_follower.h"
#include "app/core/utils/date_format.h"
#include "app/features/file_tools/show_in_file_manager.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/buttons.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/screen_band.h"
#include "app/widgets/state_views.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {
namespace {

// The action id the row button sends, matched again in `onAction`.
const QString kShowInExplorer = QStringLiteral("show");
// Keys of set headings start with a character no hash holds, so they never meet a copy's key.
const QChar kKeySeparator(0x1F);

// The badge of a copy the removal sends; the card strikes such a copy's path through.
RowBadge deleteBadge() { return {QStringLiteral("Delete copy"), &AppPalette::danger}; }
RowBadge keepBadge() { return {QStringLiteral("Keep"), &AppPalette::success}; }
// Compares the colour member's address, so only rows given `deleteBadge` count as sent and get the
// struck-out path.
bool isSent(const ListRow& row) { return row.badge && row.badge->color == &AppPalette::danger; }

// Shows only the first 12 characters of the hash; the number is ignored.
QString hashBadge(int64_t, const QString& hash) { return QStringLiteral("SHA-256: ") + hash.left(12) + QStringLiteral("..."); }
QString copiesText(int64_t wastedBytes, const QString& copies) {
  return copies + QStringLiteral(" copies (") + toReadableFileSize(wastedBytes) + QStringLiteral(" wasted)");
}

// `seconds` counts from the Unix epoch, as `fromSecsSinceEpoch` reads it.
QString modifiedText(int64_t seconds, const QString&) {
  return QStringLiteral("Modified: ") + formatDate(QDateTime::fromSecsSinceEpoch(seconds), "yyyy-MM-dd HH:mm");
}

// One set of copies drawn as a card: its heading row is the card's top with the set's figures,
// the rows of its copies follow inside the same outline. Check boxes and buttons sit where the
// list's own delegate puts them.
class DuplicateGroupCard : public RowListDelegate {
 public:
  static constexpr int kGap = 14;          // between two cards
  static constexpr int kHeaderHeight = 46;
  static constexpr int kRadius = 12;

  using RowListDelegate::RowListDelegate;

  // A heading row is taller by `kGap`, so the space between two cards lies inside the top of the
  // next card's heading.
  int heightOf(const ListRow& row) const override { return row.isHeading ? kGap + kHeaderHeight : kTwoLineHeight; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    const ListRow& row = rowOf(index);
    const AppPalette palette = AppPalette::of(option.widget);
    const QModelIndex next = index.siblingAtRow(index.row() + 1);
    // The last row of the list, or a row followed by a heading, closes its card with the bottom
    // corners.
    const bool lastOfCard = !next.isValid() || rowOf(next).isHeading;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    paintOutline(*painter, option.rect, row.isHeading, lastOfCard, palette);
    if (row.isHeading) {
      paintHeader(*painter, option.rect.adjusted(0, kGap, 0, 0), row, palette);
    } else {
      paintCopy(*painter, option, row, palette);
    }
    painter->restore();
  }

 private:
  // The part of the card's rounded outline that falls in this row.
  static void paintOutline(QPainter& painter, const QRect& rect, bool top, bool bottom, const AppPalette& palette) {
    const qreal reach = 2 * kRadius;  // beyond the row, so only the card's real corners show
    // On a side where the card goes on, the shape starts 24 px beyond the row. Clipping to the row
    // then hides the rounded end, so middle rows show only straight sides and only the heading and
    // last copy show corners.
    const QRectF shape(rect.left() + 0.5, top ? rect.top() + kGap + 0.5 : rect.top() - reach, rect.width() - 1.0, 0);
    QRectF card = shape;
    card.setBottom(bottom ? rect.bottom() + 0.5 : rect.bottom() + reach);
    painter.save();
    painter.setClipRect(rect);
    painter.setPen(QPen(palette.border, 1));
    painter.setBrush(palette.surface);
    painter.drawRoundedRect(card, kRadius, kRadius);
    painter.restore();
  }

  static void paintHeader(QPainter& painter, const QRect& rect, const ListRow& row, const AppPalette& palette) {
    painter.setPen(palette.divider);
    // Divides the heading from the first copy's row.
    painter.drawLine(QPointF(rect.left() + 1, rect.bottom() + 0.5), QPointF(rect.right(), rect.bottom() + 0.5));
    int left = rect.left() + 16;
    const int middle = rect.center().y() + 1;
    painter.setFont(iconFont(18));
    painter.setPen(palette.textSecondary);
    painter.drawText(QRect(left, middle - 10, 20, 20), Qt::AlignCenter, AppIcons::file.glyph());
    left += 28;

    // The figures at the right come first: they never shrink, the size and hash give way.
    const QFont copiesFont = uiFont(13, QFont::DemiBold);
    // The copies figure is measured and drawn first; `room` is what remains for the size and hash.
    const int copiesWidth = QFontMetrics(copiesFont).horizontalAdvance(row.trailing);
    const int right = rect.right() - 16;
    painter.setFont(copiesFont);
    painter.setPen(palette.danger);
    painter.drawText(QRect(right - copiesWidth + 1, rect.top(), copiesWidth, rect.height()),
                     Qt::AlignRight | Qt::AlignVCenter, row.trailing);
    const int room = right - copiesWidth - 16;

    const QFont sizeFont = uiFont(14, QFont::DemiBold);
    // Elided to the room left, never below zero width, so a narrow row can show no size at all.
    const QString size = QFontMetrics(sizeFont).elidedText(row.title, Qt::ElideRight, std::max(0, room - left));
    painter.setFont(sizeFont);
    painter.setPen(palette.textPrimary);
    painter.drawText(QRect(left, rect.top(), std::max(0, room - left), rect.height()), Qt::AlignLeft | Qt::AlignVCenter,
                     size);
    left += QFontMetrics(sizeFont).horizontalAdvance(size) + 12;

    const QFont hashFont = pathFont(11);
    const QFontMetrics hashMetrics(hashFont);
    const int badgeWidth = std::min(hashMetrics.horizontalAdvance(row.subtitle) + 18, room - left);
    // With 24 px or less of room, for example a room of 20 after the size text, the hash badge is
    // not drawn.
    if (badgeWidth > 24) {
      const QRectF pill(left, middle - 10.5, badgeWidth, 21);
      painter.setPen(QPen(palette.border, 1));
      painter.setBrush(palette.surfaceAlt);
      painter.drawRoundedRect(pill, 6, 6);
      painter.setFont(hashFont);
      painter.setPen(palette.textSecondary);
      painter.drawText(pill.adjusted(6, 0, -6, 0), Qt::AlignCenter,
                       hashMetrics.elidedText(row.subtitle, Qt::ElideRight, badgeWidth - 12));
    }
  }

  void paintCopy(QPainter& painter, const QStyleOptionViewItem& option, const ListRow& row,
                 const AppPalette& palette) const {
    const QRect rect = option.rect;
    // The current row gets the accent fill; a row only hovered gets the lighter hover fill.
    const bool current = option.state & QStyle::State_Selected;
    const bool hovered = option.state & QStyle::State_MouseOver;
    if (current || hovered) {
      painter.setPen(Qt::NoPen);
      painter.setBrush(current ? palette.accentSubtle : palette.hover);
      painter.drawRoundedRect(QRectF(rect).adjusted(4, 2, -4, -2), 8, 8);
    }

    const QRect box = checkRect(rect);
    paintCheckBox(painter, box, row.checked, palette, &AppPalette::danger);

    int right = rect.right() - 12;
    if (!actions().empty()) {
      painter.setFont(iconFont(18));
      for (size_t i = 0; i < actions().size(); ++i) {
        painter.setPen(palette.*actions()[i].color);
        painter.drawText(actionRect(rect, i), Qt::AlignCenter, actions()[i].icon.glyph());
      }
      // The badge and path start left of the first action button, so text never runs under it.
      right = actionRect(rect, 0).left() - 8;
    }
    if (row.badge) {
      const QFont font = uiFont(11, QFont::Medium);
      const int width = QFontMetrics(font).horizontalAdvance(row.badge->text) + 18;
      const QRectF pill(right - width + 1, rect.center().y() - 10 + 1, width, 20);
      const QColor color = palette.*row.badge->color;
      const bool danger = row.badge->color == &AppPalette::danger;
      painter.setPen(QPen(danger ? palette.dangerBorder : palette.successBorder, 1));
      painter.setBrush(danger ? palette.dangerSubtle : palette.successSubtle);
      painter.drawRoundedRect(pill, 10, 10);
      painter.setFont(font);
      painter.setPen(color);
      painter.drawText(pill, Qt::AlignCenter, row.badge->text);
      // The path's right edge moves left of the badge, with a 12 px gap.
      right = static_cast<int>(pill.left()) - 12;
    }

    const int left = box.right() + 14;
    const int width = right - left;
    // In a very narrow row, the path and date are skipped rather than drawn at zero or negative
    // width.
    if (width <= 0) return;
    const int mid = rect.top() + rect.height() / 2;
    QFont pathFace = pathFont(13);
    pathFace.setStrikeOut(isSent(row));
    painter.setFont(pathFace);
    painter.setPen(isSent(row) ? palette.textMuted : palette.textPrimary);
    painter.drawText(QRect(left, rect.top(), width, mid - rect.top()), Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine,
                     QFontMetrics(pathFace).elidedText(row.title, Qt::ElideRight, width));
    const QFont dateFont = uiFont(12, QFont::Normal);
    painter.setFont(dateFont);
    painter.setPen(palette.textMuted);
    painter.drawText(QRect(left, mid + 3, width, rect.bottom() - mid - 3), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                     QFontMetrics(dateFont).elidedText(row.subtitle, Qt::ElideRight, width));
  }
};

}  // namespace

DuplicatesScreen::DuplicatesScreen(ProviderScope& scope, QWidget* parent) : QWidget(parent), scope_(scope) {
  // The controller is shared with the provider, so the sets it holds survive this screen.
  duplicates_ = scope_.read(duplicatesProvider);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* band = new ScreenBand(AppIcons::contentCopy, QStringLiteral("Duplicate File Finder"));
  band->status()->setText(QStringLiteral("Identifies identical files using fast multi-tier SHA-256 hash comparison"));
  // The folder of the sets shown, when the user comes back to them.
  folder_ = new QLineEdit(duplicates_->state().currentPath);
  folder_->setPlaceholderText(QStringLiteral("Folder path (e.g. ") + defaultDuplicatesFolder() + QStringLiteral(")"));
  folder_->setFont(pathFont(13));
  folder_->setMinimumWidth(280);
  QAction* folderIcon = folder_->addAction(QIcon(), QLineEdit::LeadingPosition);
  // Runs again on each theme change, so the field style and folder icon follow the palette.
  followTheme(folder_, [this, folderIcon](const AppPalette& palette) {
    styleTextField(folder_, palette, 7);
    folderIcon->setIcon(glyphIcon(AppIcons::folder, palette.textMuted, 18));
  });
  band->addControl(folder_);
  find_ = new PrimaryButton(QStringLiteral("Find Duplicates"), AppIcons::search);
  find_->setPadding(9, 18);
  connect(find_, &QPushButton::clicked, this, &DuplicatesScreen::findDuplicates);
  band->addControl(find_);
  column->addWidget(band);

  auto* page = new QVBoxLayout;
  page->setContentsMargins(24, 16, 24, 12);
  page->setSpacing(12);
  // The buttons wrap under the summary in a narrow window rather than squeezing their texts.
  actionsRow_ = new QWidget;
  WrapLayout* actions = WrapLayout::flow(actionsRow_, 10, 10);
  summary_ = themedLabel({}, 14, QFont::DemiBold, &AppPalette::textPrimary);
  summary_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  actions->addWidget(summary_);
  // `mode` points to a string literal, so capturing the pointer in the click handler stays valid.
  const auto autoSelect = [this, actions](const QString& text, const char* mode) {
    auto* button = new SecondaryButton(text);
    button->setPadding(6, 14);
    connect(button, &QPushButton::clicked, this, [this, mode] { duplicates_->applyAutoSelect(QString::fromLatin1(mode)); });
    actions->addWidget(button);
    return button;
  };
  keepNewest_ = autoSelect(QStringLiteral("Keep Newest"), "keep_newest");
  keepOldest_ = autoSelect(QStringLiteral("Keep Oldest"), "keep_oldest");
  keepShortest_ = autoSelect(QStringLiteral("Keep Shortest Path"), "keep_shortest");
  // Starts with no text; `showState` fills in the count and bytes.
  delete_ = new PrimaryButton({}, AppIcons::deleteIcon, &AppPalette::danger);
  delete_->setPadding(7, 16);
  connect(delete_, &QPushButton::clicked, this, [this] { confirmDelete(); });
  actions->addWidget(delete_);
  page->addWidget(actionsRow_);

  body_ = new QStackedWidget;
  body_->addWidget(new LoadingState(QStringLiteral("Computing file hashes & comparing duplicates...")));
  body_->addWidget(new EmptyState({.icon = AppIcons::contentCopy,
                                   .title = QStringLiteral("No duplicate files found"),
                                   .message = QStringLiteral("Select a folder above and click Find Duplicates to start scanning.")}));
  list_ = new RowListView;
  auto* card = new DuplicateGroupCard(list_);
  const std::vector<RowAction> rowActions{
      {AppIcons::folderOpen, QStringLiteral("Show in Explorer"), kShowInExplorer, &AppPalette::textSecondary}};
  list_->setRowDelegate(card);
  list_->setActions(rowActions);
  list_->onCheckToggled = liveness_.bind([this](const ListRow& row, bool) {
    // Heading rows give no copy and are ignored. The checked flag is ignored too: the controller
    // flips its own mark, so the list and the state cannot disagree.
    if (const std::optional<CopyRef> copy = copyOf(row)) toggleCopy(copy->hash, copy->path);
  });
  list_->onAction = liveness_.bind([this](const ListRow& row, const QString& action) {
    const std::optional<CopyRef> copy = copyOf(row);
    if (copy && action == kShowInExplorer) showInExplorer(copy->path);
  });
  body_->addWidget(list_);
  page->addWidget(body_, 1);
  column->addLayout(page, 1);

  // Fills the controls from the current state at once, before the first change arrives through the
  // watch.
  showState(duplicates_->state());
  watch_ = scope_.watch(duplicatesProvider, liveness_.bind([this](const DuplicatesState& state) { showState(state); }));
}

DuplicatesScreen::~DuplicatesScreen() = default;

void DuplicatesScreen::showState(const DuplicatesState& state) {
  find_->setText(state.isScanning ? QStringLiteral("Scanning...") : QStringLiteral("Find Duplicates"));
  find_->setEnabled(!state.isScanning);
  find_->setBusy(state.isScanning);

  // With no sets, the summary, rule and delete buttons are hidden together.
  actionsRow_->setVisible(!state.groups.empty());
  summary_->setText(QString::number(state.groups.size()) + QStringLiteral(" duplicate groups (") +
                    toReadableFileSize(state.totalWastedBytes()) + QStringLiteral(" wasted)"));
  const int64_t count = state.selectedFilesCount();
  // Hidden when the marks send no copy, for example when only whole sets are marked and each keeps
  // its first copy.
  delete_->setVisible(count > 0);
  delete_->setEnabled(!state.isCleaning);
  delete_->setBusy(state.isCleaning);
  delete_->setText(QStringLiteral("Delete ") + QString::number(count) + QStringLiteral(" Copies (") +
                   toReadableFileSize(state.selectedWastedBytes()) + QStringLiteral(")"));

  // Indices follow the order the pages were added. A scan shows the loading page even when older
  // sets exist.
  body_->setCurrentIndex(state.isScanning ? 0 : state.groups.empty() ? 1 : 2);
  showRows(state.groups);
}

void DuplicatesScreen::showRows(const std::vector<DuplicateGroup>& groups) {
  // When only some sets changed or went, the list is patched in place and the full rebuild below
  // is skipped.
  if (showChangedSets(groups)) return;
  std::vector<ListRow> rows;
  size_t count = 0;
  // One heading plus one row per copy for each set.
  for (const DuplicateGroup& group : groups) count += 1 + group.items.size();
  rows.reserve(count);
  for (const DuplicateGroup& group : groups) appendRows(group, rows);
  list_->setRows(std::move(rows));
  // Kept so the next state can be compared set by set.
  shown_ = groups;
}

bool DuplicatesScreen::showChangedSets(const std::vector<DuplicateGroup>& groups) {
  // Past this many sets gone, the list's own comparison of all rows is as quick.
  constexpr int kMostSetsGone = 32;
  // Nothing shown yet, for example on the first state, always takes the full rebuild.
  if (shown_.empty()) return false;
  std::vector<RowReplacement> changes;
  std::vector<std::pair<size_t, size_t>> changed;  // a set shown, and what it is now
  std::vector<size_t> gone;                         // sets shown that went
  int row = 0;
  size_t next = 0;
  for (size_t i = 0; i < shown_.size(); ++i) {
    const DuplicateGroup& shown = shown_[i];
    const int rows = 1 + static_cast<int>(shown.items.size());
    // Only the next new set can match a shown one. A set added or moved in order leaves `next`
    // short and fails at the end.
    if (next < groups.size() && groups[next].hash == shown.hash) {
      if (!(groups[next] == shown)) {
        RowReplacement change{row, rows, {}};
        appendRows(groups[next], change.rows);
        changes.push_back(std::move(change));
        changed.emplace_back(i, next);
      }
      ++next;
    } else if (gone.size() == kMostSetsGone) {
      return false;
    } else {
      // A replacement with no rows removes the set's heading and copies.
      changes.push_back({row, rows, {}});
      gone.push_back(i);
    }
    // `row` counts rows as shown before any change. With sets A and B of three copies each, B
    // starts at row 4.
    row += rows;
  }
  // New sets remain in `groups`, for example after a fresh scan, so no patch can describe them.
  if (next != groups.size()) return false;
  // Identical sets leave the list untouched.
  if (changes.empty()) return true;
  list_->replaceRows(std::move(changes));
  // The same changes to the sets kept as shown, rather than a copy of them all.
  for (const auto& [at, now] : changed) shown_[at] = groups[now];
  // Changed indices are applied first, while they still refer to the old order. The removals then
  // run from the back so the earlier indices stay valid.
  for (auto at = gone.rbegin(); at != gone.rend(); ++at) shown_.erase(shown_.begin() + static_cast<std::ptrdiff_t>(*at));
  return true;
}

void DuplicatesScreen::appendRows(const DuplicateGroup& group, std::vector<ListRow>& rows) {
  ListRow heading;
  // The separator first, so a heading key never equals a copy key, which starts with a hash.
  heading.key = kKeySeparator + group.hash;
  heading.isHeading = true;
  heading.title = QStringLiteral("Size: ") + toReadableFileSize(group.fileSize);
  heading.subtitle = RowText::later(hashBadge, 0, group.hash);
  heading.trailing = RowText::later(copiesText, group.wastedBytes, QString::number(group.items.size()));
  rows.push_back(std::move(heading));
  for (size_t i = 0; i < group.items.size(); ++i) {
    const DuplicateItem& item = group.items[i];
    ListRow row;
    // `copyOf` splits this key back into hash and path.
    row.key = group.hash + kKeySeparator + item.path;
    row.checkable = true;
    row.checked = item.isSelected;
    row.title = item.path;
    row.subtitle = RowText::later(modifiedText, item.modifiedTime);
    // The badge tells what a removal does with the copy; a set marked whole keeps its first.
    row.badge = DuplicatesState::sendsCopy(group, i) ? deleteBadge() : keepBadge();
    row.tooltip = item.path;
    rows.push_back(std::move(row));
  }
}

std::optional<DuplicatesScreen::CopyRef> DuplicatesScreen::copyOf(const ListRow& row) {
  // A copy's key is its set's hash, the separator and its path; a heading's starts with the
  // separator. A hash holds no separator, so the first one ends it.
  const qsizetype separator = row.key.indexOf(kKeySeparator);
  // A separator at 0 marks a heading; -1 means the key has none. Both give no copy.
  if (row.isHeading || separator <= 0) return std::nullopt;
  // Everything after the first separator is the path, so a path that itself holds the separator
  // comes back whole.
  return CopyRef{row.key.left(separator), row.key.mid(separator + 1)};
}

void DuplicatesScreen::findDuplicates() {
  // A click during a scan starts nothing; the returned future is not kept.
  if (duplicates_->state().isScanning) return;
  duplicates_->scanFolder(folder_->text().trimmed());
}

void DuplicatesScreen::toggleCopy(const QString& hash, const QString& path) { duplicates_->toggleItem(hash, path); }

void DuplicatesScreen::showInExplorer(const QString& path) {
  showInFileManager(this, path);
}

ConfirmDialog* DuplicatesScreen::confirmDelete() {
  const DuplicatesState& state = duplicates_->state();
  const int64_t count = state.selectedFilesCount();
  // Uses the same figures as the delete button, so the dialog never offers an empty removal.
  if (count == 0 || state.isCleaning) return nullptr;
  auto* dialog = new ConfirmDialog(
      this, ConfirmDialogContent{
                .icon = AppIcons::deleteIcon,
                .title = QStringLiteral("Move Duplicates to Recycle Bin?"),
                .message = QStringLiteral("Are you sure you want to move ") + QString::number(count) +
                           QStringLiteral(" duplicate files (") + toReadableFileSize(state.selectedWastedBytes()) +
                           QStringLiteral(") to the Windows Recycle Bin?\n\nOne copy of each duplicate set will be kept."),
                .confirmText = QStringLiteral("Delete Duplicates"),
                .confirmIcon = AppIcons::deleteIcon,
            });
  // Captures the controller's shared pointer rather than the screen, so the removal runs on the
  // controller that outlives the screen.
  connect(dialog, &ModalOverlay::accepted, this, [duplicates = duplicates_] { duplicates->deleteSelected(); });
  dialog->open();
  return dialog;
}

// `isVisibleTo(this)` judges visibility relative to the screen, so the text reads right even when
// the screen itself is not shown.
QString DuplicatesScreen::summaryText() const { return actionsRow_->isVisibleTo(this) ? summary_->text() : QString(); }

// The cases follow the order the stack's pages were added in the constructor.
QString DuplicatesScreen::bodyName() const {
  switch (body_->currentIndex()) {
    case 0:
      return QStringLiteral("scanning");
    case 1:
      return QStringLiteral("empty");
    default:
      return QStringLiteral("list");
  }
}

}  // namespace volmera
