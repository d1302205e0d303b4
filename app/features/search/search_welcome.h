// The search screen's view before the first search: a greeting over six quick tiles, each a
// ready search (large videos, archives, documents, photos, source code, the downloads folder);
// three to a row, fewer in a narrow window.
#pragma once

#include <functional>
#include <vector>

#include <QScrollArea>

namespace volmera {

class Card;

// The quick tiles, in their grid order.
enum class SearchQuickTile { largeVideos, archives, documents, photos, sourceCode, recentDownloads };

class SearchWelcome : public QScrollArea {
  Q_OBJECT
 public:
  explicit SearchWelcome(std::function<void(SearchQuickTile)> onTile, QWidget* parent = nullptr);

  Card* tileCard(SearchQuickTile tile) const { return tiles_.at(static_cast<size_t>(tile)); }

 private:
  std::vector<Card*> tiles_;
};

}  // namespace volmera
