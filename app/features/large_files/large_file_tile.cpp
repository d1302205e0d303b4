/*
 * Builds and paints the large-files list's tiles. LargeFileFactsCache keeps each file's texts,
 * icon and safety rating by path and rebuilds them only when size or modified time changes;
 * largeFileTile folds a file and its facts into a ListRow and the extra fields this delegate reads
 * by model row. One Layout, computed from a row's rect, serves painting, the tooltip test and the
 * badge and bar rects callers ask for.
 */
#include "app/features/large_files/large_file_tile.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_style.h"
#include "app/features/large_files/large_files_texts.h"
#include "app/widgets/themed_label.h"

namespace volmera {
namespace {

constexpr int kPadding = 12;
constexpr int kKindBox = 36;
constexpr int kBadgeHeight = 18;
constexpr int kBadgeGap = 6;
constexpr int kSizeColumn = 86;
constexpr int kLeastMiddle = 220;  // below this the bar and date give way to the name

QFont nameFont() { return uiFont(14, QFont::DemiBold); }
QFont badgeFont() { return uiFont(10, QFont::Bold); }
QFont detailFont() { return uiFont(12, QFont::Normal); }
QFont sizeFont() { return uiFont(14, QFont::Bold); }

// Text plus 6 px padding a side, and 14 more when the badge carries an icon; for example, 40 px of
// text with an icon gives 66.
int badgeWidth(const QString& text, bool withIcon) {
  return QFontMetrics(badgeFont()).horizontalAdvance(text) + 12 + (withIcon ? 14 : 0);
}

void drawText(QPainter& painter, const QRect& rect, const QString& text, const QFont& font, const QColor& color,
              Qt::TextElideMode mode, int alignment) {
  if (rect.width() <= 0 || text.isEmpty()) return;
  painter.setFont(font);
  painter.setPen(color);
  painter.drawText(rect, alignment | Qt::TextSingleLine, painter.fontMetrics().elidedText(text, mode, rect.width()));
}

}  // namespace

const LargeFileFacts& LargeFileFactsCache::of(const FileNode& file) {
  // A cached entry is reused only while size and modified time still match; otherwise its facts
  // are rebuilt and insert replaces the old entry under the same path.
  auto found = facts_.find(file.path);
  if (found != facts_.end() && found->sizeBytes == file.sizeBytes && found->modifiedTime == file.modifiedTime) {
    return *found;
  }
  LargeFileFacts facts;
  facts.sizeBytes = file.sizeBytes;
  facts.modifiedTime = file.modifiedTime;
  facts.safety = classifyFileSafety(file);
  facts.sizeText = toReadableFileSize(file.sizeBytes);
  facts.modifiedText = modifiedText(file);
  facts.extensionBadge = file.extension.toUpper();
  facts.icon = fileTypeIcon(file.extension);
  return *facts_.insert(file.path, std::move(facts));
}

void LargeFileFactsCache::trim(size_t listed) {
  // Drops the whole cache once it holds more than twice the listed count plus 256, so files no
  // longer listed cannot pile up; for example, with 100 listed, 457 entries clear it. Any
  // reference of() returned becomes invalid then.
  if (static_cast<size_t>(facts_.size()) > 2 * listed + 256) facts_.clear();
}

LargeFileTile largeFileTile(const FileNode& file, const LargeFileFacts& facts, bool selected, int64_t firstBytes) {
  LargeFileTile tile;
  tile.row.key = file.path;
  tile.row.icon = facts.icon;
  tile.row.title = file.name;
  tile.row.subtitle = file.path;
  tile.row.subtitleIsPath = true;
  tile.row.trailing = facts.sizeText;
  tile.row.trailingDetail = facts.modifiedText;
  tile.row.checkable = true;
  tile.row.checked = selected;
  tile.extra.modified = facts.modifiedText;
  tile.extra.extensionBadge = facts.extensionBadge;
  tile.extra.safety = facts.safety;
  tile.extra.barFraction = sizeBarFraction(file.sizeBytes, firstBytes);
  return tile;
}

struct LargeFileTileDelegate::Layout {
  QRect kind;
  QRect name;
  QRect extensionBadge;  // empty when there is none
  QRect safetyBadge;
  QRect path;
  QRect bar;   // empty when the row is too narrow for it
  QRect date;
  QRect size;
};

const LargeFileTileExtra* LargeFileTileDelegate::extraOf(const QModelIndex& index) const {
  const auto row = static_cast<size_t>(index.row());
  // An invalid index or a row past extras_ gives null, and callers then paint nothing or return an
  // empty rect.
  return index.isValid() && row < extras_.size() ? &extras_[row] : nullptr;
}

LargeFileTileDelegate::Layout LargeFileTileDelegate::layoutOf(const QRect& rect, const ListRow& row,
                                                              const LargeFileTileExtra& extra) const {
  Layout layout;
  const int mid = rect.top() + rect.height() / 2;
  // Columns fill in from both edges: checkbox and kind box from the left; actions, size, then the
  // optional bar and date from the right; the name, badges and path share what lies between.
  int left = checkRect(rect).right() + 1 + kPadding;
  layout.kind = QRect(left, rect.center().y() - kKindBox / 2 + 1, kKindBox, kKindBox);
  left = layout.kind.right() + 1 + kPadding;

  // With actions the size column ends 10 px before the first action, else at the padding.
  int right = (actions().empty() ? rect.right() - kPadding : actionRect(rect, 0).left() - 10);
  const int sizeWidth = std::max(kSizeColumn, QFontMetrics(sizeFont()).horizontalAdvance(row.trailing));
  layout.size = QRect(right - sizeWidth + 1, rect.top(), sizeWidth, rect.height());
  right = layout.size.left() - 16;

  // The date column is sized for a full-length sample in the detail font plus 12, whatever the
  // real text.
  const int dateWidth = QFontMetrics(detailFont()).horizontalAdvance(QStringLiteral("0000-00-00 00:00")) + 12;
  const int barColumn = kBarWidth + 10 + dateWidth;
  // Bar and date appear only while the middle keeps kLeastMiddle px beside them and a 16 px gap:
  // the space needs right − left ≥ kBarWidth + 10 + dateWidth + 16 + 220. Otherwise both rects
  // stay empty and paint skips them.
  if (right - barColumn - 16 - left >= kLeastMiddle) {
    layout.date = QRect(right - dateWidth + 1, rect.top(), dateWidth, rect.height());
    layout.bar = QRect(layout.date.left() - 10 - kBarWidth, rect.center().y() - 2, kBarWidth, 6);
    right = layout.bar.left() - 16;
  }

  // First line: the name as wide as it needs (cut when the badges would not fit), then badges.
  const int safetyWidth = badgeWidth(QString::fromUtf8(textsOf(extra.safety).badgeLabel), true);
  const int extensionWidth = extra.extensionBadge.isEmpty() ? 0 : badgeWidth(extra.extensionBadge, false) + kBadgeGap;
  // The name gets its natural width, capped at the middle less both badges and their gaps and
  // never below 0, so badges sit right after a short name and a long one is elided.
  const int room = std::max(0, right - left + 1 - safetyWidth - extensionWidth - kBadgeGap);
  const int nameWidth = std::min(room, QFontMetrics(nameFont()).horizontalAdvance(row.title) + 1);
  const int lineTop = rect.top() + 8;
  // The first line runs from 8 px below the top to the middle, with badges centred in it.
  const int lineHeight = mid - lineTop;
  layout.name = QRect(left, lineTop, nameWidth, lineHeight);
  int x = layout.name.right() + 1 + kBadgeGap;
  const int badgeTop = lineTop + (lineHeight - kBadgeHeight) / 2;
  if (!extra.extensionBadge.isEmpty()) {
    layout.extensionBadge = QRect(x, badgeTop, extensionWidth - kBadgeGap, kBadgeHeight);
    x = layout.extensionBadge.right() + 1 + kBadgeGap;
  }
  layout.safetyBadge = QRect(x, badgeTop, safetyWidth, kBadgeHeight);
  layout.path = QRect(left, mid + 3, right - left + 1, rect.bottom() - 8 - mid - 3);
  return layout;
}

QRect LargeFileTileDelegate::safetyBadgeRect(const QRect& rowRect, const QModelIndex& index) const {
  const LargeFileTileExtra* extra = extraOf(index);
  // Each rect query recomputes the layout from the given row rect, so it matches what paint draws
  // there.
  return extra ? layoutOf(rowRect, rowOf(index), *extra).safetyBadge : QRect();
}

QRect LargeFileTileDelegate::sizeBarRect(const QRect& rowRect, const QModelIndex& index) const {
  const LargeFileTileExtra* extra = extraOf(index);
  return extra ? layoutOf(rowRect, rowOf(index), *extra).bar : QRect();
}

int LargeFileTileDelegate::heightOf(const ListRow&) const { return kTileHeight; }

void LargeFileTileDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
  const LargeFileTileExtra* extra = extraOf(index);
  if (!extra) return;
  const ListRow& row = rowOf(index);
  const AppPalette palette = AppPalette::of(option.widget);
  const QRect rect = option.rect;
  const Layout layout = layoutOf(rect, row, *extra);
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  // A chosen file is outlined in the accent and tinted; the pointer's or keyboard's row is lit.
  const QRectF card = QRectF(rect).adjusted(2.5, 2.5, -2.5, -2.5);
  // Selection or hover counts as current, but a checked row's accent tint wins over both.
  const bool current = option.state & (QStyle::State_Selected | QStyle::State_MouseOver);
  painter->setPen(QPen(row.checked ? withOpacity(palette.accent, 0.7) : palette.border, 1));
  painter->setBrush(row.checked ? palette.accentSubtle : (current ? palette.hover : palette.surface));
  painter->drawRoundedRect(card, 10, 10);

