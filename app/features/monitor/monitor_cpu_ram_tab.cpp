/*
 * Lays out the processor panel and the memory panel, each with its figures over a load-history
 * chart, and fills them on each `showState`. Row labels are made once in the constructor.
 * `showState` writes values into the rows by index, so each values array has to match its labels
 * in count and order. Both charts are drawn against a fixed maximum of 100. The CPU chart uses the
 * accent colour and the RAM chart uses the warning colour.
 */
#include "app/features/monitor/monitor_cpu_ram_tab.h"

#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/features/monitor/monitor_parts.h"
#include "app/features/monitor/telemetry_chart.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

using namespace monitor_parts;

namespace {

// This is the narrowest a panel's cell may be. It goes to `WrapLayout::cells` together with a
// count of 2 per row.
constexpr int kLeastPanelWidth = 340;

// A panel of figures with the history chart under them.
QFrame* chartPanel(const QString& name, const QString& title, const std::vector<SpecRow*>& rows,
                   const QString& chartTitle, TelemetrySparklineChart** chart) {
  QVBoxLayout* body = nullptr;
  QFrame* frame = panel(name, title, rows, &body);
  // The gap separates the last figure row from the chart's caption.
  body->addSpacing(8);
  body->addWidget(themedLabel(chartTitle, 12, 500, &AppPalette::textMuted));
  *chart = new TelemetrySparklineChart(70);
  (*chart)->setAccessibleName(chartTitle);
  body->addWidget(*chart);
  // The stretch keeps figures and chart at the top when the panel next to it in the row is taller.
  body->addStretch(1);
  return frame;
}

}  // namespace

MonitorCpuRamTab::MonitorCpuRamTab(QWidget* parent) : QWidget(parent) {
  // Side by side where both have room, else one under the other: a narrow window cuts neither.
  WrapLayout* row = WrapLayout::cells(kLeastPanelWidth, 2, this);
  row->setContentsMargins(0, 16, 4, 16);
  row->setSpacing(16);
  row->setRowSpacing(16);
  // Five labels, in the order that `cpuValues` in `showState` follows.
  cpuRows_ = specRows({"Model / Brand", "Logical Processors", "Active Processes", "Active Threads", "System Uptime"});
  QFrame* cpu = chartPanel("cpuPanel", "Central Processing Unit (CPU)", cpuRows_, "Live CPU Load History (Last 30s)",
                           &cpuChart_);
  ramRows_ = specRows({"Total Installed RAM", "In-Use Physical RAM", "Available Physical RAM",
                       "Total Pagefile (Commit Limit)", "Committed Pagefile In-Use"});
  QFrame* ram = chartPanel("ramPanel", "Memory (RAM) & Paging Pools", ramRows_, "Live Memory Load History (Last 30s)",
                           &ramChart_);
  row->addWidget(cpu);
  row->addWidget(ram);
}

void MonitorCpuRamTab::showState(const SystemMonitorState& state, const AppPalette& palette) {
  const CpuMetrics& cpu = state.current.cpu;
  // The loop below runs over `cpuRows_.size()`, so this array holds one value per label, in label
  // order. For example, 8 logical cores gives "8 Cores".
  const QString cpuValues[] = {cpu.brandName, QString("%1 Cores").arg(cpu.logicalCores),
                               QString::number(cpu.processCount), QString::number(cpu.threadCount),
                               cpu.formattedUptime()};
  for (size_t i = 0; i < cpuRows_.size(); ++i) cpuRows_[i]->setValue(cpuValues[i]);
  // The history is scaled to a fixed maximum of 100, with line and fill both in the accent colour.
  cpuChart_->setData(state.cpuHistory,
                     {.lineColor = palette.accent, .fillColor = palette.accent, .maxValue = 100.0, .showGrid = true});

  const RamMetrics& ram = state.current.memory;
  // The in-use entry adds the usage percentage to one decimal after the size. For example,
  // `usagePercent` 47.5 gives "... (47.5%)".
  const QString ramValues[] = {toReadableFileSize(ram.totalPhysicalBytes),
                               toReadableFileSize(ram.usedPhysicalBytes) + " (" + fixed1(ram.usagePercent) + "%)",
                               toReadableFileSize(ram.freePhysicalBytes), toReadableFileSize(ram.totalPageFileBytes),
                               toReadableFileSize(ram.usedPageFileBytes)};
  for (size_t i = 0; i < ramRows_.size(); ++i) ramRows_[i]->setValue(ramValues[i]);
  // Same scale as the CPU chart, drawn in the warning colour.
  ramChart_->setData(state.ramHistory,
                     {.lineColor = palette.warning, .fillColor = palette.warning, .maxValue = 100.0, .showGrid = true});
}

}  // namespace volmera
