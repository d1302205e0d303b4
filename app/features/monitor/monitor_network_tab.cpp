/*
 * Shows download and upload rates with their history charts, then a list of network adapters,
 * refreshed on each `showState`. The rate labels and charts are built once. Adapter rows are kept
 * in `adapterRows_` and reused by index. `showState` deletes rows from the end or appends new ones
 * until their count equals the adapter count, then fills row i from adapter i. `AdapterRow` builds
 * its labels once and sets their text and colours in `show`.
 */
#include "app/features/monitor/monitor_network_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/monitor/monitor_parts.h"
#include "app/features/monitor/telemetry_chart.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {

namespace monitor_parts {

// One network interface: icon, alias (or type), status pill, description; addresses at the right.
class AdapterRow : public QFrame {
 public:
  // This only builds the empty row; nothing appears in it until `show` is called.
  AdapterRow() {
    setObjectName("adapterRow");
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 10, 14, 10);
    row->setSpacing(12);
    // The icon is a label in the icon font, and `show` sets its glyph character and colours.
    icon_ = new QLabel;
    icon_->setFont(iconFont(20));
    icon_->setFixedSize(36, 36);
    icon_->setAlignment(Qt::AlignCenter);
    row->addWidget(icon_);
    auto* names = new QVBoxLayout;
    names->setSpacing(2);
    auto* titleLine = new QHBoxLayout;
    titleLine->setSpacing(8);
    title_ = plainLabel(13, 600);
    status_ = plainLabel(11, 600);
    titleLine->addWidget(title_);
    titleLine->addWidget(status_);
    titleLine->addStretch(1);
    names->addLayout(titleLine);
    description_ = new ElidedLabel;
    description_->setColor(&AppPalette::textSecondary);
    names->addWidget(description_);
    row->addLayout(names, 1);
    auto* facts = new QVBoxLayout;
    facts->setSpacing(2);
    ip_ = plainLabel(12, 400);
    link_ = plainLabel(12, 400);
    mac_ = plainLabel(12, 400);
    for (QLabel* fact : {ip_, link_, mac_}) {
      fact->setAlignment(Qt::AlignRight);
      facts->addWidget(fact);
    }
    row->addLayout(facts);
  }

  void show(const NetworkAdapterInfo& adapter, const AppPalette& palette) {
    const bool connected = adapter.isConnected();
    const QColor color = connected ? palette.success : palette.textSecondary;
    // Only a type equal to "Wi-Fi" gets the Wi-Fi glyph; any other type gets the wired one.
    icon_->setText((adapter.type == QStringLiteral("Wi-Fi") ? AppIcons::wifi : AppIcons::lan).glyph());
    // A connected adapter gets a success-coloured glyph on a 12% success tint; otherwise it gets
    // secondary text on the alternate surface.
    setStyleIfChanged(icon_, QString("color: %1; background: %2; border-radius: 8px;")
                                 .arg(cssColor(color), cssColor(connected ? withOpacity(palette.success, 0.12)
                                                                           : palette.surfaceAlt)));
    // An empty alias falls back to the adapter type.
    title_->setText(adapter.alias.isEmpty() ? adapter.type : adapter.alias);
    setTextColor(title_, palette.textPrimary);
    status_->setText(adapter.status);
    // The status pill takes the same connected or idle colour as the icon.
    tintedPill(status_, color);
    description_->setText(adapter.name);
    // The IP and MAC lines are hidden when empty; the link speed line is always shown.
    ip_->setVisible(!adapter.ipv4.isEmpty());
    ip_->setText("IP: " + adapter.ipv4);
    link_->setText("Link Speed: " + adapter.formattedLinkSpeed());
    mac_->setVisible(!adapter.mac.isEmpty());
    mac_->setText("MAC: " + adapter.mac);
    for (QLabel* fact : {ip_, link_, mac_}) setTextColor(fact, palette.textSecondary);
    setStyleIfChanged(this, cardSheet("adapterRow", palette, palette.border));
  }

