// The search screen's filters over the controller's hits: a chip per category, and the panel of
// size, modified date and sort order with Reset Filters (shown by the filter toggle). Neither
// searches again; they narrow and order the hits already found.
#pragma once

#include <memory>
#include <vector>

#include <QFrame>

#include "app/features/search/search_provider.h"

class QComboBox;
class QPushButton;

namespace volmera {

class ChoiceChip;

// The category chips; they wrap onto further rows in a narrow window.
class SearchCategoryChips : public QWidget {
  Q_OBJECT
 public:
  explicit SearchCategoryChips(std::shared_ptr<SearchNotifier> search, QWidget* parent = nullptr);

  void showState(const SearchState& state);
  ChoiceChip* chip(SearchCategory category) const { return chips_.at(static_cast<size_t>(category)); }

 private:
  std::vector<ChoiceChip*> chips_;  // in enum order
};

class SearchFilterPanel : public QFrame {
  Q_OBJECT
 public:
  explicit SearchFilterPanel(std::shared_ptr<SearchNotifier> search, QWidget* parent = nullptr);

  void showState(const SearchState& state);
  QComboBox* sizeBox() const { return sizeBox_; }
  QComboBox* dateBox() const { return dateBox_; }
  QComboBox* sortBox() const { return sortBox_; }
  QPushButton* resetButton() const { return reset_; }

 private:
  QComboBox* sizeBox_;
  QComboBox* dateBox_;
  QComboBox* sortBox_;
  QPushButton* reset_;
};

}  // namespace volmera
