/*
 * Tests BatteryMap, which turns a PowerStatus (or no status) into the peer's battery map. It also
 * tests ReadPowerStatus, which builds that status from a power_supply tree under a fake sys root.
 * The status fields, in the order the cases give them, are: mains state, battery flags, charge
 * percent, saver flag, and remaining seconds. Each sysfs test writes supply attributes, reads them
 * back through ReadPowerStatus and checks BatteryMap's output, so the pair is checked end to end.
 */
#include "native/services/metrics/power_metrics.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/native/services/metrics/metrics_fixture.h"

namespace volmera_host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

// The six map values a case expects; -1 stands for an unknown percent or remaining time.
struct Expected {
  bool hasBattery;
  bool isCharging;
  int32_t percent;
  const char* source;
  const char* status;
  int64_t lifetime;
};

// The label is streamed with every failure so a case in a loop can be told apart.
void ExpectBattery(const EncodableMap& map, const Expected& e, const std::string& label) {
  EXPECT_EQ(*map.Find("hasBattery"), EncodableValue(e.hasBattery)) << label;
  EXPECT_EQ(*map.Find("isCharging"), EncodableValue(e.isCharging)) << label;
  EXPECT_EQ(*map.Find("batteryPercent"), EncodableValue(e.percent)) << label;
  EXPECT_EQ(*map.Find("powerSource"), EncodableValue(e.source)) << label;
  EXPECT_EQ(*map.Find("batteryStatus"), EncodableValue(e.status)) << label;
  EXPECT_EQ(*map.Find("batteryLifeRemainingSec"), EncodableValue(e.lifetime)) << label;
}

// No battery flag, or everything unknown, reads as a desktop on mains with percent -1. On mains,
// 100 without the charging flag is Fully Charged, and the charging flag gives Charging. On
// battery, 95 is High Capacity, 50 Discharging, 20 Low Battery, and 15 or an unknown charge
// Critical. The remaining seconds pass through, or are -1.
TEST(PowerMetrics, StatusRulesFromThePowerStatus) {
  constexpr uint8_t kNone = PowerStatus::kNoBattery, kCharge = PowerStatus::kCharging, kUnknown = PowerStatus::kUnknown;
  struct Case {
    const char* label;
    PowerStatus status;
    Expected expected;
  } cases[] = {
      {"desktop", {1, kNone, kUnknown, 0, PowerStatus::kUnknownLifetime},
       {false, true, -1, "AC Power (Mains)", "No Battery (Desktop PC)", -1}},
      {"all unknown", {kUnknown, 0, kUnknown, 0, PowerStatus::kUnknownLifetime},
       {false, false, -1, "AC Power (Mains)", "No Battery (Desktop PC)", -1}},
      {"full on mains", {1, 0, 100, 0, PowerStatus::kUnknownLifetime},
       {true, true, 100, "AC Power (Plugged In)", "Fully Charged", -1}},
      {"charging at 99", {1, kCharge, 99, 0, PowerStatus::kUnknownLifetime},
       {true, true, 99, "AC Power (Plugged In)", "Charging", -1}},
      {"discharging at 95", {0, 0, 95, 0, 7200}, {true, false, 95, "Battery Power", "High Capacity", 7200}},
      {"discharging at 50", {0, 0, 50, 0, 3600}, {true, false, 50, "Battery Power", "Discharging", 3600}},
      {"discharging at 20", {0, 0, 20, 0, 600}, {true, false, 20, "Battery Power", "Low Battery", 600}},
      {"discharging at 15", {0, 0, 15, 0, 300}, {true, false, 15, "Battery Power", "Critical (Low Battery)", 300}},
      {"discharging, unknown charge", {0, 0, kUnknown, 0, PowerStatus::kUnknownLifetime},
       {true, false, -1, "Battery Power", "Critical (Low Battery)", -1}},
  };
  for (const Case& c : cases) ExpectBattery(BatteryMap(c.status), c.expected, c.label);
  // The saver flag of 1 alone turns isBatterySaver on.
  EXPECT_EQ(*BatteryMap(PowerStatus{0, 0, 50, 1, 0}).Find("isBatterySaver"), EncodableValue(true));
}

TEST(PowerMetrics, UnreadableStatusGivesTheFallback) {
  // No status at all uses wording apart from the desktop case, plain "AC Power" and "No Battery".
  ExpectBattery(BatteryMap(std::nullopt), {false, true, -1, "AC Power", "No Battery", -1}, "failed");
  volmera_test::MetricsFixture fixture;
  // A missing power_supply folder is a failed read, while an empty one means a desktop.
  fixture.Remove("sys/class/power_supply");
  EXPECT_FALSE(ReadPowerStatus(fixture.sources().sysRoot).has_value());
}

