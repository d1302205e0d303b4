// How the search screen draws a category and a hit row. A hit row shows its check box, a
// square with its category's icon in the category's colour, the name with the search text
// picked out and the extension as a small badge, the folder under it, the size over the date,
// and the row's action buttons. It keeps the row list's geometry for the check box and the
// buttons, so the list's clicks land where this draws them.
//
// UI thread only.
#pragma once

#include <optional>
#include <utility>

#include <QColor>
#include <QString>

#include "app/core/constants/app_icons.h"
#include "app/models/disk_search_result.h"
#include "app/widgets/row_list.h"

namespace volmera {

struct CategoryLook {
  AppIcon chipIcon;
  AppIcon hitIcon;
  QColor color;  // the same in both themes
};
const CategoryLook& lookOf(SearchCategory category);

// The first case-insensitive occurrence of `searchText` (blanks around it not counted) in
// `name`, as (start, length); none when the text is empty or does not occur.
std::optional<std::pair<int, int>> highlightSpan(const QString& name, const QString& searchText);

class SearchHitDelegate : public RowListDelegate {
  Q_OBJECT
 public:
  explicit SearchHitDelegate(QObject* parent = nullptr);

  // The text picked out in the names; blanks around it are not counted.
  void setHighlight(const QString& text) { highlight_ = text; }
  const QString& highlight() const { return highlight_; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  QString highlight_;
};

}  // namespace volmera
