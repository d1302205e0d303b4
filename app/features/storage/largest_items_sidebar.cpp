/*
 * Provides the storage screen's largest-items pane and the bar that inspects one selected node.
 * FileRowItem paints one ranked row (medal badge, icon, name, size bar, and then either the size
 * or two inline buttons) and hands clicks and keys to std::function members that the sidebar sets
 * on every refill. LargestItemsSidebar filters the items with sidebarRows on each setItems, keeps
 * and refills its rows, builds spare rows ahead of time and reveals new ones a few per event-loop
 * turn through the scheduler, and keeps one Tab stop across the list that arrow keys move with
 * moveFocus. SelectedNodeInspector shows a single node's name, kind, path, size and share, and
 * forwards its buttons to its callbacks.
 */
#include "app/features/storage/largest_items_sidebar.h"

#include <algorithm>

#include <QButtonGroup>
#include <QEnterEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"
#include "app/widgets/app_divider.h"
#include "app/widgets/chips.h"
#include "app/core/theme/focus_mark.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/search_field.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {

void showNodeIcon(IconGlyph* glyph, const FileNode& node) {
  // Folders get the folder glyph in the accent colour; files get a glyph chosen by extension in
  // the success colour, the same choice FileRowItem's painting makes.
  glyph->setIcon(node.isDirectory ? AppIcons::folder : getFileIcon(node.extension));
  glyph->setColor(node.isDirectory ? &AppPalette::accent : &AppPalette::success);
}

// ---- FileRowItem ----

namespace {
// Row height is fixed here; heightForRows relies on it to size the pane for a number of rows.
constexpr int kRowHeight = 44;
constexpr int kButtonSize = 24;
}  // namespace

FileRowItem::FileRowItem(QWidget* parent) : QWidget(parent) {
  setFixedHeight(kRowHeight);
  setCursor(Qt::PointingHandCursor);
  setAttribute(Qt::WA_Hover);
  // Rows are not Tab stops by default; the sidebar grants TabFocus to one row at a time.
  setFocusPolicy(Qt::NoFocus);  // the sidebar gives one row the list's Tab stop
}

void FileRowItem::setRow(const SidebarRow& row, bool isSelected) {
  node_ = row.node;
  // Clamped so the bar never overflows its track or draws backwards: a fraction of 1.3 draws full
  // and -0.2 draws empty.
  fraction_ = std::clamp(row.fraction, 0.0, 1.0);
  rank_ = row.rank;
  isSelected_ = isSelected;
  update();
}

QRect FileRowItem::openButtonRect() const {
  // Two 24 px buttons sit at the right edge with an 8 px margin and a 2 px gap: in a row 300 wide,
  // the open button starts at x 242 and the delete button at x 268.
  return QRect(width() - 8 - 2 * kButtonSize - 2, (height() - kButtonSize) / 2, kButtonSize, kButtonSize);
}

QRect FileRowItem::deleteButtonRect() const {
  return QRect(width() - 8 - kButtonSize, (height() - kButtonSize) / 2, kButtonSize, kButtonSize);
}

