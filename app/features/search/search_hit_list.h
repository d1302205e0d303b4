// The search screen's list of hits: a row per hit with its type icon, name, folder, size, date
// and extension, a tick box, and the buttons Open File, Show in Explorer, Copy Full Path and Move
// to Recycle Bin; the search text is picked out in the names.
#pragma once

#include <functional>
#include <vector>

#include <QWidget>

#include "app/features/file_tools/ordered_path_set.h"
#include "app/features/search/search_provider.h"

namespace volmera {

class RowListView;
class SearchHitDelegate;

class SearchHitList : public QWidget {
  Q_OBJECT
 public:
  enum class HitAction { open, show, copy, recycle };
  struct Actions {
    std::function<void(const QString& path)> toggleTick;
    std::function<void(const QString& path, HitAction action)> act;  // a double click opens
  };
  explicit SearchHitList(Actions actions, QWidget* parent = nullptr);

  void showHits(const std::vector<DiskSearchResult>& hits, const OrderedPathSet& selected);
  void setHighlight(const QString& text);
  QString highlight() const;
  RowListView* list() const { return list_; }

 private:
  RowListView* list_;
  SearchHitDelegate* delegate_;
};

}  // namespace volmera