 private:
  QLabel* icon_;
  QLabel* title_;
  QLabel* status_;
  ElidedLabel* description_;
  QLabel* ip_;
  QLabel* link_;
  QLabel* mac_;
};

}  // namespace monitor_parts

using namespace monitor_parts;

namespace {

// A rate over its history chart, with its arrow at the right.
QFrame* ratePanel(const QString& name, const QString& chartName, const AppIcon& arrow, PaletteColor color,
                  QLabel** rate, TelemetrySparklineChart** chart) {
  // `card` makes the named frame, and the rate label and chart are handed back through the
  // out-parameters.
  QFrame* frame = card(name);
  auto* body = new QVBoxLayout(frame);
  body->setContentsMargins(18, 14, 18, 14);
  auto* line = new QHBoxLayout;
  *rate = plainLabel(15, 600);
  line->addWidget(*rate);
  line->addStretch(1);
  line->addWidget(new IconGlyph(arrow, 18, color));
  body->addLayout(line);
  *chart = new TelemetrySparklineChart(60);
  (*chart)->setAccessibleName(chartName);
  body->addWidget(*chart);
  return frame;
}

}  // namespace

MonitorNetworkTab::MonitorNetworkTab(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 4, 16);
  column->setSpacing(12);
  auto* rates = new QHBoxLayout;
  rates->setSpacing(16);
  // Both panels get stretch factor 1, so they share the width equally.
  rates->addWidget(ratePanel("downloadPanel", QStringLiteral("Download speed history"), AppIcons::arrowDownward,
                             &AppPalette::success, &downloadRate_, &downloadChart_),
                   1);
  rates->addWidget(ratePanel("uploadPanel", QStringLiteral("Upload speed history"), AppIcons::arrowUpward,
                             &AppPalette::accent, &uploadRate_, &uploadChart_),
                   1);
  column->addLayout(rates);
  adapterHeading_ = plainLabel(15, 600);
  column->addWidget(adapterHeading_);
  // This note is shown only when there are no adapters.
  noAdapters_ = themedLabel("No active network adapters found", 13, 400, &AppPalette::textSecondary);
  column->addWidget(noAdapters_);
  // The rows go in their own layout between the heading and the final stretch, so appended rows
  // stay above the stretch.
  adapterList_ = new QVBoxLayout;
  adapterList_->setSpacing(8);
  column->addLayout(adapterList_);
  column->addStretch(1);
}

void MonitorNetworkTab::showState(const SystemMonitorState& state, const AppPalette& palette) {
  const NetworkMetrics& net = state.current.network;
  downloadRate_->setText("Download Rate: " + net.formattedDownloadSpeed());
  uploadRate_->setText("Upload Rate: " + net.formattedUploadSpeed());
  for (QLabel* rate : {downloadRate_, uploadRate_, adapterHeading_}) setTextColor(rate, palette.textPrimary);
  // No `maxValue` is passed here, unlike the CPU and RAM charts.
  downloadChart_->setData(state.downloadSpeedHistory,
                          {.lineColor = palette.success, .fillColor = palette.success, .showGrid = true});
  uploadChart_->setData(state.uploadSpeedHistory,
                        {.lineColor = palette.accent, .fillColor = palette.accent, .showGrid = true});
  adapterHeading_->setText(QString("Active Network Interfaces (%1)").arg(net.adapters.size()));
  noAdapters_->setVisible(net.adapters.empty());
  // Extra rows are deleted from the end, and deleting a widget also takes it out of its layout.
  // With 3 rows and 1 adapter, rows 2 and 1 go.
  while (adapterRows_.size() > net.adapters.size()) {
    delete adapterRows_.back();
    adapterRows_.pop_back();
  }
  // Missing rows are appended to the list layout, so row i always matches adapter i.
  while (adapterRows_.size() < net.adapters.size()) {
    adapterRows_.push_back(new AdapterRow);
    adapterList_->addWidget(adapterRows_.back());
  }
  // Every row is refilled on each update, with this call's palette.
  for (size_t i = 0; i < net.adapters.size(); ++i) adapterRows_[i]->show(net.adapters[i], palette);
}

}  // namespace volmera
