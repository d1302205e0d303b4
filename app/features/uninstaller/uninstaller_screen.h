// The uninstaller at "/uninstaller": the installed programs with their publisher, install date
// and estimated size, a search over name and publisher, a reload, and per program its install
// folder and its own uninstaller, started after a confirmation. The list lives in the
// uninstaller's controller, which keeps it for the whole run.
#pragma once

#include <memory>
#include <vector>

#include <QSet>
#include <QStringList>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/uninstaller/uninstaller_provider.h"
#include "app/widgets/row_list.h"

class QAbstractButton;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace volmera {

class AppCardListView;
class ConfirmDialog;
class ProviderScope;

// "12 programs installed (1.4 GB estimated)": the count and summed estimate of `shown`.
QString uninstallerSummary(const std::vector<InstalledApp>& shown);

// One row per program, keyed so that equal entries still get keys of their own.
std::vector<ListRow> uninstallerRows(const std::vector<InstalledApp>& shown);

class UninstallerScreen : public QWidget {
  Q_OBJECT
 public:
  explicit UninstallerScreen(ProviderScope& scope, QWidget* parent = nullptr);
  ~UninstallerScreen() override;

  // The handlers, as the screen's controls call them.
  // Asks first; "Launch Uninstaller" then starts the program's uninstaller. The dialog is open.
  ConfirmDialog* confirmUninstall(const InstalledApp& app);
  void openInstallLocation(const InstalledApp& app);

  // Parts, for tests.
  QString summary() const;
  QLineEdit* searchField() const { return search_; }
  QAbstractButton* reloadButton() const { return reload_; }
  AppCardListView* list() const { return list_; }
  // "loading", "empty" or "list".
  QString bodyName() const;
  // The program a row of the list shows.
  const InstalledApp& appOfRow(int row) const { return listed_.at(shownIndices_.at(static_cast<size_t>(row))); }

 private:
  void showState(const UninstallerState& state);

  ProviderScope& scope_;
  std::shared_ptr<UninstallerNotifier> uninstaller_;

  QLabel* summary_ = nullptr;
  QLineEdit* search_ = nullptr;
  QAbstractButton* reload_ = nullptr;
  QStackedWidget* body_ = nullptr;
  AppCardListView* list_ = nullptr;
  // The rows are made once per list read, and a search only picks among them.
  std::vector<InstalledApp> listed_;
  std::vector<ListRow> listedRows_;
  QSet<QString> keysWithFolder_;
  std::vector<size_t> shownIndices_;  // per row of the view, its program in `listed_`

  Subscription watch_;
  Liveness liveness_;
};

}  // namespace volmera