TEST(PowerMetrics, SupplyClassReadInPeerTerms) {
  volmera_test::MetricsFixture fixture;
  const std::string sys = fixture.sources().sysRoot;
  const auto supply = [&](const std::string& name, const std::string& attribute, const std::string& value) {
    fixture.Write("sys/class/power_supply/" + name + "/" + attribute, value + "\n");
  };

  // A desktop: no supplies at all is mains power without a battery.
  ExpectBattery(BatteryMap(ReadPowerStatus(sys)), {false, true, -1, "AC Power (Mains)", "No Battery (Desktop PC)", -1},
                "desktop");

  // A mouse's battery is not the system's.
  supply("hidpp_battery_0", "type", "Battery");
  supply("hidpp_battery_0", "scope", "Device");
  supply("hidpp_battery_0", "capacity", "40");
  supply("hidpp_battery_0", "status", "Discharging");
  ExpectBattery(BatteryMap(ReadPowerStatus(sys)), {false, true, -1, "AC Power (Mains)", "No Battery (Desktop PC)", -1},
                "mouse only");

  // A laptop charging on mains.
  supply("AC", "type", "Mains");
  supply("AC", "online", "1");
  supply("BAT0", "type", "Battery");
  supply("BAT0", "status", "Charging");
  supply("BAT0", "capacity", "99");
  ExpectBattery(BatteryMap(ReadPowerStatus(sys)), {true, true, 99, "AC Power (Plugged In)", "Charging", -1}, "charging");

  // Unplugged: the remaining time from energy over power.
  supply("AC", "online", "0");
  supply("BAT0", "status", "Discharging");
  supply("BAT0", "capacity", "50");
  // The remaining time is energy over power: 25000000/12500000 = 2 h, which is 7200 s.
  supply("BAT0", "energy_now", "25000000");
  supply("BAT0", "power_now", "12500000");
  ExpectBattery(BatteryMap(ReadPowerStatus(sys)), {true, false, 50, "Battery Power", "Discharging", 7200},
                "discharging");

  // Two batteries: the charge of both together.
  supply("BAT0", "energy_full", "50000000");
  supply("BAT1", "type", "Battery");
  supply("BAT1", "status", "Discharging");
  supply("BAT1", "capacity", "100");
  supply("BAT1", "energy_now", "50000000");
  supply("BAT1", "energy_full", "50000000");
  // Energy gives (25+50)/(50+50) million = 75%, the same figure as the mean of capacities 50 and
  // 100.
  EXPECT_EQ(*BatteryMap(ReadPowerStatus(sys)).Find("batteryPercent"), EncodableValue(int32_t{75}));

  // The platform profile sits under the same sys root and turns on saver mode here.
  fixture.Write("sys/firmware/acpi/platform_profile", "low-power\n");
  EXPECT_EQ(*BatteryMap(ReadPowerStatus(sys)).Find("isBatterySaver"), EncodableValue(true));
}

// Figures no battery has (a damaged or hand-made sysfs) give no percent or time, never a
// wrapped one.
TEST(PowerMetrics, FiguresPastTheRangeGiveNoFigure) {
  // INT64_MAX, large enough to overflow any scaling or sum.
  const std::string huge = "9223372036854775807";
  const struct {
    const char* what;
    std::vector<std::pair<std::string, std::string>> bat0, bat1;  // attribute, value
    int32_t percent;
    int64_t lifetime;
  } cases[] = {
      {"energy over power past hours", {{"energy_now", huge}, {"power_now", "1"}, {"capacity", "50"}}, {}, 50, -1},
      {"charge over current past hours", {{"charge_now", huge}, {"current_now", "1"}, {"capacity", "50"}}, {}, 50, -1},
      {"a kernel time past what is held", {{"time_to_empty_now", "4294967296"}, {"capacity", "50"}}, {}, 50, -1},
      {"energies whose sum passes the range",
       {{"energy_now", huge}, {"energy_full", huge}},
       {{"energy_now", huge}, {"energy_full", huge}},
       -1,
       -1},
      {"energy times a hundred past the range",
       {{"energy_now", "922337203685477581"}, {"energy_full", "922337203685477581"}},
       {{"energy_now", "1"}, {"energy_full", "1"}},
       100,
       -1},
      {"capacities whose sum passes the range", {{"capacity", huge}}, {{"capacity", huge}}, -1, -1},
      {"capacities whose sum passes the bottom", {{"capacity", "-" + huge}}, {{"capacity", "-" + huge}}, -1, -1},
  };
  // A fresh fixture per case keeps one case's batteries out of the next.
  for (const auto& c : cases) {
    volmera_test::MetricsFixture fixture;
    // Each battery is typed Battery and Discharging, so the status is always battery power with
    // the case's figures.
    const auto battery = [&](const std::string& name, const auto& attributes) {
      fixture.Write("sys/class/power_supply/" + name + "/type", "Battery\n");
      fixture.Write("sys/class/power_supply/" + name + "/status", "Discharging\n");
      for (const auto& [attribute, value] : attributes) {
        fixture.Write("sys/class/power_supply/" + name + "/" + attribute, value + "\n");
      }
    };
    battery("BAT0", c.bat0);
    // BAT1 is written only for cases that list attributes for it.
    if (!c.bat1.empty()) battery("BAT1", c.bat1);
    const EncodableMap map = BatteryMap(ReadPowerStatus(fixture.sources().sysRoot));
    EXPECT_EQ(*map.Find("batteryPercent"), EncodableValue(c.percent)) << c.what;
    EXPECT_EQ(*map.Find("batteryLifeRemainingSec"), EncodableValue(c.lifetime)) << c.what;
  }
}

}  // namespace
}  // namespace volmera_host
