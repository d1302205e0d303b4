// The monitor's system tab: the operating system and the host machine in one panel; a version
// or build the system does not give hides its row.
#pragma once

#include <vector>

#include <QWidget>

#include "app/features/monitor/system_monitor_provider.h"

namespace volmera {

namespace monitor_parts {
class SpecRow;
}

class MonitorOsTab : public QWidget {
  Q_OBJECT
 public:
  explicit MonitorOsTab(QWidget* parent = nullptr);

  void showState(const SystemMonitorState& state);

 private:
  std::vector<monitor_parts::SpecRow*> osRows_;
};

}  // namespace volmera
