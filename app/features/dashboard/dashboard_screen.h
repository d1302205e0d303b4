// The first screen, at "/": the drives in a column to choose from, a greeting, the chosen
// drive's usage as a ring with used, free and total space, the space reclaimed by cleanups, five
// quick actions into the other tools (or the auto clean of the chosen drive), and every drive in
// a list when there are several. It only reads shared state: the drive list and selection, and
// the activity statistics.
#pragma once

#include <optional>

#include <QColor>
#include <QString>
#include <QStringList>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/dashboard/dashboard_rules.h"
#include "app/features/drives/drives_provider.h"
#include "app/models/activity_stats.h"

class QStackedWidget;

namespace volmera {

class AllDrivesList;
class AppRouter;
class DashboardHeader;
class DriveSelector;
class EmptyState;
class OverviewCard;
class ProviderScope;
class QuickActions;
class ReclaimedCard;

class DashboardScreen : public QWidget {
  Q_OBJECT
 public:
  DashboardScreen(ProviderScope& scope, AppRouter& router, QWidget* parent = nullptr);
  ~DashboardScreen() override;

  // "loading", "error" or "content".
  QString contentName() const;
  QString errorText() const;
  int driveCardCount() const;
  // Empty while the all-drives list is hidden (fewer than two drives).
  QStringList driveRowTexts() const;
  QStringList headerTexts() const;
  bool headerButtonsShown() const;
  bool overviewShown() const;
  // The overview's percent text and its colour.
  QString overviewPercent() const;
  QColor overviewColor() const;
  QStringList reclaimedTexts() const;
  int reclaimedSegmentCount() const;

  // The handlers, as the screen's controls call them.
  void selectDrive(const DriveInfo& drive);
  void refreshDrives();
  // Runs the quick action with this title.
  void runQuickAction(const QString& title);
  void openAutoClean();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QWidget* buildErrorView();
  QWidget* buildContent();
  void showDrives(const AsyncValue<DriveList>& value);
  void refresh();
  std::optional<DriveInfo> shownSelection() const;

  ProviderScope& scope_;
  AppRouter& router_;
  std::optional<DriveList> drives_;
  std::optional<DriveInfo> selected_;
  ActivityStats stats_;
  bool refreshing_ = false;  // the refresh button's reload shows the loading view

  QStackedWidget* views_ = nullptr;
  EmptyState* errorView_ = nullptr;
  DriveSelector* selector_ = nullptr;
  DashboardHeader* header_ = nullptr;
  OverviewCard* overview_ = nullptr;
  ReclaimedCard* reclaimed_ = nullptr;
  QuickActions* quickActions_ = nullptr;
  AllDrivesList* allDrives_ = nullptr;

  Subscription drivesWatch_;
  Subscription selectedWatch_;
  Subscription activityWatch_;
  Liveness liveness_;
};

}  // namespace volmera
