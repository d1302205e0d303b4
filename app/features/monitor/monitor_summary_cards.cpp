/*
 * Builds the four summary cards in a wrapping row and refills them from each monitor state.
 * HeroMetricCard stacks an icon, a heading, a big value, a subtitle, an optional sparkline and
 * footers. Its show() writes the texts and recolours the card, icon tile, pill and chart from one
 * colour. Every card resize and every showState ends in fitHeadings, which stacks all four
 * headings together once any one of them lacks room. The power card holds two footers, a charge
 * bar and a mains chip, and showState keeps exactly one of them visible.
 */
#include "app/features/monitor/monitor_summary_cards.h"

#include <functional>
#include <optional>

#include <QBoxLayout>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_fonts.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/monitor/monitor_parts.h"
#include "app/features/monitor/monitor_rules.h"
#include "app/features/monitor/telemetry_chart.h"
#include "app/widgets/fill_bar.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"
#include "app/widgets/wrap_layout.h"

namespace volmera {

namespace monitor_parts {

// One summary card: icon, title, status pill, big value, subtitle, then a chart or a footer.
class HeroMetricCard : public QFrame {
 public:
  HeroMetricCard(const QString& title, const AppIcon& icon, bool withChart) {
    setObjectName("heroCard");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    // The icon is a glyph in the icon font, so setIcon only swaps this label's text.
    iconBox_ = new QLabel;
    iconBox_->setFont(iconFont(18));
    iconBox_->setText(icon.glyph());
    iconBox_->setFixedSize(32, 32);
    iconBox_->setAlignment(Qt::AlignCenter);
    top->addWidget(iconBox_, 0, Qt::AlignTop);
    // The status pill goes under the title when a card is too narrow for both on one line (four
    // cards side by side in a 1280-pixel window, see MonitorSummaryCards::fitHeadings); the
    // title is cut only when it alone does not fit.
    heading_ = new QBoxLayout(QBoxLayout::LeftToRight);
    // heading_ is the only layout that stackHeading flips, and this spacing is the kHeadingSpacing
    // that headingFits counts.
    heading_->setSpacing(kHeadingSpacing);
    title_ = new ElidedLabel;
    title_->setFont(uiFont(13, 600));
    title_->setColor(&AppPalette::textSecondary);
    title_->setText(title);
    // The tooltip keeps the whole title readable when the label cuts it.
    title_->setToolTip(title);
    // Stretch 1 gives the title all the spare width while the pill keeps its size hint, so the
    // title is what gets cut.
    heading_->addWidget(title_, 1);
    status_ = plainLabel(11, 600);
    heading_->addWidget(status_, 0, Qt::AlignLeft);
    top->addLayout(heading_, 1);
    column->addLayout(top);
    value_ = plainLabel(26, 700);
    column->addWidget(value_);
    subtitle_ = new ElidedLabel;
    subtitle_->setColor(&AppPalette::textSecondary);
    column->addWidget(subtitle_);
    if (withChart) {
      chart_ = new TelemetrySparklineChart(38);
      chart_->setAccessibleName(title + " history");
      column->addWidget(chart_);
    }
    footer_ = new QVBoxLayout;
    footer_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(footer_);
    // Spare height gathers below the footer, so a taller card keeps its content at the top.
    column->addStretch(1);
  }

  // Footers are appended, not replaced, and the power card gets two.
  void setFooter(QWidget* footer) { footer_->addWidget(footer); }
  void setIcon(const AppIcon& icon) { iconBox_->setText(icon.glyph()); }

