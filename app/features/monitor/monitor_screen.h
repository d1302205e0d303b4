// The live system monitor at "/monitor": the machine's processor, memory, power, network and
// drives, polled while the screen is shown. The screen watches the auto-dispose monitor
// controller, so opening it starts polling and closing it stops polling. Every poll updates
// the widgets in place: the selected tab and the scroll positions stay.
#pragma once

#include <vector>

#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/drives/drives_provider.h"
#include "app/features/monitor/system_monitor_provider.h"

class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace volmera {

struct AppPalette;
class AppRouter;
class IconButton;
class MonitorBatteryTab;
class MonitorCpuRamTab;
class MonitorDrivesTab;
class MonitorHeader;
class MonitorNetworkTab;
class MonitorOsTab;
class MonitorSummaryCards;
class ProviderScope;

class MonitorScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTabContentHeight = 520;
  // What a tab switch leaves of the page above the tab bar.
  static constexpr int kTabsTopGap = 8;

  MonitorScreen(ProviderScope& scope, AppRouter& router, QWidget* parent = nullptr);
  ~MonitorScreen() override;

  // The controls, as a user reaches them (and tests do).
  QTabBar* tabBar() const { return tabBar_; }
  QScrollArea* page() const { return page_; }
  QScrollArea* tabPage(int index) const { return tabPages_.at(index); }
  QToolButton* intervalMenu() const;
  IconButton* pauseButton() const;
  IconButton* resumeButton() const;
  IconButton* refreshButton() const;
  // The current monitor state, as shown.
  const SystemMonitorState& shownState() const { return state_; }

 private:
  QWidget* buildTabs();
  void bringIntoView(QWidget* tabs);
  void showState(const SystemMonitorState& state);
  void render();
  // The tab in view, from the state shown.
  void renderTab(const AppPalette& palette);
  void renderDrives();
  void refreshNow();

  ProviderScope& scope_;
  AppRouter& router_;
  std::shared_ptr<SystemMonitorNotifier> monitor_;
  SystemMonitorState state_;
  AsyncValue<DriveList> drives_ = AsyncValue<DriveList>::loading();

  QScrollArea* page_ = nullptr;
  MonitorHeader* header_ = nullptr;
  MonitorSummaryCards* cards_ = nullptr;
  QTabBar* tabBar_ = nullptr;
  QStackedWidget* tabStack_ = nullptr;
  std::vector<QScrollArea*> tabPages_;
  MonitorDrivesTab* drivesTab_ = nullptr;
  MonitorCpuRamTab* cpuRamTab_ = nullptr;
  MonitorNetworkTab* networkTab_ = nullptr;
  MonitorBatteryTab* batteryTab_ = nullptr;
  MonitorOsTab* osTab_ = nullptr;

  Subscription monitorWatch_;
  Subscription drivesWatch_;
  Liveness liveness_;
};

}  // namespace volmera
