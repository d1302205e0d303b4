/*
 * Paints each program row of the uninstaller list and makes its two right-hand buttons pressable.
 * The delegate's static rectangle functions are the one source of button geometry: paint draws
 * with them, and the view's buttonRect hands the same rectangles to the row list through the
 * controlsOf override, so what is drawn and what is hit-tested match. The view owns the set of row
 * keys that get a folder button, and the delegate reads it through a pointer, so setRows must
 * assign the set before the rows are painted. pressControl maps a pressed control's index back to
 * one of the two buttons.
 */
#include "app/features/uninstaller/app_card_list.h"

#include <QPainter>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"

namespace volmera {
namespace {

// The folder button sits kSpacing to the left of Uninstall, which ends kRightPadding inside the
// row's right edge; both are centred vertically on the row.
constexpr int kRightPadding = 8;
constexpr int kButtonHeight = 30;
constexpr int kButtonPadding = 14;
constexpr int kFolderSize = 32;
constexpr int kSpacing = 6;

// One string serves three purposes: the drawn label, the width measurement and the control's name.
const QString& uninstallText() {
  static const QString text = QStringLiteral("Uninstall");
  return text;
}
QFont uninstallFont() { return uiFont(13, QFont::DemiBold); }

// The width the buttons take from the row's right, their spacing before the size included.
int buttonsWidth(const QRect& rowRect) {
  // QRect::right() is inclusive, hence the +1. For example, with right() = 799 and an Uninstall
  // button 100 wide, Uninstall's left edge is 692 and the folder's is 654, so this returns 799 -
  // 654 + 1 + 6 = 152.
  return rowRect.right() - AppCardDelegate::openFolderRect(rowRect).left() + 1 + kSpacing;
}

}  // namespace

// ---- AppCardDelegate ----

AppCardDelegate::AppCardDelegate(const QSet<QString>* keysWithFolder, QObject* parent)
    : RowListDelegate(parent), keysWithFolder_(keysWithFolder) {}

QRect AppCardDelegate::uninstallRect(const QRect& rowRect) {
  // The width follows the label: its advance in the 13 pt demibold font, plus kButtonPadding on
  // each side, measured from font metrics on every call.
  const int width = QFontMetrics(uninstallFont()).horizontalAdvance(uninstallText()) + 2 * kButtonPadding;
  // Because right() is inclusive, the +1 makes the button's last pixel fall exactly kRightPadding
  // inside the row.
  return {rowRect.right() - kRightPadding - width + 1, rowRect.center().y() - kButtonHeight / 2 + 1, width,
          kButtonHeight};
}

QRect AppCardDelegate::openFolderRect(const QRect& rowRect) {
  // The folder rectangle is placed relative to Uninstall, so it has a fixed place even on rows
  // that never draw it.
  const QRect uninstall = uninstallRect(rowRect);
  return {uninstall.left() - kSpacing - kFolderSize, rowRect.center().y() - kFolderSize / 2 + 1, kFolderSize,
          kFolderSize};
}

void AppCardDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  // This assumes the index comes from a RowListModel; heading rows are left entirely to the base
  // painter.
  const ListRow& row = static_cast<const RowListModel*>(index.model())->rowAt(index.row());
  if (row.isHeading) {
    RowListDelegate::paint(painter, option, index);
    return;
  }
  const AppPalette palette = AppPalette::of(option.widget);
  const QRect rect = option.rect;
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  // The row's hover and selection fill spans the buttons too; the row list paints the rest in
  // the room left of them.
  const bool selected = option.state & QStyle::State_Selected;
  if (selected || (option.state & QStyle::State_MouseOver)) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(selected ? palette.accentSubtle : palette.hover);
    painter->drawRoundedRect(QRectF(rect).adjusted(2, 1, -2, -1), 8, 8);
  }
  painter->restore();

  // The base painter receives the row narrowed by the button column and stripped of its selected
  // and hover states. That way it draws no second fill and puts no text under the buttons.
  QStyleOptionViewItem rest = option;
  rest.rect = rect.adjusted(0, 0, -buttonsWidth(rect), 0);
  rest.state &= ~(QStyle::State_Selected | QStyle::State_MouseOver);
  RowListDelegate::paint(painter, rest, index);
  // Disabled rows draw no buttons, and buttonRect reports none for them, so they cannot be pressed
  // either.
  if (!row.enabled) return;

  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);
  if (keysWithFolder_->contains(row.key)) {
    painter->setFont(iconFont(20));
    painter->setPen(palette.textSecondary);
    painter->drawText(openFolderRect(rect), Qt::AlignCenter, AppIcons::folderOpen.glyph());
  }
  // The half-pixel inset puts the 1 px antialiased border on pixel centres, keeping it inside the
  // rectangle.
  const QRectF button = QRectF(uninstallRect(rect)).adjusted(0.5, 0.5, -0.5, -0.5);
  painter->setPen(QPen(palette.dangerBorder, 1));
  painter->setBrush(palette.dangerSubtle);
  painter->drawRoundedRect(button, 8, 8);
  painter->setFont(uninstallFont());
  painter->setPen(palette.danger);
  painter->drawText(button, Qt::AlignCenter, uninstallText());
  painter->restore();
}

