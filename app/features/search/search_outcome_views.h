// The search screen's body while a search runs and after one found nothing: the progress with
// the folder being searched and Cancel Search; and the no-results message with the buttons that
// search the root of drive C and clear all filters.
#pragma once

#include <functional>

#include <QWidget>

class QLabel;
class QPushButton;

namespace volmera {

class EmptyState;

class SearchProgressView : public QWidget {
  Q_OBJECT
 public:
  explicit SearchProgressView(std::function<void()> onCancel, QWidget* parent = nullptr);

  void showFolder(const QString& folder);
  QString detail() const;

 private:
  QLabel* detail_;
};

class SearchNoResultsView : public QWidget {
  Q_OBJECT
 public:
  SearchNoResultsView(std::function<void()> onSearchRoot, std::function<void()> onClearFilters,
                      QWidget* parent = nullptr);

  // The message names the query, if there is one, and the folder searched.
  void showSearch(const QString& query, const QString& folder);
  QString message() const;
  QPushButton* searchRootButton() const { return searchRoot_; }
  QPushButton* clearAllFiltersButton() const { return clearAllFilters_; }

 private:
  EmptyState* noResults_;
  QPushButton* searchRoot_;
  QPushButton* clearAllFilters_;
};

}  // namespace volmera