void FileRowItem::paintEvent(QPaintEvent*) {
  const AppPalette palette = paletteFor(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
  if (isSelected_) {
    painter.setPen(QPen(palette.accentBorder, 1));
    painter.setBrush(withOpacity(palette.accent, 0.12));
    painter.drawRoundedRect(frame, 8, 8);
  } else if (isHovered_) {
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette.hover);
    painter.drawRoundedRect(frame, 8, 8);
  }

  // Rank badge: gold, slate and bronze for the first three.
  static const QColor kMedals[] = {QColor(0xD97706), QColor(0x64748B), QColor(0xB45309)};
  // Only ranks 1 to 3 index kMedals (as rank_ - 1); any other rank, 0 included, gets the plain
  // surface badge.
  const bool medal = rank_ >= 1 && rank_ <= 3;
  const QRect badge(8, (height() - 20) / 2, 30, 20);
  painter.setPen(Qt::NoPen);
  painter.setBrush(medal ? kMedals[rank_ - 1] : palette.surfaceAlt);
  painter.drawRoundedRect(badge, 4, 4);
  painter.setPen(medal ? QColor(Qt::white) : palette.textSecondary);
  painter.setFont(uiFont(10, QFont::Bold));
  painter.drawText(badge, Qt::AlignCenter, "#" + QString::number(rank_));

  const AppIcon icon = node_.isDirectory ? AppIcons::folder : getFileIcon(node_.extension);
  painter.setPen(node_.isDirectory ? palette.accent : palette.success);
  painter.setFont(iconFont(18));
  painter.drawText(QRect(44, 0, 22, height()), Qt::AlignCenter, icon.glyph());

  const int textLeft = 72;
  const int trailing = 72;
  // Name and bar run from x 72 to 72 px short of the right edge, which gives 156 px in a row 300
  // wide; clamped to 0 so a very narrow row draws nothing rather than a negative width.
  const int textWidth = std::max(0, width() - textLeft - trailing);
  painter.setFont(uiFont(12, QFont::Medium));
  painter.setPen(isSelected_ ? palette.accent : palette.textPrimary);
  const QString name = painter.fontMetrics().elidedText(node_.name, Qt::ElideRight, textWidth);
  painter.drawText(QRect(textLeft, 6, textWidth, 18), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, name);
  const QRectF track(textLeft, 28, textWidth, 4);
  painter.setPen(Qt::NoPen);
  painter.setBrush(palette.surfaceAlt);
  painter.drawRoundedRect(track, 2, 2);
  painter.setBrush(node_.isDirectory ? palette.accent : palette.success);
  // Fill width is the track width times fraction_, so a fraction of 0.5 on a 156 px track fills 78
  // px.
  painter.drawRoundedRect(QRectF(track.left(), track.top(), track.width() * fraction_, track.height()), 2, 2);

  // The trailing 72 px shows either the two buttons or the size text, never both.
  if (showsButtons()) {
    painter.setFont(iconFont(16));
    painter.setPen(palette.textSecondary);
    painter.drawText(openButtonRect(), Qt::AlignCenter, AppIcons::folderOpen.glyph());
    painter.setPen(palette.danger);
    painter.drawText(deleteButtonRect(), Qt::AlignCenter, AppIcons::deleteIcon.glyph());
  } else {
    painter.setFont(uiFont(11, QFont::Medium));
    painter.setPen(palette.textSecondary);
    painter.drawText(QRect(width() - trailing, 0, trailing - 8, height()), Qt::AlignRight | Qt::AlignVCenter,
                     toReadableFileSize(node_.sizeBytes));
  }
  if (hasFocus()) {
    // With an inline button focused, the mark hugs that button 2 px outside it; otherwise it rings
    // the whole row.
    const QRect mark = focusedButton_ ? (*focusedButton_ == 0 ? openButtonRect() : deleteButtonRect()).adjusted(-2, -2, 2, 2)
                                      : rect();
    paintFocusMark(painter, mark, palette, focusedButton_ ? 6 : 8);
  }
}

bool FileRowItem::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    // Every tooltip event is consumed: over a visible button its name shows, and anywhere else any
    // tooltip is hidden, so the row shows no tooltip of its own.
    const QPoint at = static_cast<QHelpEvent*>(event)->pos();
    if (showsButtons() && openButtonRect().contains(at)) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), "Open in Explorer", this);
    } else if (showsButtons() && deleteButtonRect().contains(at)) {
      QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), "Move to Recycle Bin", this);
    } else {
      QToolTip::hideText();
    }
    return true;
  }
  return QWidget::event(event);
}

void FileRowItem::enterEvent(QEnterEvent*) {
  isHovered_ = true;
  update();
}

void FileRowItem::leaveEvent(QEvent*) {
  isHovered_ = false;
  update();
}