// ---- AppCardListView ----

AppCardListView::AppCardListView(QWidget* parent) : RowListView(parent), delegate_(&keysWithFolder_) {
  // keysWithFolder_ is declared before delegate_, so the pointer the delegate holds refers to a
  // member that is already constructed and lives as long as the view.
  setRowDelegate(&delegate_);
}

void AppCardListView::setRows(std::vector<ListRow> rows, QSet<QString> keysWithFolder) {
  // The buttons a row shows change with the set, which the rows' records do not hold.
  const bool buttonsChanged = keysWithFolder != keysWithFolder_;
  keysWithFolder_ = std::move(keysWithFolder);
  RowListView::setRows(std::move(rows));
  if (buttonsChanged) viewport()->update();
}

std::optional<QRect> AppCardListView::buttonRect(int row, Button button) const {
  // Rows that are out of range, headings or disabled have no buttons.
  if (row < 0 || row >= rowModel().rowCount()) return std::nullopt;
  const ListRow& shown = rowModel().rowAt(row);
  if (shown.isHeading || !shown.enabled) return std::nullopt;
  const QRect rect = visualRect(rowModel().index(row));
  if (button == Button::uninstall) return AppCardDelegate::uninstallRect(rect);
  // Uninstall is returned for every eligible row; the folder button only for keys in the set.
  if (!keysWithFolder_.contains(shown.key)) return std::nullopt;
  return AppCardDelegate::openFolderRect(rect);
}

std::vector<RowControl> AppCardListView::controlsOf(int row) const {
  std::vector<RowControl> controls;
  // This order fixes the control indices: with a folder, 0 is the folder and 1 is Uninstall;
  // without one, 0 is Uninstall. pressControl relies on that.
  for (const Button button : {Button::openFolder, Button::uninstall}) {
    const std::optional<QRect> rect = buttonRect(row, button);
    if (!rect) continue;
    const QString name = button == Button::uninstall ? uninstallText() : QStringLiteral("Open Install Location");
    controls.push_back({*rect, *rect, name, button == Button::uninstall ? QString() : name, false});
  }
  return controls;
}

void AppCardListView::pressControl(const ListRow& row, size_t control) {
  // Index 0 means the folder only when the row has one; any other case, including 0 on a
  // folder-less row, is Uninstall.
  const bool folder = control == 0 && keysWithFolder_.contains(row.key);
  const auto& act = folder ? onOpenFolder : onUninstall;
  // If the callback is unset, the press does nothing.
  if (act) act(row);
}

}  // namespace volmera
