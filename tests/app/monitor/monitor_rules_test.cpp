/*
 * Checks the pure helpers of monitor_rules with tables of cases. The helpers map CPU and RAM usage
 * to a label and a palette color, battery state to a color, an icon and a bar color, and drive
 * sizes to a usage fraction, a critical flag and a title. Rows sit on both sides of each boundary,
 * and SCOPED_TRACE names the failing row. Colors are compared as PaletteColor values taken from
 * AppPalette's members.
 */
#include <gtest/gtest.h>

#include "app/features/monitor/monitor_rules.h"

namespace volmera {
namespace {

// The CPU color moves from success to accent between 29.9 and 32, to warning by 60 and to danger
// by 85. The label changes between 32 and 35, 70 and 75, and 85 and 90. The RAM color stays accent
// until 70 and is danger by 85.
TEST(MonitorRulesTest, ProcessorAndMemoryUseTheirOwnThresholds) {
  struct Case {
    double usage;
    const char* label;
    PaletteColor cpu;
    PaletteColor ram;
  };
  const Case cases[] = {
      {0, "Low", &AppPalette::success, &AppPalette::accent},
      {29.9, "Low", &AppPalette::success, &AppPalette::accent},
      {32, "Low", &AppPalette::accent, &AppPalette::accent},
      {35, "Normal", &AppPalette::accent, &AppPalette::accent},
      {60, "Normal", &AppPalette::warning, &AppPalette::accent},
      {69.9, "Normal", &AppPalette::warning, &AppPalette::accent},
      {70, "Normal", &AppPalette::warning, &AppPalette::warning},
      {75, "High", &AppPalette::warning, &AppPalette::warning},
      {85, "High", &AppPalette::danger, &AppPalette::danger},
      {90, "Critical", &AppPalette::danger, &AppPalette::danger},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.usage);
    EXPECT_EQ(cpuStatusLabel(c.usage), QString(c.label));
    EXPECT_EQ(cpuColor(c.usage), c.cpu);
    EXPECT_EQ(ramColor(c.usage), c.ram);
  }
}

// With no battery, the look is the info color and the power icon. Charging shows success even at
// 15%. When not charging, up to 20 is danger, 21 to 45 is warning and 46 or more is success. The
// bar color follows the charge only, even while charging.
TEST(MonitorRulesTest, PowerLooksFollowTheBatteryAndItsCharge) {
  struct Case {
    bool hasBattery;
    bool charging;
    int64_t percent;
    PaletteColor color;
    const char* icon;
    PaletteColor bar;
  };
  const Case cases[] = {
      {false, false, -1, &AppPalette::info, "power", &AppPalette::danger},
      {true, true, 15, &AppPalette::success, "battery_charging_full", &AppPalette::danger},
      {true, false, 15, &AppPalette::danger, "battery_alert", &AppPalette::danger},
      {true, false, 20, &AppPalette::danger, "battery_alert", &AppPalette::danger},
      {true, false, 21, &AppPalette::warning, "battery_3_bar", &AppPalette::warning},
      {true, false, 45, &AppPalette::warning, "battery_3_bar", &AppPalette::warning},
      {true, false, 46, &AppPalette::success, "battery_full", &AppPalette::success},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.percent);
    BatteryMetrics battery{.hasBattery = c.hasBattery, .isCharging = c.charging, .batteryPercent = c.percent};
    const PowerLook look = powerLook(battery);
    EXPECT_EQ(look.color, c.color);
    EXPECT_STREQ(look.icon.name, c.icon);
    EXPECT_EQ(chargeBarColor(battery), c.bar);
  }
  // An unknown charge of -1 is shown as 0 with an empty bar, and 150 is capped at a full fraction
  // of 1.
  const BatteryMetrics unknown{.hasBattery = true, .batteryPercent = -1};
  EXPECT_EQ(shownCharge(unknown), 0);
  EXPECT_EQ(chargeFraction(unknown), 0);
  EXPECT_EQ(chargeFraction(BatteryMetrics{.batteryPercent = 150}), 1);
}

// Usage is used divided by total, clamped to 0..1, and it is 0 when the total is 0. A drive is
// critical only above 0.85, so 850 of 1000 is not critical and 851 is.
TEST(MonitorRulesTest, DriveUsageAndTitles) {
  struct Case {
    int64_t total, used;
    double usage;
    bool critical;
  };
  const Case cases[] = {
      {1000, 850, 0.85, false}, {1000, 851, 0.851, true}, {0, 10, 0, false}, {100, 200, 1, true}, {100, -5, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.used);
    DriveInfo drive;
    drive.totalBytes = c.total;
    drive.usedBytes = c.used;
    EXPECT_DOUBLE_EQ(driveUsage(drive), c.usage);
    EXPECT_EQ(isDriveCritical(drive), c.critical);
  }
  DriveInfo d;
  d.driveLetter = "D";
  EXPECT_EQ(driveTitle(d), QString("Drive D:\\ (Local Disk)"));
  // A volume name replaces "Local Disk" exactly as given, markup characters included.
  d.volumeName = "<b>Data</b>";
  EXPECT_EQ(driveTitle(d), QString("Drive D:\\ (<b>Data</b>)"));
}

}  // namespace
}  // namespace volmera