void FileRowItem::mouseReleaseEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  // Acts only if the left button is released still inside the row, so pressing and dragging out
  // cancels; the buttons are tested before the tap.
  if (event->button() != Qt::LeftButton || !rect().contains(at)) return;
  if (showsButtons() && openButtonRect().contains(at)) {
    if (onOpenInExplorer) onOpenInExplorer();
  } else if (showsButtons() && deleteButtonRect().contains(at)) {
    if (onDelete) onDelete();
  } else if (onTap) {
    onTap();
  }
}

void FileRowItem::keyPressEvent(QKeyEvent* event) {
  const auto call = [](const std::function<void()>& action) {
    if (action) action();
  };
  const auto move = [this](int rowsDown) {
    if (onMoveFocus) onMoveFocus(rowsDown);
  };
  constexpr int kPage = 8;
  // A step larger than any list, so moveFocus's clamp lands Home and End on the first and last
  // rows.
  constexpr int kAll = 1 << 20;
  // Any modifier except the keypad one goes to the base class, so modified keys are not swallowed,
  // while keypad arrows still move the focus.
  if ((event->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) {
    QWidget::keyPressEvent(event);
    return;
  }
  switch (event->key()) {
    case Qt::Key_Up: move(-1); break;
    case Qt::Key_Down: move(1); break;
    case Qt::Key_PageUp: move(-kPage); break;
    case Qt::Key_PageDown: move(kPage); break;
    case Qt::Key_Home: move(-kAll); break;
    case Qt::Key_End: move(kAll); break;
    // With an inline button focused, Space and Enter both press it; on the row itself, Space taps
    // (selects) and Enter calls onOpen, which opens a folder and taps a file.
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (focusedButton_) {
        call(*focusedButton_ == 0 ? onOpenInExplorer : onDelete);
      } else {
        call(event->key() == Qt::Key_Space ? onTap : onOpen);
      }
      break;
    default:
      QWidget::keyPressEvent(event);
      return;
  }
  event->accept();
}

bool FileRowItem::focusNextPrevChild(bool next) {
  if (hasFocus()) {
    // While the row holds focus, Tab first steps between its two inline buttons;
    // stepThroughControls returns nothing when Tab should leave the row, and the button index is
    // then cleared before Qt moves on.
    if (const auto to = stepThroughControls(focusedButton_, 2, next)) {
      focusedButton_ = *to;
      update();
      return true;
    }
  }
  focusedButton_.reset();
  return QWidget::focusNextPrevChild(next);
}

void FileRowItem::focusInEvent(QFocusEvent* event) {
  // Tabbing into a row lands on the row itself, not on a button left over from before; focus given
  // for other reasons keeps the current button.
  if (event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason) focusedButton_.reset();
  // The list scrolls to the row the keyboard is on.
  for (QWidget* up = parentWidget(); up != nullptr; up = up->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(up)) {
      scroll->ensureWidgetVisible(this, 0, 0);
      break;
    }
  }
  QWidget::focusInEvent(event);
}

void FileRowItem::focusOutEvent(QFocusEvent* event) {
  // Leaving the row forgets the focused button, so the next visit starts on the row.
  focusedButton_.reset();
  QWidget::focusOutEvent(event);
}

// ---- LargestItemsSidebar ----

