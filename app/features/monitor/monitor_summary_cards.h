// The monitor's four summary cards: processor, memory, power and network, each with its value,
// status and colour; the processor, memory and network cards with a short history chart, the
// power card with its charge bar or a mains-power note. Four to a row from a 1280-pixel window
// on, their statuses under their titles where a card has no room for both on one line; else
// two, else one.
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
  // Every card's status beside its title, or under it in all four when one has no room.
  void fitHeadings();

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