  void show(const AppPalette& palette, const QString& value, const QString& subtitle, const QString& status,
            const QColor& color, MetricHistory history = {}, std::optional<double> top = std::nullopt) {
    // `history` is moved into the chart and `top` is passed as its maxValue; a card without a
    // chart drops both.
    value_->setText(value);
    subtitle_->setText(subtitle);
    status_->setText(status);
    // Hero cards don't use card(): their sheet is rebuilt from the palette on each show, and the
    // screen's render, which also runs on a theme change, calls show again.
    setStyleIfChanged(this, cardSheet("heroCard", palette, palette.border));
    // The icon tile shows the glyph in the full colour over the same colour at 14% opacity.
    setStyleIfChanged(iconBox_, QString("color: %1; background: %2; border-radius: 8px;")
                                    .arg(cssColor(color), cssColor(withOpacity(color, 0.14))));
    setTextColor(value_, palette.textPrimary);
    tintedPill(status_, color);
    if (chart_) chart_->setData(std::move(history), {.lineColor = color, .fillColor = color, .maxValue = top});
  }

  // True when the card has room for its title and status whole on one line.
  bool headingFits() const {
    // Example: a 220-pixel card with 16-pixel margins, a 32-pixel icon and 8 spacing leaves 148
    // pixels. The second 8, in `needed`, is the gap between title and pill, and the title's full
    // text is measured, not its cut form.
    const QMargins margins = layout()->contentsMargins();
    const int room = width() - margins.left() - margins.right() - iconBox_->width() - kHeadingSpacing;
    const int needed =
        QFontMetrics(title_->font()).horizontalAdvance(title_->text()) + kHeadingSpacing + status_->sizeHint().width();
    return room >= needed;
  }
  // Only the direction changes; the widgets stay in the layout.
  void stackHeading(bool stacked) { heading_->setDirection(stacked ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight); }

  std::function<void()> onResized;

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QFrame::resizeEvent(event);
    // The summary sets this to fitHeadings, so one card's resize rechecks all four.
    if (onResized) onResized();
  }

 private:
  static constexpr int kHeadingSpacing = 8;

  QBoxLayout* heading_;
  QLabel* iconBox_;
  ElidedLabel* title_;
  QLabel* status_;
  QLabel* value_;
  ElidedLabel* subtitle_;
  TelemetrySparklineChart* chart_ = nullptr;
  QVBoxLayout* footer_;
};

}  // namespace monitor_parts

using namespace monitor_parts;

namespace {

// A summary card this wide still reads whole: its title with its widest status ("No Battery
// (Desktop PC)") under it, and its value. Four fit side by side from a 1280-pixel window on.
constexpr int kLeastCardWidth = 220;

}  // namespace

MonitorSummaryCards::MonitorSummaryCards(QWidget* parent) : QWidget(parent) {
  WrapLayout* row = WrapLayout::cells(kLeastCardWidth, 4, this);
  row->setEvenRows(true);
  row->setSpacing(16);
  cpuCard_ = new HeroMetricCard("CPU Utilization", AppIcons::memory, true);
  ramCard_ = new HeroMetricCard("Memory (RAM)", AppIcons::developerBoard, true);
  powerCard_ = new HeroMetricCard("Power & Battery", AppIcons::power, false);
  networkCard_ = new HeroMetricCard("Network Activity", AppIcons::wifi, true);
  // Any card's resize reruns fitHeadings over all four cards.
  for (HeroMetricCard* card : {cpuCard_, ramCard_, powerCard_, networkCard_}) card->onResized = [this] { fitHeadings(); };

  batteryFooter_ = new QWidget;
  auto* battery = new QVBoxLayout(batteryFooter_);
  battery->setContentsMargins(0, 6, 0, 0);
  battery->setSpacing(4);
  powerBar_ = new FillBar(6);
  powerBar_->setAccessibleName(QStringLiteral("Battery charge"));
  battery->addWidget(powerBar_);
  powerSourceText_ = plainLabel(11, 400);
  battery->addWidget(powerSourceText_);
  powerCard_->setFooter(batteryFooter_);

  mainsFooter_ = new QFrame;
  mainsFooter_->setObjectName("mainsChip");
  auto* mains = new QHBoxLayout(mainsFooter_);
  mains->setContentsMargins(8, 4, 8, 4);
  mains->setSpacing(6);
  mains->addWidget(new IconGlyph(AppIcons::checkCircle, 14, &AppPalette::success));
  mains->addWidget(themedLabel("Direct Wall Power Supply", 11, 600, &AppPalette::success));
  mains->addStretch(1);
  followThemeWithStyleSheet(mainsFooter_, [](const AppPalette& palette) {
    return QString("QFrame#mainsChip { background: %1; border-radius: 6px; }").arg(cssColor(palette.successSubtle));
  });
  powerCard_->setFooter(mainsFooter_);

  for (HeroMetricCard* heroCard : {cpuCard_, ramCard_, powerCard_, networkCard_}) row->addWidget(heroCard);
}

