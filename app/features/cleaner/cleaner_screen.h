// The junk cleaner at "/cleaner": the system drive's junk categories in their sections, each
// with its size and a tick to choose it, the total chosen, and "Clean Selected", which asks
// first and then deletes the chosen categories for good. The list and its choice live in the
// cleaner's controller, which outlives the screen.
#pragma once

#include <memory>
#include <vector>

#include <QStringList>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/cleaner/cleaner_provider.h"
#include "app/widgets/buttons.h"

class QAbstractButton;
class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace volmera {

class ConfirmDialog;
class ProviderScope;
class SectionHeader;

class CleanerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit CleanerScreen(ProviderScope& scope, QWidget* parent = nullptr);
  ~CleanerScreen() override;

  // The handlers, as the screen's controls call them.
  // Asks for confirmation first; returns the dialog (already open), or null when nothing is chosen.
  ConfirmDialog* confirmCleanup();
  void rescan();

  // Parts, for tests.
  QString subtitle() const;
  // The result banner's text; empty while it is hidden.
  QString bannerText() const;
  QPushButton* cleanButton() const { return clean_; }
  QAbstractButton* rescanButton() const { return rescan_; }
  // "scanning" or "list".
  QString bodyName() const;
  QStringList sectionHeadings() const;
  // One line per shown category: "name|size|files|ticked|enabled".
  QStringList categoryRows() const;
  // Ticks or unticks the shown category with this id, as a click on its box does.
  void clickCategory(const QString& id);

 private:
  struct CategoryCard;

  void showState(const CleanerState& state);
  void rebuildList(const CleanerState& state);

  ProviderScope& scope_;
  std::shared_ptr<CleanerNotifier> cleaner_;

  QLabel* subtitle_ = nullptr;
  QWidget* banner_ = nullptr;
  QLabel* bannerText_ = nullptr;
  PrimaryButton* clean_ = nullptr;
  QAbstractButton* rescan_ = nullptr;
  QStackedWidget* body_ = nullptr;
  QVBoxLayout* sections_ = nullptr;
  std::vector<SectionHeader*> headings_;
  std::vector<std::unique_ptr<CategoryCard>> cards_;
  QStringList shownIds_;  // the ids of the cards, in order
  bool cleanupSeen_ = false;  // a cleanup ran while the screen was shown

  Subscription watch_;
  Liveness liveness_;
};

}  // namespace volmera