LargestItemsSidebar::LargestItemsSidebar(Callbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(16, 16, 16, 0);
  column->setSpacing(10);

  auto* heading = new QHBoxLayout;
  heading->addWidget(themedLabel("Largest Items", 14, QFont::DemiBold, &AppPalette::textPrimary));
  heading->addStretch();
  count_ = themedLabel("0 items", 12, QFont::Normal, &AppPalette::textSecondary);
  heading->addWidget(count_);
  column->addLayout(heading);

  search_ = volmera::searchField(QString::fromUtf8("Search items\u2026"));
  // textEdited fires only for the user's typing, so the setText that setItems makes does not echo
  // back into onSearchChanged.
  connect(search_, &QLineEdit::textEdited, this, [this](const QString& text) {
    if (callbacks_.onSearchChanged) callbacks_.onSearchChanged(text);
  });
  column->addWidget(search_);

  auto* chipsScroll = new QScrollArea;
  chipsScroll->setFrameShape(QFrame::NoFrame);
  chipsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  chipsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  chipsScroll->setWidgetResizable(true);
  chipsScroll->setFixedHeight(40);
  chipsScroll->setFocusPolicy(Qt::NoFocus);  // Tab goes to the chips themselves
  chipsScroll->setStyleSheet("QScrollArea { background: transparent; }");
  auto* chipRow = new QWidget;
  chipRow->setStyleSheet("background: transparent;");
  auto* chipLayout = new QHBoxLayout(chipRow);
  chipLayout->setContentsMargins(0, 0, 0, 0);
  chipLayout->setSpacing(6);
  // Each chip's key is what onCategoryChanged receives and what setItems compares with
  // categoryFilter to decide which chip is checked.
  for (const auto& [label, key] : {std::pair{"All", "all"}, std::pair{"Folders", "folder"}, std::pair{"Videos", "video"},
                                   std::pair{"Archives", "archive"}, std::pair{"Docs", "document"}}) {
    auto* chip = new ChoiceChip(label);
    const QString chipKey = key;
    connect(chip, &QPushButton::clicked, this, [this, chipKey] {
      if (callbacks_.onCategoryChanged) callbacks_.onCategoryChanged(chipKey);
    });
    chipLayout->addWidget(chip);
    chips_.emplace_back(chipKey, chip);
  }
  chipLayout->addStretch();
  chipsScroll->setWidget(chipRow);
  column->addWidget(chipsScroll);
  column->addWidget(new AppDivider(Qt::Horizontal));

  // Page 0 is the row list and page 1 the no-match label; showsNoMatch tests for page 1.
  body_ = new QStackedWidget;
  auto* list = new QScrollArea;
  list->setFrameShape(QFrame::NoFrame);
  list->setWidgetResizable(true);
  list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  list->setFocusPolicy(Qt::NoFocus);  // the rows are the list's Tab stop
  rowsHost_ = new QWidget;
  rowsHost_->setStyleSheet("background: transparent;");
  rowsLayout_ = new QVBoxLayout(rowsHost_);
  rowsLayout_->setContentsMargins(0, 0, 0, 0);
  rowsLayout_->setSpacing(2);
  // The trailing stretch packs the rows to the top; rows are inserted ahead of it at index
  // rows_.size().
  rowsLayout_->addStretch();
  list->setWidget(rowsHost_);
  list->setStyleSheet("QScrollArea { background: transparent; }");
  body_->addWidget(list);
  auto* noMatch = themedLabel("No items match filters", 13, QFont::Normal, &AppPalette::textSecondary);
  noMatch->setAlignment(Qt::AlignCenter);
  body_->addWidget(noMatch);
  column->addWidget(body_, 1);
  prepareSpareRows();
}

// A new row costs the event loop a third of a millisecond as Qt styles it: the hundred rows
// made at once when a scan first showed its results held the screen for tens of milliseconds.
// They are made beforehand instead, a few at each turn of the event loop.
void LargestItemsSidebar::prepareSpareRows() {
  // Builds at most kRowsPerTurn hidden rows per call, stopping when live and spare rows together
  // reach kSidebarRowLimit, then posts itself again while short of that.
  for (size_t made = 0; made < kRowsPerTurn && rows_.size() + spareRows_.size() < kSidebarRowLimit; ++made) {
    auto* row = new FileRowItem(rowsHost_);
    row->hide();
    spareRows_.push_back(row);
  }
  if (rows_.size() + spareRows_.size() < kSidebarRowLimit) scheduler().post(liveness_.bind([this] { prepareSpareRows(); }));
}

