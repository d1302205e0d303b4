/*
 * Shows either a battery panel or a mains-power note in one column, built once in the constructor,
 * and refreshes it from the monitor state on each `showState`. Both alternatives sit in the layout
 * side by side, and `showState` shows exactly one of them according to `hasBattery`. Only the
 * battery branch holds values that change: the level label, the status chip, the charge bar and
 * three spec rows. Colours come from the palette passed with each update, so a theme change takes
 * effect at the next `showState`.
 */
#include "app/features/monitor/monitor_battery_tab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/core/theme/theme_follower.h"
#include "app/features/monitor/monitor_parts.h"
#include "app/features/monitor/monitor_rules.h"
#include "app/widgets/fill_bar.h"
#include "app/widgets/icon_glyph.h"
#include "app/widgets/style_sheets.h"
#include "app/widgets/themed_label.h"

namespace volmera {

using namespace monitor_parts;

MonitorBatteryTab::MonitorBatteryTab(QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 16, 4, 16);
  column->setSpacing(12);

  // Until the first `showState`, this widget and `withoutBattery_` are both in the column; after
  // it, only one of them is visible.
  withBattery_ = new QWidget;
  auto* battery = new QVBoxLayout(withBattery_);
  battery->setContentsMargins(0, 0, 0, 0);
  battery->addWidget(heading("Battery Health & Power Diagnostics"));
  // The order of these labels fixes the indexes: `showState` writes power source to 0, remaining
  // time to 1 and saver mode to 2.
  batteryRows_ = specRows({"Power Source", "Estimated Runtime Remaining", "Windows Battery Saver Mode"});
  QVBoxLayout* body = nullptr;
  // `panel` hands back its inner layout through `body`, and the level line, the bar and the rows
  // below are added to it.
  QFrame* level = panel("batteryPanel", "Current Battery Level", {}, &body);
  auto* levelLine = new QHBoxLayout;
  batteryLevel_ = plainLabel(34, 700);
  levelLine->addWidget(batteryLevel_);
  levelLine->addStretch(1);
  batteryChip_ = new QFrame;
  batteryChip_->setObjectName("batteryChip");
  auto* chipLine = new QHBoxLayout(batteryChip_);
  chipLine->setContentsMargins(8, 3, 10, 3);
  chipLine->setSpacing(4);
  // The icon and colour it starts with are the same as the look `showState` gives it when the
  // battery is not charging.
  batteryChipIcon_ = new IconGlyph(AppIcons::batteryStd, 14, &AppPalette::textSecondary);
  batteryChipText_ = plainLabel(12, 600);
  chipLine->addWidget(batteryChipIcon_);
  chipLine->addWidget(batteryChipText_);
  levelLine->addWidget(batteryChip_);
  body->addLayout(levelLine);
  batteryBar_ = new FillBar(10);
  batteryBar_->setAccessibleName(QStringLiteral("Battery charge"));
  body->addWidget(batteryBar_);
  body->addSpacing(8);
  // The spec rows go under the bar, after the 8 px gap.
  for (SpecRow* row : batteryRows_) body->addWidget(row);
  battery->addWidget(level);
  column->addWidget(withBattery_);

  withoutBattery_ = new QWidget;
  auto* mains = new QVBoxLayout(withoutBattery_);
  mains->setContentsMargins(0, 0, 0, 0);
  mains->addWidget(heading("AC Desktop Power System"));
  QVBoxLayout* mainsBody = nullptr;
  QFrame* mainsPanel = panel("mainsPanel", "Continuous Mains Power Connected", {}, &mainsBody);
  QLabel* text = themedLabel("This workstation operates on AC power without a battery. Power throttling is disabled for "
                             "maximum hardware throughput.",
                             13, 400, &AppPalette::textSecondary);
  text->setWordWrap(true);
  mainsBody->addWidget(text);
  mains->addWidget(mainsPanel);
  column->addWidget(withoutBattery_);
  // The stretch keeps whichever panel is visible at the top of the tab.
  column->addStretch(1);
}

void MonitorBatteryTab::showState(const SystemMonitorState& state, const AppPalette& palette) {
  const BatteryMetrics& battery = state.current.battery;
  withBattery_->setVisible(battery.hasBattery);
  withoutBattery_->setVisible(!battery.hasBattery);
  // Without a battery, the hidden battery widgets are not touched and keep whatever values they
  // last had.
  if (!battery.hasBattery) return;
  batteryLevel_->setText(QString("%1%").arg(shownCharge(battery)));
  setTextColor(batteryLevel_, palette.textPrimary);
  batteryChipIcon_->setIcon(battery.isCharging ? AppIcons::bolt : AppIcons::batteryStd);
  batteryChipIcon_->setColor(battery.isCharging ? &AppPalette::success : &AppPalette::textSecondary);
  batteryChipText_->setText(battery.batteryStatus);
  // While charging, the chip's text, icon, background and border all take the success colours;
  // otherwise they take secondary text on the alternate surface with the normal border.
  const QColor chipText = battery.isCharging ? palette.success : palette.textSecondary;
  setTextColor(batteryChipText_, chipText);
  setStyleIfChanged(batteryChip_, QString("QFrame#batteryChip { background: %1; border: 1px solid %2; border-radius: 10px; }")
                                      .arg(cssColor(battery.isCharging ? palette.successSubtle : palette.surfaceAlt),
                                           cssColor(battery.isCharging ? palette.successBorder : palette.border)));
  // `chargeBarColor` yields a pointer to a palette member, which is read from this call's palette,
  // so the bar follows the current theme.
  batteryBar_->set(chargeFraction(battery), palette.*chargeBarColor(battery));
  batteryRows_[0]->setValue(battery.powerSource);
  batteryRows_[1]->setValue(battery.formattedRemainingTime());
  batteryRows_[2]->setValue(battery.isBatterySaver ? QStringLiteral("Active (Engaged)")
                                                   : QStringLiteral("Off (Standard Performance)"));
}

}  // namespace volmera
