// The live system monitor at "/monitor": the machine's processor, memory, power, network and
// drives, polled while the screen is shown. The screen watches the auto-dispose monitor
// controller, so opening it starts polling and closing it stops polling. Every poll updates
// the widgets in place: the selected tab and the scroll positions stay.
#pragma once

#include <vector>

#include <QFrame>
#include <QWidget>

#include "app/core/state/liveness.h"
#include "app/core/state/subscription.h"
#include "app/features/drives/drives_provider.h"
#include "app/features/monitor/system_monitor_provider.h"

class QLabel;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace volmera {

class AppRouter;
class FillBar;
struct AppPalette;
class IconButton;
class IconGlyph;
class ProviderScope;
class StatChip;
class TelemetrySparklineChart;

namespace monitor_parts {
class HeroMetricCard;
class LivePulseBadge;
class SpecRow;
class AdapterRow;
}  // namespace monitor_parts

class MonitorScreen : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kTabContentHeight = 520;

  MonitorScreen(ProviderScope& scope, AppRouter& router, QWidget* parent = nullptr);
  ~MonitorScreen() override;

  // The controls, as a user reaches them (and tests do).
  QTabBar* tabBar() const { return tabBar_; }
  QScrollArea* page() const { return page_; }
  QScrollArea* tabPage(int index) const { return tabPages_.at(index); }
  QToolButton* intervalMenu() const { return intervalMenu_; }
  IconButton* pauseButton() const { return pauseButton_; }
  IconButton* resumeButton() const { return resumeButton_; }
  IconButton* refreshButton() const { return refreshButton_; }
  // The current monitor state, as shown.
  const SystemMonitorState& shownState() const { return state_; }

 private:
  QWidget* buildHeader();
  QWidget* buildCards();
  QWidget* buildTabs();
  QWidget* buildCpuRamTab();
  QWidget* buildNetworkTab();
  QWidget* buildBatteryTab();
  QWidget* buildOsTab();

  void showState(const SystemMonitorState& state);
  void render();
  void renderCards(const AppPalette& palette);
  void renderCpuRam(const AppPalette& palette);
  void renderNetwork(const AppPalette& palette);
  void renderBattery(const AppPalette& palette);
  void renderOs();
  void renderDrives();
  void refreshNow();

  ProviderScope& scope_;
  AppRouter& router_;
  std::shared_ptr<SystemMonitorNotifier> monitor_;
  SystemMonitorState state_;
  AsyncValue<DriveList> drives_ = AsyncValue<DriveList>::loading();

  QScrollArea* page_ = nullptr;
  monitor_parts::LivePulseBadge* badge_ = nullptr;
  StatChip* uptime_ = nullptr;
  QToolButton* intervalMenu_ = nullptr;
  IconButton* pauseButton_ = nullptr;
  IconButton* resumeButton_ = nullptr;
  IconButton* refreshButton_ = nullptr;

  monitor_parts::HeroMetricCard* cpuCard_ = nullptr;
  monitor_parts::HeroMetricCard* ramCard_ = nullptr;
  monitor_parts::HeroMetricCard* powerCard_ = nullptr;
  monitor_parts::HeroMetricCard* networkCard_ = nullptr;
  FillBar* powerBar_ = nullptr;
  QLabel* powerSourceText_ = nullptr;
  QWidget* batteryFooter_ = nullptr;
  QWidget* mainsFooter_ = nullptr;

  QTabBar* tabBar_ = nullptr;
  QStackedWidget* tabStack_ = nullptr;
  std::vector<QScrollArea*> tabPages_;

  QVBoxLayout* driveList_ = nullptr;

  std::vector<monitor_parts::SpecRow*> cpuRows_;
  std::vector<monitor_parts::SpecRow*> ramRows_;
  TelemetrySparklineChart* cpuChart_ = nullptr;
  TelemetrySparklineChart* ramChart_ = nullptr;

  QLabel* downloadRate_ = nullptr;
  QLabel* uploadRate_ = nullptr;
  TelemetrySparklineChart* downloadChart_ = nullptr;
  TelemetrySparklineChart* uploadChart_ = nullptr;
  QLabel* adapterHeading_ = nullptr;
  QLabel* noAdapters_ = nullptr;
  QVBoxLayout* adapterList_ = nullptr;
  std::vector<monitor_parts::AdapterRow*> adapterRows_;

  QWidget* withBattery_ = nullptr;
  QWidget* withoutBattery_ = nullptr;
  QLabel* batteryLevel_ = nullptr;
  QFrame* batteryChip_ = nullptr;
  IconGlyph* batteryChipIcon_ = nullptr;
  QLabel* batteryChipText_ = nullptr;
  FillBar* batteryBar_ = nullptr;
  std::vector<monitor_parts::SpecRow*> batteryRows_;

  std::vector<monitor_parts::SpecRow*> osRows_;

  Subscription monitorWatch_;
  Subscription drivesWatch_;
  Liveness liveness_;
};

}  // namespace volmera