void LargestItemsSidebar::setItems(const std::vector<FileNode>& items, const std::optional<FileNode>& selectedNode,
                                   const QString& searchQuery, const QString& categoryFilter) {
  // Text is set only when it differs, so an edit that comes straight back does not reset the field
  // under the user's cursor.
  if (search_->text() != searchQuery) search_->setText(searchQuery);
  // Exactly the chip whose key equals categoryFilter is checked; an unknown filter leaves none
  // checked.
  for (const auto& [key, chip] : chips_) chip->setChecked(key == categoryFilter);

  const std::vector<SidebarRow> shown = sidebarRows(items, searchQuery, categoryFilter);
  count_->setText(QString::number(shown.size()) + " items");
  body_->setCurrentIndex(shown.empty() ? 1 : 0);

  // Rows are kept and refilled; only a change of length adds or removes any.
  while (rows_.size() > shown.size()) {
    delete rows_.back();
    rows_.pop_back();
  }
  while (rows_.size() < shown.size()) {
    FileRowItem* row = nullptr;
    if (spareRows_.empty()) {
      // With the pool empty a row is made on the spot; inserting it into rowsLayout_ moves it
      // under rowsHost_.
      row = new FileRowItem(this);
    } else {
      row = spareRows_.back();
      spareRows_.pop_back();
    }
    rowsLayout_->insertWidget(static_cast<int>(rows_.size()), row);
    rows_.push_back(row);
  }
  for (size_t i = 0; i < shown.size(); ++i) {
    FileRowItem* row = rows_[i];
    const FileNode node = shown[i].node;
    // Selection is matched by path, not by object identity.
    row->setRow(shown[i], selectedNode && selectedNode->path == node.path);
    // Each lambda holds its own copy of the node, so a row acts on the item it shows now, and the
    // callbacks are replaced on every refill.
    row->onTap = [this, node] { callbacks_.items.tap(node); };
    row->onOpen = [this, node] { node.isDirectory ? callbacks_.items.open(node) : callbacks_.items.tap(node); };
    row->onMoveFocus = [this, row](int rowsDown) { moveFocus(row, rowsDown); };
    row->onDelete = [this, node] { callbacks_.items.remove(node); };
    row->onOpenInExplorer = [this, node] { callbacks_.items.openInExplorer(node.path); };
  }
  // Tab stop and reveal are redone after the refill, since rows may have been added, removed or
  // reselected.
  keepOneTabStop();
  revealRows();
}

// Showing a row costs a fraction of a millisecond too: the rows not shown yet appear a few at
// each turn of the event loop, the first ones at once.
void LargestItemsSidebar::revealRows() {
  // Already-visible rows are skipped and not counted; hidden rows are shown up to kRowsPerTurn per
  // call, and one follow-up at most is posted (guarded by revealPosted_) until none are left.
  size_t revealed = 0;
  for (FileRowItem* row : rows_) {
    if (!row->isHidden()) continue;
    if (revealed++ == kRowsPerTurn) {
      if (!revealPosted_) {
        revealPosted_ = true;
        scheduler().post(liveness_.bind([this] {
          revealPosted_ = false;
          revealRows();
        }));
      }
      return;
    }
    row->show();
  }
}

void LargestItemsSidebar::moveFocus(FileRowItem* from, int rowsDown) {
  const auto at = std::find(rows_.begin(), rows_.end(), from);
  if (at == rows_.end()) return;
  // `from` was found in rows_, so the list is not empty and the clamp's upper bound is valid: from
  // index 3, PageUp (-8) lands on 0.
  const long index = std::clamp(static_cast<long>(at - rows_.begin()) + rowsDown, 0L, static_cast<long>(rows_.size()) - 1);
  FileRowItem* to = rows_[static_cast<size_t>(index)];
  // The single Tab stop moves with the focus: the old row loses it and the new row gains it before
  // taking focus.
  from->setFocusPolicy(Qt::NoFocus);
  to->setFocusPolicy(Qt::TabFocus);
  to->setFocus(Qt::OtherFocusReason);
}