void MonitorSummaryCards::showState(const SystemMonitorState& state, const AppPalette& palette) {
  const SystemMetrics& m = state.current;
  const double cpu = m.cpu.usagePercent;
  // palette.*cpuColor(cpu) picks, from this palette, the member that cpuColor names. For example,
  // 87.0 shows "87.0%", "High" and the danger colour.
  cpuCard_->show(palette, fixed1(cpu) + "%",
                 QString("%1 Logical Cores • %2 Procs").arg(m.cpu.logicalCores).arg(m.cpu.processCount),
                 cpuStatusLabel(cpu), palette.*cpuColor(cpu), state.cpuHistory, 100.0);
  const RamMetrics& ram = m.memory;
  ramCard_->show(palette, fixed1(ram.usagePercent) + "%",
                 toReadableFileSize(ram.usedPhysicalBytes) + " of " + toReadableFileSize(ram.totalPhysicalBytes),
                 toReadableFileSize(ram.freePhysicalBytes) + " Free", palette.*ramColor(ram.usagePercent),
                 state.ramHistory, 100.0);

  const BatteryMetrics& battery = m.battery;
  const PowerLook look = powerLook(battery);
  // The colour is resolved once, so the card, the pill and the charge bar share it.
  const QColor powerColor = palette.*look.color;
  powerCard_->setIcon(look.icon);
  if (battery.hasBattery) {
    // shownCharge turns a negative charge into "0%".
    powerCard_->show(palette, QString("%1%").arg(shownCharge(battery)),
                     battery.isCharging ? QStringLiteral("Plugged in (Charging)") : battery.formattedRemainingTime(),
                     battery.batteryStatus, powerColor);
  } else {
    // Without a battery, the status text still comes from the snapshot.
    powerCard_->show(palette, "AC Powered", "Desktop / Continuous Mains", battery.batteryStatus, powerColor);
  }
  batteryFooter_->setVisible(battery.hasBattery);
  mainsFooter_->setVisible(!battery.hasBattery);
  // The bar is updated on every state, even while its footer is hidden.
  powerBar_->set(chargeFraction(battery), powerColor);
  powerSourceText_->setText(battery.powerSource);
  setTextColor(powerSourceText_, palette.textSecondary);

  const NetworkMetrics& net = m.network;
  // Download speed is both the value and the second half of the subtitle; no top is given, so the
  // chart gets nullopt.
  networkCard_->show(palette, net.formattedDownloadSpeed(),
                     "↑ " + net.formattedUploadSpeed() + " • ↓ " + net.formattedDownloadSpeed(), "Live Stream",
                     palette.accent, state.downloadSpeedHistory);
  // This runs after the texts change, because the pill's width follows its new text.
  fitHeadings();
}

void MonitorSummaryCards::fitHeadings() {
  // One shape for all four, so that their values stand on one line.
  bool stacked = false;
  // Once one card lacks room, || skips measuring the rest.
  for (const HeroMetricCard* card : {cpuCard_, ramCard_, powerCard_, networkCard_}) stacked = stacked || !card->headingFits();
  for (HeroMetricCard* card : {cpuCard_, ramCard_, powerCard_, networkCard_}) card->stackHeading(stacked);
}

}  // namespace volmera
