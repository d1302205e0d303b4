// The search screen's status bar, over the hits: with hits ticked, their count and size and the
// Recycle Selected, Copy Paths and Clear Selection buttons; else how many hits the search found,
// their size and how long it took; and Select All (or Deselect All) while there are hits.
#pragma once

#include <functional>
#include <vector>

#include <QFrame>

#include "app/features/search/search_provider.h"
#include "app/widgets/buttons.h"

class QLabel;
class QPushButton;

namespace volmera {

// Styles `frame` as one of the screen's full-width bands: the surface colour over a border line.
void styleAsBand(QFrame* frame, const QString& objectName);

class SearchStatusBar : public QFrame {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> recycleSelected;
    std::function<void()> copyPaths;
    std::function<void()> clearSelection;
    std::function<void()> selectAll;  // or deselect all, as the button says
  };
  explicit SearchStatusBar(Actions actions, QWidget* parent = nullptr);

  // `shown` is the hits the list shows.
  void showState(const SearchState& state, const std::vector<DiskSearchResult>& shown);
  // The selection's line while hits are ticked, else the found line.
  QString text() const;

  QPushButton* selectAllButton() const { return selectAll_; }
  QPushButton* recycleSelectedButton() const { return recycleSelected_; }
  QPushButton* copyPathsButton() const { return copyPaths_; }
  QPushButton* clearSelectionButton() const { return clearSelection_; }

 private:
  QWidget* selectionPart_;
  QLabel* selectionText_;
  QWidget* foundPart_;
  QLabel* foundText_;
  PrimaryButton* recycleSelected_;
  QPushButton* copyPaths_;
  QPushButton* clearSelection_;
  QPushButton* selectAll_;
};

}  // namespace volmera
