// The monitor's battery tab: with a battery, its level, status chip, charge bar and power
// figures; without one, a note on the continuous mains power.
#pragma once

#include <vector>

#include <QWidget>

#include "app/features/monitor/system_monitor_provider.h"

class QFrame;
class QLabel;

namespace volmera {

struct AppPalette;
class IconGlyph;

class FillBar;

namespace monitor_parts {
class SpecRow;
}

class MonitorBatteryTab : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorBatteryTab(QWidget* parent = nullptr);

  void showState(const SystemMonitorState& state, const AppPalette& palette);

 private:
  QWidget* withBattery_;
  QWidget* withoutBattery_;
  QLabel* batteryLevel_;
  QFrame* batteryChip_;
  IconGlyph* batteryChipIcon_;
  QLabel* batteryChipText_;
  FillBar* batteryBar_;
  std::vector<monitor_parts::SpecRow*> batteryRows_;
};

}  // namespace volmera
