// What the monitor screen decides from a snapshot, apart from drawing it: the summary cards'
// status words, colours and icons, and when a drive counts as nearly full.
#pragma once

#include <QString>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"
#include "app/models/drive_info.h"
#include "app/models/system_metrics.h"

namespace volmera {

// The processor's load word ("Low", "Normal", "High", "Critical") and colour use two different
// sets of thresholds.
QString cpuStatusLabel(double usagePercent);
PaletteColor cpuColor(double usagePercent);
PaletteColor ramColor(double usagePercent);

struct PowerLook {
  PaletteColor color;
  AppIcon icon;
};
PowerLook powerLook(const BatteryMetrics& battery);
// The charge as shown: a negative (unknown) charge shows 0.
int64_t shownCharge(const BatteryMetrics& battery);
// The charge as a bar's fill, 0..1.
double chargeFraction(const BatteryMetrics& battery);
// The battery tab's bar colour.
PaletteColor chargeBarColor(const BatteryMetrics& battery);

// Used ÷ total, limited to 0..1; 0 for a drive without a size.
double driveUsage(const DriveInfo& drive);
bool isDriveCritical(const DriveInfo& drive);
// "Drive C:\ (Local Disk)".
QString driveTitle(const DriveInfo& drive);

}  // namespace volmera
