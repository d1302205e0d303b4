// The monitor's network tab: the download and upload rates with their histories, and one row
// per network interface (kept and refilled; only a change in their number adds or drops one).
#pragma once

#include <vector>

#include <QWidget>

#include "app/features/monitor/system_monitor_provider.h"

class QLabel;
class QVBoxLayout;

namespace volmera {

struct AppPalette;
class TelemetrySparklineChart;

namespace monitor_parts {
class AdapterRow;
}

class MonitorNetworkTab : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorNetworkTab(QWidget* parent = nullptr);

  void showState(const SystemMonitorState& state, const AppPalette& palette);

 private:
  QLabel* downloadRate_;
  QLabel* uploadRate_;
  TelemetrySparklineChart* downloadChart_;
  TelemetrySparklineChart* uploadChart_;
  QLabel* adapterHeading_;
  QLabel* noAdapters_;
  QVBoxLayout* adapterList_;
  std::vector<monitor_parts::AdapterRow*> adapterRows_;
};

}  // namespace volmera
