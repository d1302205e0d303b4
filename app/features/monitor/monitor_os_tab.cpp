/*
 * Fills one panel of eight label/value rows about the host machine from each monitor snapshot,
 * updating the same rows in place.
 */
#include "app/features/monitor/monitor_os_tab.h"

#include <QVBoxLayout>

#include "app/features/monitor/monitor_parts.h"

namespace volmera {

using namespace monitor_parts;

MonitorOsTab::MonitorOsTab(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 4, 16);
  // The order of these labels is the order of `values` in showState, and rows 1 and 2 are the
  // version and build rows that showState can hide.
  osRows_ = specRows({"Operating System", "OS Version / Release", "OS Build Number", "System Architecture",
                      "Computer Hostname", "Current User Account", "Processor Model", "Total System Uptime"});
  column->addWidget(panel("osPanel", "Operating System & Host Machine", osRows_, nullptr));
  column->addStretch(1);
}

void MonitorOsTab::showState(const SystemMonitorState& state) {
  const OsMetrics& os = state.current.os;
  const QString values[] = {os.osName,       os.osVersion, os.buildNumber, os.architecture, os.computerName,
                            os.userName,     state.current.cpu.brandName, state.current.cpu.formattedUptime()};
  // Each row takes the value at its own index, so `values` and the labels must grow together.
  for (size_t i = 0; i < osRows_.size(); ++i) osRows_[i]->setValue(values[i]);
  osRows_[1]->setVisible(!os.osVersion.isEmpty());
  osRows_[2]->setVisible(!os.buildNumber.isEmpty());
}

}  // namespace volmera
