// The search screen's row of fields: the name, the extension and the folder (with a button that
// picks one), the filter panel's toggle, and Search or, while a search runs, Cancel. A field's
// clear button empties it and searches again.
#pragma once

#include <functional>

#include <QWidget>

class QAbstractButton;
class QLineEdit;

namespace volmera {

class PrimaryButton;

class SearchBar : public QWidget {
  Q_OBJECT
 public:
  struct Actions {
    std::function<void()> search;
    std::function<void()> cancel;
    std::function<void()> pickFolder;
    std::function<void(bool shown)> toggleFilters;
  };
  // The folder field starts at `folder`.
  SearchBar(const QString& folder, Actions actions, QWidget* parent = nullptr);

  void showSearching(bool searching);
  // The filter toggle's look follows whether the panel shows.
  void showFilterToggle();

  QLineEdit* queryField() const { return query_; }
  QLineEdit* extensionField() const { return extension_; }
  QLineEdit* folderField() const { return folder_; }
  QAbstractButton* filterToggle() const { return filterToggle_; }
  PrimaryButton* searchButton() const { return searchButton_; }
  PrimaryButton* cancelButton() const { return cancelButton_; }

 private:
  QLineEdit* query_;
  QLineEdit* extension_;
  QLineEdit* folder_;
  QAbstractButton* filterToggle_;
  PrimaryButton* searchButton_;
  PrimaryButton* cancelButton_;
};

}  // namespace volmera