  paintCheckBox(*painter, checkRect(rect), row.checked, palette);

  painter->setPen(Qt::NoPen);
  painter->setBrush(palette.surfaceAlt);
  painter->drawRoundedRect(QRectF(layout.kind), 8, 8);
  if (row.icon) {
    painter->setFont(iconFont(20));
    painter->setPen(palette.textSecondary);
    painter->drawText(layout.kind, Qt::AlignCenter, row.icon->glyph());
  }

  drawText(*painter, layout.name, row.title, nameFont(), palette.textPrimary, Qt::ElideRight,
           Qt::AlignLeft | Qt::AlignVCenter);
  if (!layout.extensionBadge.isEmpty()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette.surfaceAlt);
    painter->drawRoundedRect(QRectF(layout.extensionBadge), 4, 4);
    drawText(*painter, layout.extensionBadge, extra->extensionBadge, badgeFont(), palette.textSecondary,
             Qt::ElideRight, Qt::AlignCenter);
  }
  const SafetyMark mark = safetyMark(extra->safety);
  // mark.color is a pointer to a palette member, chosen per level by safetyMark.
  const QColor tint = palette.*mark.color;
  painter->setPen(QPen(withOpacity(tint, 0.45), 1));
  painter->setBrush(withOpacity(tint, 0.14));
  painter->drawRoundedRect(QRectF(layout.safetyBadge).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
  // The icon takes a 12 px cell 5 px in; the label starts at 19 px, past it, and stops 5 px short
  // of the right edge.
  const QRect iconRect(layout.safetyBadge.left() + 5, layout.safetyBadge.top(), 12, layout.safetyBadge.height());
  painter->setFont(iconFont(12));
  painter->setPen(tint);
  painter->drawText(iconRect, Qt::AlignCenter, mark.icon.glyph());
  drawText(*painter, layout.safetyBadge.adjusted(19, 0, -5, 0), QString::fromUtf8(textsOf(extra->safety).badgeLabel),
           badgeFont(), tint, Qt::ElideRight, Qt::AlignLeft | Qt::AlignVCenter);

  drawText(*painter, layout.path, row.subtitle, pathFont(12), palette.textSecondary, Qt::ElideMiddle,
           Qt::AlignLeft | Qt::AlignVCenter);

  // The date is drawn only with the bar, as layoutOf sets both or neither.
  if (!layout.bar.isEmpty()) {
    painter->setPen(Qt::NoPen);
    painter->setBrush(palette.surfaceAlt);
    painter->drawRoundedRect(QRectF(layout.bar), 3, 3);
    if (extra->barFraction > 0) {
      // Exactly the file's share of the first file's size, however thin that is.
      QRectF fill(layout.bar);
      // For example, with an 80 px bar a fraction of 0.25 fills 20 px; the radius drops below 3
      // for fills under 6 px so the rounded rect still fits.
      fill.setWidth(fill.width() * extra->barFraction);
      const qreal radius = std::min(3.0, fill.width() / 2);
      painter->setBrush(palette.accent);
      painter->drawRoundedRect(fill, radius, radius);
    }
    drawText(*painter, layout.date, extra->modified, detailFont(), palette.textMuted, Qt::ElideRight,
             Qt::AlignLeft | Qt::AlignVCenter);
  }
  drawText(*painter, layout.size, row.trailing, sizeFont(), palette.textPrimary, Qt::ElideLeft,
           Qt::AlignRight | Qt::AlignVCenter);

  for (size_t i = 0; i < actions().size(); ++i) {
    painter->setFont(iconFont(20));
    painter->setPen(palette.*actions()[i].color);
    painter->drawText(actionRect(rect, i), Qt::AlignCenter, actions()[i].icon.glyph());
  }
  painter->restore();
}

bool LargeFileTileDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) {
  // Only a tooltip over the safety badge is handled here, with that level's long text; other help
  // events, and tooltips elsewhere on the row, go to RowListDelegate.
  if (event->type() == QEvent::ToolTip) {
    const LargeFileTileExtra* extra = extraOf(index);
    if (extra && safetyBadgeRect(option.rect, index).contains(event->pos())) {
      QToolTip::showText(event->globalPos(), QString::fromUtf8(textsOf(extra->safety).tooltip), view->viewport());
      return true;
    }
  }
  return RowListDelegate::helpEvent(event, view, option, index);
}

}  // namespace volmera
