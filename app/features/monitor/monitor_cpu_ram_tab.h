// The monitor's processor and memory tab: two panels of figures side by side, each with its
// load history over the last 30 seconds.
#pragma once

#include <vector>

#include <QWidget>

#include "app/features/monitor/system_monitor_provider.h"

namespace volmera {

struct AppPalette;
class TelemetrySparklineChart;

namespace monitor_parts {
class SpecRow;
}

class MonitorCpuRamTab : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorCpuRamTab(QWidget* parent = nullptr);

  void showState(const SystemMonitorState& state, const AppPalette& palette);

 private:
  std::vector<monitor_parts::SpecRow*> cpuRows_;
  std::vector<monitor_parts::SpecRow*> ramRows_;
  TelemetrySparklineChart* cpuChart_;
  TelemetrySparklineChart* ramChart_;
};

}  // namespace volmera
