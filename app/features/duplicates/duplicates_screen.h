// The duplicate finder at "/duplicates": a folder to search, the sets of identical files found
// there, each as a card with its copies, the rules that keep one copy per set, and the removal
// of the marked copies to the Recycle Bin after a confirmation. The sets and their marks live
// in the duplicates controller, which outlives the screen; the folder field starts on the folder
// they were found in.
//
// The copies of every set are rows of one list (a model and a delegate), so thousands of them
// cost only the rows on screen.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/duplicates/duplicates_provider.h"
#include "app/widgets/buttons.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;

namespace volmera {

class ConfirmDialog;
class ProviderScope;
class RowListView;
struct ListRow;

class DuplicatesScreen : public QWidget {
  Q_OBJECT
 public:
  explicit DuplicatesScreen(ProviderScope& scope, QWidget* parent = nullptr);
  ~DuplicatesScreen() override;

  // The handlers, as the screen's controls call them.
  // Searches the folder named in the field, blanks trimmed.
  void findDuplicates();
  // Asks first; returns the dialog (already open), or null when no copy would be sent.
  ConfirmDialog* confirmDelete();
  // As a click on the check box of a copy, or on its "Show in Explorer" button.
  void toggleCopy(const QString& hash, const QString& path);
  void showInExplorer(const QString& path);

  // Parts, for tests.
  QLineEdit* folderField() const { return folder_; }
  QPushButton* findButton() const { return find_; }
  QPushButton* keepNewestButton() const { return keepNewest_; }
  QPushButton* keepOldestButton() const { return keepOldest_; }
  QPushButton* keepShortestButton() const { return keepShortest_; }
  QPushButton* deleteButton() const { return delete_; }
  RowListView* list() const { return list_; }
  // The second row's figures; empty while the row is hidden.
  QString summaryText() const;
  // "scanning", "empty" or "list".
  QString bodyName() const;

 private:
  struct CopyRef {
    QString hash;
    QString path;
  };

  void showState(const DuplicatesState& state);
  void showRows(const std::vector<DuplicateGroup>& groups);
  // Shows `groups` by changing only the rows of the sets that changed or went; false when
  // `groups` are not the sets shown less some, in the same order.
  bool showChangedSets(const std::vector<DuplicateGroup>& groups);
  static void appendRows(const DuplicateGroup& group, std::vector<ListRow>& rows);
  static std::optional<CopyRef> copyOf(const ListRow& row);

  ProviderScope& scope_;
  std::shared_ptr<DuplicatesNotifier> duplicates_;

  QLineEdit* folder_ = nullptr;
  PrimaryButton* find_ = nullptr;
  QWidget* actionsRow_ = nullptr;
  QLabel* summary_ = nullptr;
  QPushButton* keepNewest_ = nullptr;
  QPushButton* keepOldest_ = nullptr;
  QPushButton* keepShortest_ = nullptr;
  PrimaryButton* delete_ = nullptr;
  QStackedWidget* body_ = nullptr;
  RowListView* list_ = nullptr;
  std::vector<DuplicateGroup> shown_;  // the sets the rows show

  Subscription watch_;
  Liveness liveness_;
};

}  // namespace volmera
