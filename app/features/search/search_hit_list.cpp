/*
 * Turns search hits into rows of the shared row list and routes the list's ticks, double clicks
 * and button presses back to the caller's Actions. The constructor installs a SearchHitDelegate to
 * draw the rows and gives the list the four row buttons. showHits rebuilds every row from the hits
 * and the current selection. setHighlight hands the search text to the delegate and repaints.
 */
#include "app/features/search/search_hit_list.h"

#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/utils/date_format.h"
#include "app/features/search/search_hit_delegate.h"
#include "app/widgets/row_list.h"

namespace volmera {
namespace {

// The row buttons' ids, in the order they stand.
const QString kOpen = QStringLiteral("open");
const QString kShow = QStringLiteral("show");
const QString kCopy = QStringLiteral("copy");
const QString kRecycle = QStringLiteral("recycle");

// These three share one signature, a number and a path, so each can be handed to RowText::later.
// Each ignores the argument it does not need.
QString sizeText(int64_t bytes, const QString&) { return toReadableFileSize(bytes); }
QString folderText(int64_t, const QString& path) {
  // The folder comes from DiskSearchResult's parentDirectory, called on a hit that holds nothing
  // but the path.
  DiskSearchResult hit;
  hit.path = path;
  return hit.parentDirectory();
}
QString dateText(int64_t seconds, const QString&) {
  // Seconds since the epoch, shown in local form as year-month-day hours:minutes.
  return formatDate(QDateTime::fromSecsSinceEpoch(seconds), "yyyy-MM-dd HH:mm");
}

// One row of the list for one hit.
ListRow hitRow(const DiskSearchResult& hit, const OrderedPathSet& selected) {
  ListRow row;
  // The full path is the row's key, and every callback below hands it back to the caller.
  row.key = hit.path;
  row.icon = lookOf(hit.detectedCategory()).hitIcon;
  row.title = hit.name;
  row.subtitle = RowText::later(folderText, 0, hit.path);
  row.trailing = RowText::later(sizeText, hit.sizeBytes);
  row.trailingDetail = RowText::later(dateText, hit.modifiedTime);
  // Only a hit with an extension gets a badge, shown in upper case.
  if (!hit.extension.isEmpty()) row.badge = RowBadge{hit.extension.toUpper()};
  row.checkable = true;
  // The tick is taken from the caller's selection, so rebuilding the rows keeps ticks in step with
  // it.
  row.checked = selected.contains(hit.path);
  row.tooltip = hit.path;
  return row;
}

}  // namespace

SearchHitList::SearchHitList(Actions actions, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(20, 8, 20, 12);
  list_ = new RowListView;
  list_->setObjectName("searchHits");
  const std::vector<RowAction> rowActions = {
      {AppIcons::openInNew, QStringLiteral("Open File"), kOpen},
      {AppIcons::folderOpen, QStringLiteral("Show in Explorer"), kShow},
      {AppIcons::contentCopy, QStringLiteral("Copy Full Path"), kCopy},
      {AppIcons::deleteIcon, QStringLiteral("Move to Recycle Bin"), kRecycle, &AppPalette::danger},
  };
  // The hit rows' own drawing; it keeps the list's geometry, so the list's clicks still land.
  delegate_ = new SearchHitDelegate(list_);
  list_->setRowDelegate(delegate_);
  list_->setActions(rowActions);
  // The tick's new state is dropped, because the caller toggles the path in its own selection.
  list_->onCheckToggled = [toggle = actions.toggleTick](const ListRow& row, bool) { toggle(row.key); };
  list_->onActivated = [act = actions.act](const ListRow& row) { act(row.key, HitAction::open); };
  // Button ids map one to one onto HitAction values; an unknown id does nothing.
  list_->onAction = [act = actions.act](const ListRow& row, const QString& id) {
    if (id == kOpen) {
      act(row.key, HitAction::open);
    } else if (id == kShow) {
      act(row.key, HitAction::show);
    } else if (id == kCopy) {
      act(row.key, HitAction::copy);
    } else if (id == kRecycle) {
      act(row.key, HitAction::recycle);
    }
  };
  column->addWidget(list_);
}

void SearchHitList::showHits(const std::vector<DiskSearchResult>& hits, const OrderedPathSet& selected) {
  std::vector<ListRow> rows;
  rows.reserve(hits.size());
  for (const DiskSearchResult& hit : hits) rows.push_back(hitRow(hit, selected));
  list_->setRows(std::move(rows));
}

void SearchHitList::setHighlight(const QString& text) {
  // Only the viewport is repainted and the rows are not rebuilt, since the delegate reads the
  // highlight at paint time.
  delegate_->setHighlight(text);
  list_->viewport()->update();
}

QString SearchHitList::highlight() const { return delegate_->highlight(); }

}  // namespace volmera
