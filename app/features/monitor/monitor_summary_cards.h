// The monitor's four summary cards: processor, memory, power and network, each with its value,
// status and colour; the processor, memory and network cards with a short history chart, the
// power card with its charge bar or a mains-power note. Four to a row where each has room for
// its title beside its status, else two, else one.
#pragma once

#include <QWidget>

#include "app/features/monitor/system_monitor_provider.h"

class QLabel;

namespace volmera {

struct AppPalette;

class FillBar;

namespace monitor_parts {
class HeroMetricCard;
}

class MonitorSummaryCards : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorSummaryCards(QWidget* parent = nullptr);

  void showState(const SystemMonitorState& state, const AppPalette& palette);

 private:
  monitor_parts::HeroMetricCard* cpuCard_;
  monitor_parts::HeroMetricCard* ramCard_;
  monitor_parts::HeroMetricCard* powerCard_;
  monitor_parts::HeroMetricCard* networkCard_;
  FillBar* powerBar_;
  QLabel* powerSourceText_;
  QWidget* batteryFooter_;
  QWidget* mainsFooter_;
};

}  // namespace volmera