// Tab reaches the list once: on the row that has the focus, else the selected one, else the first.
void LargestItemsSidebar::keepOneTabStop() {
  // A focused row wins; then the first selected row; then the first row; an empty list sets
  // nothing.
  FileRowItem* stop = nullptr;
  for (FileRowItem* row : rows_) {
    if (row->hasFocus()) stop = row;
  }
  for (FileRowItem* row : rows_) {
    if (stop == nullptr && row->isSelected()) stop = row;
  }
  if (stop == nullptr && !rows_.empty()) stop = rows_.front();
  for (FileRowItem* row : rows_) row->setFocusPolicy(row == stop ? Qt::TabFocus : Qt::NoFocus);
}

int LargestItemsSidebar::heightForRows(int rows) const {
  const QLayout* column = layout();
  const QMargins margins = column->contentsMargins();
  int height = margins.top() + margins.bottom();
  for (int i = 0; i < column->count(); ++i) {
    const QLayoutItem* item = column->itemAt(i);
    // Sums every column item's hinted height plus one spacing each, skipping the list itself,
    // whose height comes from the row count instead.
    if (item->widget() != body_) height += item->sizeHint().height() + column->spacing();
  }
  // Rows add 44 px each plus a 2 px gap between neighbours: 3 rows add 132 + 4 = 136 px.
  return height + rows * kRowHeight + std::max(0, rows - 1) * rowsLayout_->spacing();
}

QString LargestItemsSidebar::countText() const { return count_->text(); }
bool LargestItemsSidebar::showsNoMatch() const { return body_->currentIndex() == 1; }

QPushButton* LargestItemsSidebar::categoryChip(const QString& key) const {
  for (const auto& [chipKey, chip] : chips_) {
    if (chipKey == key) return chip;
  }
  // Null when no chip has that key.
  return nullptr;
}

// ---- SelectedNodeInspector ----

