/*
 * Turns snapshot values into status words, palette colours and icons, and keeps no state of its
 * own. Each function has its own cut-offs, so the word and the colour for the same value can
 * disagree.
 */
#include "app/features/monitor/monitor_rules.h"

#include <algorithm>

namespace volmera {

QString cpuStatusLabel(double usagePercent) {
  if (usagePercent < 35) return QStringLiteral("Low");
  if (usagePercent < 75) return QStringLiteral("Normal");
  // For example, 87% reads "High" here, yet cpuColor already gives danger from 85 up.
  if (usagePercent < 90) return QStringLiteral("High");
  return QStringLiteral("Critical");
}

PaletteColor cpuColor(double usagePercent) {
  if (usagePercent >= 85) return &AppPalette::danger;
  if (usagePercent >= 60) return &AppPalette::warning;
  // This is checked after the upper bands: under 30 is success, and 30 up to 60 is accent.
  if (usagePercent < 30) return &AppPalette::success;
  return &AppPalette::accent;
}

PaletteColor ramColor(double usagePercent) {
  if (usagePercent >= 85) return &AppPalette::danger;
  if (usagePercent >= 70) return &AppPalette::warning;
  return &AppPalette::accent;
}

PowerLook powerLook(const BatteryMetrics& battery) {
  if (!battery.hasBattery) return {&AppPalette::info, AppIcons::power};
  // Charging wins over a low charge, so 10% while charging shows the success colour.
  if (battery.isCharging) return {&AppPalette::success, AppIcons::batteryChargingFull};
  if (battery.batteryPercent <= 20) return {&AppPalette::danger, AppIcons::batteryAlert};
  if (battery.batteryPercent > 45) return {&AppPalette::success, AppIcons::batteryFull};
  return {&AppPalette::warning, AppIcons::battery3Bar};
}

int64_t shownCharge(const BatteryMetrics& battery) { return std::max<int64_t>(battery.batteryPercent, 0); }

double chargeFraction(const BatteryMetrics& battery) {
  // A negative (unknown) charge gives 0, and 100 or more gives 1.
  return std::clamp(static_cast<double>(battery.batteryPercent) / 100.0, 0.0, 1.0);
}

PaletteColor chargeBarColor(const BatteryMetrics& battery) {
  if (battery.batteryPercent > 45) return &AppPalette::success;
  if (battery.batteryPercent > 20) return &AppPalette::warning;
  return &AppPalette::danger;
}

double driveUsage(const DriveInfo& drive) {
  // This also keeps a zero size out of the division.
  if (drive.totalBytes < 1) return 0;
  return std::clamp(static_cast<double>(drive.usedBytes) / static_cast<double>(drive.totalBytes), 0.0, 1.0);
}

// The test is strictly above: 85 of 100 bytes used is not critical, but 86 is.
bool isDriveCritical(const DriveInfo& drive) { return driveUsage(drive) > 0.85; }

QString driveTitle(const DriveInfo& drive) {
  const QString volume = drive.volumeName.isEmpty() ? QStringLiteral("Local Disk") : drive.volumeName;
  return QStringLiteral("Drive %1:\\ (%2)").arg(drive.driveLetter, volume);
}

}  // namespace volmera
