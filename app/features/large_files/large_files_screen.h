// The large-files finder at "/large-files": the largest files of one drive with their safety
// ratings, narrowed by a minimum size and a kind of file, sorted, and moved one by one or as a
// selection to the Recycle Bin after a confirmation that warns by rating. Everything shown
// comes from the large-files controller, which outlives the screen; the screen only starts the
// first search of the run.
#pragma once

#include <memory>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/drives/drives_provider.h"
#include "app/features/large_files/large_files_provider.h"

class QCheckBox;
class QComboBox;
class QFrame;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace volmera {

class AppRouter;
class ChoiceChip;
class ConfirmDialog;
class ElidedLabel;
class EmptyState;
class LoadingState;
class PrimaryButton;
class LargeFileFactsCache;
class LargeFileTileDelegate;
class ProviderScope;
class RowListView;

class LargeFilesScreen : public QWidget {
  Q_OBJECT
 public:
  LargeFilesScreen(ProviderScope& scope, AppRouter& router, QWidget* parent = nullptr);
  ~LargeFilesScreen() override;

  // The confirmations, as the buttons open them; each is shown already. Null when there is
  // nothing to ask about.
  ConfirmDialog* confirmSingleDelete(const QString& path);
  ConfirmDialog* confirmDelete();

  // Parts, for tests.
  QString statusLine() const;
  QStringList driveChipLabels() const;  // "C:", ...; the chosen one marked "*C:"
  QStringList categoryChipLabels() const;  // the chosen one marked with a leading "*"
  PrimaryButton* scanButton() const { return scan_; }
  QComboBox* sizeFilterBox() const { return sizes_; }
  QComboBox* sortBox() const { return sorts_; }
  QWidget* selectionBar() const { return selectionBar_; }
  QCheckBox* selectAllBox() const { return selectAll_; }
  QString selectionText() const;
  PrimaryButton* recycleSelectedButton() const { return recycleSelected_; }
  QPushButton* junkCleanerButton() const { return openCleaner_; }
  // "scanning", "empty" or "list".
  QString bodyName() const;
  // The empty state's texts (heading, text, button), as shown.
  QStringList emptyStateTexts() const;
  // The shown empty state's button, or null.
  QPushButton* emptyStateButton() const;
  QString scanningText() const;
  RowListView* list() const { return list_; }
  LargeFileTileDelegate* tileDelegate() const { return tiles_; }
  void clickDriveChip(const QString& letter);
  void clickCategoryChip(LargeFileCategory category);

 protected:
  void showEvent(QShowEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void showState();
  void showHeader(const LargeFilesState& state, const std::vector<FileNode>& shown);
  void showBody(const LargeFilesState& state, const std::vector<FileNode>& shown);
  void rebuildDriveChips();
  void firstFrame();
  void recycleOne(const QString& path, const QString& name);
  void recycleChosen();

  ProviderScope& scope_;
  AppRouter& router_;
  std::shared_ptr<LargeFilesNotifier> files_;
  DriveList drives_;
  bool drivesLoaded_ = false;
  bool firstFrameSeen_ = false;
  std::unique_ptr<LargeFileFactsCache> facts_;

  QLabel* status_ = nullptr;
  QHBoxLayout* driveRow_ = nullptr;
  std::vector<ChoiceChip*> driveChips_;
  QStringList driveLetters_;
  PrimaryButton* scan_ = nullptr;
  QComboBox* sizes_ = nullptr;
  QComboBox* sorts_ = nullptr;
  std::vector<ChoiceChip*> categoryChips_;
  QPushButton* openCleaner_ = nullptr;
  QFrame* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  QWidget* selectionBar_ = nullptr;
  QCheckBox* selectAll_ = nullptr;
  QLabel* selectionText_ = nullptr;
  PrimaryButton* recycleSelected_ = nullptr;
  QStackedWidget* body_ = nullptr;
  LoadingState* scanning_ = nullptr;
  EmptyState* failed_ = nullptr;
  EmptyState* noMatch_ = nullptr;
  QPushButton* showAll_ = nullptr;
  EmptyState* notScanned_ = nullptr;
  RowListView* list_ = nullptr;
  LargeFileTileDelegate* tiles_ = nullptr;

  Subscription filesWatch_;
  Subscription drivesWatch_;
  Liveness liveness_;
};

}  // namespace volmera
