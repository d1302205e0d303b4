/*
 * Draws the search screen's hit rows on top of the shared row list, and maps each search category
 * to its chip icon, hit icon and colour. paint hands heading rows, and rows it cannot resolve, to
 * the base delegate. For a hit row it draws from left to right: the card, the check box at
 * checkRect, the category square and the name line with its highlighted match and extension badge.
 * From the right it draws the action buttons at actionRect and then the size-and-date column. The
 * highlight text is the delegate's only state, and highlightSpan looks for it in each name at
 * paint time.
 */
#include "app/features/search/search_hit_delegate.h"

#include <algorithm>

#include <QPainter>
#include <QPainterPath>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/app_palette.h"

namespace volmera {
namespace {

// These are category icons that AppIcons does not supply. They are used only by the table in
// lookOf.
constexpr AppIcon kMovie{"movie", 0xe02c};
constexpr AppIcon kMusicNote{"music_note", 0xe405};
constexpr AppIcon kCode{"code", 0xe86f};
constexpr AppIcon kLaunch{"launch", 0xe895};

// Row geometry in pixels: the side of the category square, the width of the size-and-date column,
// and the gap between the parts.
constexpr int kIconSquare = 36;
constexpr int kTrailingWidth = 116;
constexpr int kGap = 12;

// The colour of the category whose hit icon `icon` is.
QColor colorOfHitIcon(const std::optional<AppIcon>& icon) {
  // The category is recovered from the icon alone, by code point: the first category in
  // kSearchCategories whose hit icon matches wins. A missing icon, or one that no category uses,
  // falls back to the all category's colour.
  for (SearchCategory category : kSearchCategories) {
    if (icon && lookOf(category).hitIcon.codePoint == icon->codePoint) return lookOf(category).color;
  }
  return lookOf(SearchCategory::all).color;
}

}  // namespace

const CategoryLook& lookOf(SearchCategory category) {
  // The table is built once, on the first call, and indexed by the enum's underlying value. Its
  // rows must therefore follow SearchCategory's enumerator order.
  static const CategoryLook looks[] = {
      {AppIcons::apps, AppIcons::file, searchColour(SearchColour::sky)},
      {AppIcons::document, AppIcons::document, searchColour(SearchColour::blue)},
      {AppIcons::image, AppIcons::image, searchColour(SearchColour::violet)},
      {kMovie, kMovie, searchColour(SearchColour::red)},
      {kMusicNote, kMusicNote, searchColour(SearchColour::orange)},
      {AppIcons::archive, AppIcons::archive, searchColour(SearchColour::gold)},
      {kCode, kCode, searchColour(SearchColour::green)},
      {kLaunch, kLaunch, searchColour(SearchColour::launchBlue)},
  };
  return looks[static_cast<size_t>(category)];
}

std::optional<std::pair<int, int>> highlightSpan(const QString& name, const QString& searchText) {
  // Example: name "Report.pdf" with search text " rep " gives needle "rep", found at 0, so the
  // result is (0, 3). Positions count QString characters of the name.
  const QString needle = searchText.trimmed();
  if (needle.isEmpty()) return std::nullopt;
  const qsizetype at = name.indexOf(needle, 0, Qt::CaseInsensitive);
  if (at < 0) return std::nullopt;
  return std::make_pair(static_cast<int>(at), static_cast<int>(needle.size()));
}

SearchHitDelegate::SearchHitDelegate(QObject* parent) : RowListDelegate(parent) {}

void SearchHitDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const {
  const auto* model = qobject_cast<const RowListModel*>(index.model());
  // A row is resolved only when the index is valid and belongs to a RowListModel. Anything else is
  // drawn by the base delegate.
  const ListRow* row = model != nullptr && index.isValid() ? &model->rowAt(index.row()) : nullptr;
  if (row == nullptr || row->isHeading) {
    RowListDelegate::paint(painter, option, index);
    return;
  }
  const AppPalette palette = AppPalette::of(option.widget);
  const QRect rect = option.rect;
  // Every pen, brush and font change below is undone by the restore at the end, so the painter is
  // returned as it came.
  painter->save();
  painter->setRenderHint(QPainter::Antialiasing);

  // The row as a card: a selected one is outlined and tinted in the accent colour. The focus is
  // marked by the list round the card, as in every list.
  const QRectF card = QRectF(rect).adjusted(2.5, 2.5, -2.5, -2.5);
  QColor fill = palette.surface;
  // A ticked row keeps its tint under the mouse; hover only shows on unticked rows.
  if (row->checked) {
    fill = withOpacity(palette.accentSubtle, 0.3);
  } else if (option.state & QStyle::State_MouseOver) {
    fill = palette.hover;
  }
  painter->setPen(QPen(row->checked ? palette.accent : palette.border, 1));
  painter->setBrush(fill);
  painter->drawRoundedRect(card, 10, 10);

  // The check box.
  const QRectF box = QRectF(checkRect(rect)).adjusted(0.5, 0.5, -0.5, -0.5);
  painter->setPen(QPen(row->checked ? palette.accent : palette.textMuted, 1.5));
  painter->setBrush(row->checked ? palette.accent : QColor(Qt::transparent));
  painter->drawRoundedRect(box, 4, 4);
  if (row->checked) {
    // The tick glyph is sized to the box, 2 px under its height.
    painter->setFont(iconFont(static_cast<int>(box.height()) - 2));
    painter->setPen(Qt::white);
    painter->drawText(box, Qt::AlignCenter, AppIcons::check.glyph());
  }

  // The category square.
  const QColor color = colorOfHitIcon(row->icon);
  // The square starts one gap right of the check box and is centred vertically, one pixel low.
  // Example: for a row with top 0 and height 56, the QRect centre y is 27, so the square's top is
  // 27 - 18 + 1 = 10.
  const QRect square(checkRect(rect).right() + kGap, rect.center().y() - kIconSquare / 2 + 1, kIconSquare, kIconSquare);
  painter->setPen(Qt::NoPen);
  painter->setBrush(withOpacity(color, 0.15));
  painter->drawRoundedRect(square, 8, 8);
  painter->setFont(iconFont(20));
  painter->setPen(color);
  // A row without an icon shows the file glyph, while colorOfHitIcon gives it the all category's
  // colour.
  painter->drawText(square, Qt::AlignCenter, row->icon.value_or(AppIcons::file).glyph());

  // The buttons at the right, then the size and date before them.
  int actionsLeft = rect.right() - kGap;
  // actionsLeft ends at the leftmost button's left edge. With no actions it stays one gap in from
  // the row's right edge.
  for (size_t i = 0; i < actions().size(); ++i) {
    const QRect button = actionRect(rect, i);
    actionsLeft = std::min(actionsLeft, button.left());
    painter->setFont(iconFont(18));
    // Each action names the palette member that colours it, read here through a member pointer.
    painter->setPen(palette.*(actions()[i].color));
    painter->drawText(button, Qt::AlignCenter, actions()[i].icon.glyph());
  }
  // The size-and-date column ends one gap before the buttons and is inset 9 px at top and bottom.
  // The size sits at its top and the date at its bottom.
  const QRect trailing(actionsLeft - kGap - kTrailingWidth, rect.top() + 9, kTrailingWidth, rect.height() - 18);
  painter->setFont(uiFont(13, QFont::DemiBold));
  painter->setPen(palette.textPrimary);
  painter->drawText(trailing, Qt::AlignRight | Qt::AlignTop, row->trailing);
  painter->setFont(uiFont(11, QFont::Normal));
  painter->setPen(palette.textMuted);
  painter->drawText(trailing, Qt::AlignRight | Qt::AlignBottom, row->trailingDetail);

  // The name with the search text picked out, the extension badge, and the folder.
  const int textLeft = square.right() + kGap;
  const int textRight = trailing.left() - kGap;
  // The text block runs from the square to the size column. Its width is clamped at zero so a
  // narrow row never gets a negative rectangle.
  const QRect lines(textLeft, rect.top() + 9, std::max(0, textRight - textLeft), rect.height() - 18);
  const QFont nameFont = uiFont(14, QFont::Medium);
  const QFont boldFont = uiFont(14, QFont::Bold);
  const QFont badgeFont = uiFont(10, QFont::Bold);
  const QFontMetrics nameMetrics(nameFont);
  const QFontMetrics boldMetrics(boldFont);
  const QFontMetrics badgeMetrics(badgeFont);
  const QString badge = row->badge ? row->badge->text : QString();
  // The badge is its text width plus 12 px, with 8 px between it and the name; the name gets what
  // is left. Example: a 300 px block with a 30 px badge leaves 262 px for the name.
  const int badgeWidth = badge.isEmpty() ? 0 : badgeMetrics.horizontalAdvance(badge) + 12;
  const int nameRoom = std::max(0, lines.width() - (badgeWidth > 0 ? badgeWidth + 8 : 0));
  const QString& name = row->title;
  const int baseline = lines.top() + nameMetrics.ascent();
  int x = lines.left();
  // Every part is drawn on one baseline and x advances by each part's width. The parts therefore
  // follow one another, and x ends where the badge must start.
  const auto drawPart = [&](const QString& text, const QFont& font, const QColor& pen) {
    painter->setFont(font);
    painter->setPen(pen);
    painter->drawText(QPoint(x, baseline), text);
    x += QFontMetrics(font).horizontalAdvance(text);
  };
  const std::optional<std::pair<int, int>> span = highlightSpan(name, highlight_);
  const QString elided = nameMetrics.elidedText(name, Qt::ElideRight, nameRoom);
  const bool whole = elided == name;
  // visible counts the name's characters shown before the ellipsis: the whole name, or the elided
  // text minus its one ellipsis character. Example: "holiday_photos.jpg" cut to "holiday_ph…"
  // gives 10.
  const int visible = whole ? static_cast<int>(name.size()) : static_cast<int>(elided.size()) - 1;
  // The match is picked out only when all of it lies before the ellipsis. Otherwise the elided
  // name is drawn plain.
  if (span && span->first + span->second <= visible) {
    // Measured in the bold face, the picked-out part may need a little more room than the
    // plain name was elided for; what follows it is cut again to fit.
    const QString before = name.left(span->first);
    const QString match = name.mid(span->first, span->second);
    drawPart(before, nameFont, palette.textPrimary);
    // The tint box reaches one pixel past the bold match on each side and is one name line tall.
    const QRect matchBox(x - 1, lines.top(), boldMetrics.horizontalAdvance(match) + 2, nameMetrics.height());
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(palette.accent, 0.25));
    painter->drawRoundedRect(matchBox, 3, 3);
    drawPart(match, boldFont, palette.accent);
    const QString after = name.mid(span->first + span->second);
    // The rest of the name gets whatever remains of nameRoom after the bold part, clamped at zero.
    drawPart(nameMetrics.elidedText(after, Qt::ElideRight, std::max(0, lines.left() + nameRoom - x)), nameFont,
             palette.textPrimary);
  } else {
    drawPart(elided, nameFont, palette.textPrimary);
  }
  if (!badge.isEmpty()) {
    // The badge starts 8 px after wherever the name ended and is centred on the name line's
    // height.
    const QRect badgeBox(x + 8, lines.top() + (nameMetrics.height() - badgeMetrics.height() - 4) / 2, badgeWidth,
                         badgeMetrics.height() + 4);
    painter->setPen(Qt::NoPen);
    painter->setBrush(withOpacity(color, 0.15));
    painter->drawRoundedRect(badgeBox, 4, 4);
    painter->setFont(badgeFont);
    painter->setPen(color);
    painter->drawText(badgeBox, Qt::AlignCenter, badge);
  }
  const QFont pathFace = uiFont(12, QFont::Normal);
  painter->setFont(pathFace);
  painter->setPen(palette.textSecondary);
  // The folder line sits at the bottom of the text block and is elided to the block's full width.
  painter->drawText(lines, Qt::AlignLeft | Qt::AlignBottom,
                    QFontMetrics(pathFace).elidedText(row->subtitle, Qt::ElideRight, lines.width()));
  painter->restore();
}

}  // namespace volmera