SelectedNodeInspector::SelectedNodeInspector(Callbacks callbacks, QWidget* parent)
    : QFrame(parent), callbacks_(std::move(callbacks)) {
  setObjectName("inspector");
  // The object-name selector limits the border and background to this frame, so child widgets do
  // not inherit them.
  followThemeWithStyleSheet(this, [](const AppPalette& palette) {
    return QString("QFrame#inspector { background: %1; border: 1px solid %2; border-radius: 10px; }")
        .arg(cssColor(palette.surface), cssColor(palette.accent));
  });
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(14, 10, 14, 10);
  row->setSpacing(12);
  icon_ = new IconGlyph(AppIcons::file, 28, &AppPalette::success);
  row->addWidget(icon_);

  auto* texts = new QVBoxLayout;
  texts->setSpacing(2);
  auto* nameRow = new QHBoxLayout;
  nameRow->setSpacing(8);
  name_ = new ElidedLabel;
  name_->setFont(uiFont(14, QFont::DemiBold));
  name_->setColor(&AppPalette::textPrimary);
  // As wide as the name while there is room, so that the tag follows it; cut when there is not.
  name_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  nameRow->addWidget(name_);
  kind_ = new QLabel("File");
  kind_->setFont(uiFont(10, QFont::DemiBold));
  followThemeWithStyleSheet(kind_, [](const AppPalette& palette) {
    return QString("color: %1; background: %2; border-radius: 4px; padding: 1px 6px;")
        .arg(cssColor(palette.textSecondary), cssColor(palette.surfaceAlt));
  });
  nameRow->addWidget(kind_);
  nameRow->addStretch(1);
  texts->addLayout(nameRow);
  path_ = new ElidedLabel;
  path_->setFont(pathFont(11));
  path_->setColor(&AppPalette::textSecondary);
  texts->addWidget(path_);
  row->addLayout(texts, 1);

  auto* figures = new QVBoxLayout;
  figures->setSpacing(2);
  size_ = themedLabel(QString(), 15, QFont::Bold, &AppPalette::accent);
  size_->setAlignment(Qt::AlignRight);
  share_ = themedLabel(QString(), 11, QFont::Normal, &AppPalette::textSecondary);
  share_->setAlignment(Qt::AlignRight);
  figures->addWidget(size_);
  figures->addWidget(share_);
  row->addLayout(figures);

  // The returned lambda holds a reference to a member of callbacks_, not a copy, and checks it at
  // each click, so an empty callback makes the button do nothing.
  auto call = [](const std::function<void()>& f) {
    return [&f] {
      if (f) f();
    };
  };
  auto* open = new IconButton(AppIcons::folderOpen, &AppPalette::textSecondary, "Open in Explorer");
  connect(open, &QToolButton::clicked, this, call(callbacks_.onOpenInExplorer));
  row->addWidget(open);
  auto* copy = new IconButton(AppIcons::contentCopy, &AppPalette::textSecondary, "Copy Path");
  connect(copy, &QToolButton::clicked, this, call(callbacks_.onCopyPath));
  row->addWidget(copy);

  explore_ = new QPushButton("Explore");
  explore_->setCursor(Qt::PointingHandCursor);
  followTheme(explore_, [this](const AppPalette& palette) {
    styleOutlinedButton(explore_, palette.accent, palette.accent, 6, 10);
    explore_->setIcon(glyphIcon(AppIcons::zoomIn, palette.accent, 16));
  });
  connect(explore_, &QPushButton::clicked, this, call(callbacks_.onExplore));
  row->addWidget(explore_);
  remove_ = new QPushButton("Delete");
  QPushButton* remove = remove_;
  remove->setObjectName("inspectorDelete");
  remove->setIcon(glyphIcon(AppIcons::deleteIcon, Qt::white, 16));
  remove->setCursor(Qt::PointingHandCursor);
  followTheme(remove, [remove](const AppPalette& palette) { styleFilledButton(remove, palette.danger, 6, 10); });
  connect(remove, &QPushButton::clicked, this, call(callbacks_.onDelete));
  for (QPushButton* button : {explore_, remove}) {
    button->setFocusPolicy(Qt::TabFocus);
    // Never cut to "Exp" or "Del": the name and the path give way instead.
    QSizePolicy fixed(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // A file has no "Explore", but its place stays, so "Delete" never moves with the selection.
    fixed.setRetainSizeWhenHidden(true);
    button->setSizePolicy(fixed);
  }
  row->addWidget(remove);
  auto* deselect = new IconButton(AppIcons::close, &AppPalette::textSecondary, "Deselect");
  connect(deselect, &QToolButton::clicked, this, call(callbacks_.onDeselect));
  row->addWidget(deselect);
}

void SelectedNodeInspector::resizeEvent(QResizeEvent* event) {
  QFrame::resizeEvent(event);
  // In a narrow pane "Explore" and "Delete" show their icons only (their names stay as
  // tooltips), so the name and the path keep room on the one line.
  const bool withNames = width() >= kButtonNamesMinWidth;
  // Accessible names are set either way, so the buttons keep their names while showing icons only;
  // the tooltip is cleared when the text already says the name.
  for (auto [button, name] : {std::pair{explore_, "Explore"}, std::pair{remove_, "Delete"}}) {
    button->setText(withNames ? name : "");
    button->setToolTip(withNames ? "" : name);
    button->setAccessibleName(name);
  }
}

void SelectedNodeInspector::setNode(const FileNode& node, int64_t scannedBytes) {
  showNodeIcon(icon_, node);
  name_->setText(node.name);
  kind_->setText(node.isDirectory ? "Folder" : "File");
  path_->setText(node.path);
  size_->setText(toReadableFileSize(node.sizeBytes));
  // Share is worked out by shareOfScanned from the node's size and the scan's total.
  share_->setText(shareOfScanned(node.sizeBytes, scannedBytes));
  // A file hides "Explore", but its retained space keeps "Delete" where it was.
  explore_->setVisible(node.isDirectory);
}

QString SelectedNodeInspector::shareText() const { return share_->text(); }

}  // namespace volmera
