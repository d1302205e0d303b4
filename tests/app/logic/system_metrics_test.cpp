/*
 * Checks how SystemMetrics and its parts turn a channel answer map into typed values, and how
 * those values are formatted for display. Each test builds an EncodableMap by hand and passes it
 * to SystemMetrics::fromMap, or to one part's own fromMap, then compares fields. The expected
 * values fix the defaults for missing keys and null sub-maps, the clamping of percentages, the
 * truncation of fractional counts, and the TypeError raised for a value of the wrong kind. The
 * formatting tests build a single part with designated initializers and call its formatter, so
 * they need no channel or fixture.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "app/core/errors/type_error.h"
#include "app/models/system_metrics.h"
#include "logic_test_support.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// An empty map stands for an answer that carries no parts at all. Every missing part and field
// falls back to a fixed value, so callers never have to check for absence.
TEST(SystemMetrics, AnEmptyAnswerGivesEveryPartItsDefaults) {
  const SystemMetrics metrics = SystemMetrics::fromMap({});
  EXPECT_EQ(metrics.cpu.usagePercent, 0);
  EXPECT_EQ(metrics.cpu.brandName, "CPU");
  EXPECT_EQ(metrics.cpu.logicalCores, 1);
  // Comparing against a default-constructed RamMetrics checks the whole memory part at once, not
  // one field at a time.
  EXPECT_EQ(metrics.memory, RamMetrics{});
  EXPECT_EQ(metrics.memory.usagePercent, 0);
  EXPECT_FALSE(metrics.battery.hasBattery);
  EXPECT_FALSE(metrics.battery.isCharging);
  // A charge of -1 marks an unknown charge, which is kept apart from a real 0%. The monitor rules
  // test shows shownCharge turning it into 0 for display.
  EXPECT_EQ(metrics.battery.batteryPercent, -1);
  EXPECT_EQ(metrics.battery.powerSource, "AC Power");
  EXPECT_EQ(metrics.battery.batteryStatus, "Desktop");
  EXPECT_TRUE(metrics.network.adapters.empty());
  EXPECT_EQ(metrics.os.osName, "Windows");
  EXPECT_EQ(metrics.os.architecture, "x64");
  // Null sub-maps count as missing.
  EXPECT_EQ(SystemMetrics::fromMap({{"cpu", EncodableValue()}, {"os", EncodableValue()}}), metrics);
}

// SystemMetrics::empty() is the placeholder state that the monitor holds before its first answer.
// Its brand name, charging flag and status differ from what fromMap({}) produces, so the two are
// not interchangeable.
TEST(SystemMetrics, ThePlaceholderDiffersFromTheMissingKeyDefaults) {
  const SystemMetrics empty = SystemMetrics::empty();
  EXPECT_EQ(empty.cpu.brandName, "Processor");
  EXPECT_TRUE(empty.battery.isCharging);
  EXPECT_EQ(empty.battery.batteryStatus, "Desktop PC");
  // The placeholder's remaining battery time is -1 seconds, which the remaining-time formatter
  // turns into a status word instead of a duration.
  EXPECT_EQ(empty.battery.batteryLifeRemainingSec, -1);
  EXPECT_EQ(empty.os, OsMetrics{});
}

// The values in this map are chosen to exercise conversions. An int32 core count and int64 counts
// are both accepted, a padded brand name is trimmed, and double counts are cut to whole numbers.
// One adapter entry is an empty map.
TEST(SystemMetrics, ReadsAFullAnswer) {
  const EncodableMap map{
      {"timestamp", EncodableValue(int64_t{1'700'000'000'000})},
      {"cpu", EncodableMap{{"usagePercent", 12.5}, {"brandName", "  Ryzen 7  "}, {"logicalCores", int32_t{16}},
                           {"processCount", 300.9}, {"threadCount", int64_t{4000}}, {"uptimeSeconds", int64_t{90061}}}},
      {"memory", EncodableMap{{"totalPhysicalBytes", int64_t{16} << 30}, {"usedPhysicalBytes", int64_t{4} << 30},
                              {"freePhysicalBytes", int64_t{12} << 30}, {"usagePercent", 90.0},
                              {"totalPageFileBytes", int64_t{2} << 30}, {"usedPageFileBytes", int64_t{1} << 30}}},
      {"battery", EncodableMap{{"hasBattery", true}, {"isCharging", false}, {"batteryPercent", int32_t{80}},
                               {"powerSource", "Battery"}, {"batteryStatus", "Discharging"},
                               {"batteryLifeRemainingSec", int32_t{7260}}, {"isBatterySaver", true}}},
      {"network", EncodableMap{{"downloadSpeedBps", int64_t{2048}}, {"uploadSpeedBps", 512.7},
                               {"adapters", EncodableList{EncodableMap{{"name", "eth0"}, {"status", "CONNECTED"},
                                                                       {"linkSpeedBps", int64_t{1'000'000'000}},
                                                                       {"bytesSent", int64_t{5}}},
                                                          EncodableMap{}}}}},
      {"os", EncodableMap{{"osName", "Debian GNU/Linux"}, {"osVersion", "12"}, {"architecture", "x86_64"}}},
  };
  // The whole nested map is read in one call, and each part reads its own sub-map.
  const SystemMetrics metrics = SystemMetrics::fromMap(map);
  EXPECT_EQ(metrics.cpu.usagePercent, 12.5);
  EXPECT_EQ(metrics.cpu.brandName, "Ryzen 7");
  // 300.9 becomes 300, so fractional counts are cut toward zero rather than rounded.
  EXPECT_EQ(metrics.cpu.processCount, 300);
  EXPECT_EQ(metrics.cpu.threadCount, 4000);
  // The percentage comes from the physical sizes, never from the host's memory-load figure.
  EXPECT_DOUBLE_EQ(metrics.memory.usagePercent, 25.0);
  EXPECT_EQ(metrics.memory.usedPageFileBytes, int64_t{1} << 30);
  EXPECT_TRUE(metrics.battery.isBatterySaver);
  // 7260 s is 7200 s (2 hr) plus 60 s (1 min). The battery is not charging, so a duration is
  // shown.
  EXPECT_EQ(metrics.battery.formattedRemainingTime(), "2 hr 1 min remaining");
  // An upload speed of 512.7 is also cut, to 512.
  EXPECT_EQ(metrics.network.uploadSpeedBps, 512);
  // 2048 bytes per second shows with one decimal place as 2.0 KB/s.
  EXPECT_EQ(metrics.network.formattedDownloadSpeed(), "2.0 KB/s");
  // The empty adapter map still yields an entry rather than being skipped, so the list keeps the
  // length of the answer's list.
  ASSERT_EQ(metrics.network.adapters.size(), 2u);
  EXPECT_TRUE(metrics.network.adapters[0].isConnected());
  EXPECT_EQ(metrics.network.adapters[0].formattedLinkSpeed(), "1.0 Gbps");
  // An empty adapter map reads as a default NetworkAdapterInfo, whose fallbacks are the type
  // "Network" and the status "Unknown".
  EXPECT_EQ(metrics.network.adapters[1], NetworkAdapterInfo{});
  EXPECT_EQ(metrics.network.adapters[1].type, "Network");
  EXPECT_EQ(metrics.network.adapters[1].status, "Unknown");
  EXPECT_EQ(metrics.os.osName, "Debian GNU/Linux");
  // Keys missing from an os map that is present fall back one by one; the computer name becomes
  // empty.
  EXPECT_EQ(metrics.os.computerName, "");
  EXPECT_EQ(metrics.os.architecture, "x86_64");
}

// Each percentage is clamped to 0..100 and NaN becomes 0. For example, 3 used of 2 total gives
// 150%, which is capped at 100. With a total of 0, RAM reads 0 instead of dividing by zero.
TEST(SystemMetrics, LimitsPercentagesToTheirRange) {
  struct Case {
    double cpu;
    int64_t used, total;
    double cpuPercent, ramPercent;
  } cases[] = {
      {130, 3, 2, 100, 100},  // used above total
      {-5, 1, 0, 0, 0},       // no total
      {std::numeric_limits<double>::quiet_NaN(), 1, 4, 0, 25},
  };
  // The CPU and RAM readings are checked together in each row, and the streamed values name the
  // row that failed.
  for (const Case& c : cases) {
    const SystemMetrics metrics = SystemMetrics::fromMap(
        {{"cpu", EncodableMap{{"usagePercent", c.cpu}}},
         {"memory", EncodableMap{{"usedPhysicalBytes", c.used}, {"totalPhysicalBytes", c.total}}}});
    EXPECT_EQ(metrics.cpu.usagePercent, c.cpuPercent) << c.cpu;
    EXPECT_EQ(metrics.memory.usagePercent, c.ramPercent) << c.used << "/" << c.total;
  }
}

// Trimming a whitespace-only brand leaves it empty. The "CPU" default applies only when the key is
// missing.
TEST(SystemMetrics, ABlankBrandStaysBlank) {
  EXPECT_EQ(CpuMetrics::fromMap({{"brandName", "   "}}).brandName, "");
}

// A value of the wrong kind fails the whole read with TypeError rather than falling back to a
// default. The cases include a part that is not a map, the int 1 given where a bool is expected,
// and an adapter entry that is not a map.
TEST(SystemMetrics, AValueOfTheWrongKindFailsTheRead) {
  const EncodableMap wrong[] = {
      {{"cpu", EncodableMap{{"usagePercent", "high"}}}},
      {{"cpu", "not a map"}},
      {{"battery", EncodableMap{{"hasBattery", int32_t{1}}}}},
      {{"os", EncodableMap{{"osName", int32_t{10}}}}},
      {{"network", EncodableMap{{"adapters", EncodableList{"eth0"}}}}},
  };
  // Each bad map is read on its own, so every one of them must throw by itself.
  for (const EncodableMap& map : wrong) EXPECT_THROW(SystemMetrics::fromMap(map), TypeError);
}

// Anything under a minute, negatives included, reads "0m". Hours appear from one hour and days
// from one day, and smaller units stay even when they are zero. For example, 90061 = 86400 + 3600
// + 61 gives "1d 1h 1m".
TEST(SystemMetrics, FormatsUptime) {
  const std::pair<int64_t, const char*> cases[] = {
      {-1, "0m"}, {0, "0m"}, {59, "0m"}, {60, "1m"}, {3600, "1h 0m"}, {90061, "1d 1h 1m"}, {2 * 86400 + 300, "2d 0h 5m"},
  };
  for (const auto& [seconds, text] : cases) {
    EXPECT_EQ(CpuMetrics{.uptimeSeconds = seconds}.formattedUptime(), text) << seconds;
  }
}

// While charging, the text is "Calculating..." whatever the seconds. When not charging, -1 gives
// "Estimating...". Under an hour only minutes show and leftover seconds are dropped, so 3599 reads
// "59 min remaining".
TEST(SystemMetrics, FormatsRemainingBatteryTime) {
  const std::tuple<int64_t, bool, const char*> cases[] = {
      {-1, false, "Estimating..."}, {0, true, "Calculating..."}, {-1, true, "Calculating..."},
      {59, false, "0 min remaining"}, {3599, false, "59 min remaining"}, {7260, true, "2 hr 1 min remaining"},
  };
  for (const auto& [seconds, charging, text] : cases) {
    BatteryMetrics battery;
    battery.batteryLifeRemainingSec = seconds;
    battery.isCharging = charging;
    EXPECT_EQ(battery.formattedRemainingTime(), text) << seconds;
  }
}

// Link speed uses units of 1000, with whole Kbps and Mbps and one decimal place for Gbps; zero or
// negative speeds show a dash. 1500 and 2500 round up to 2 and 3. 999999 reads "1000 Kbps", so the
// unit is picked before rounding.
TEST(SystemMetrics, FormatsLinkSpeedInDecimalUnits) {
  const std::pair<int64_t, const char*> cases[] = {
      {0, "\u2014"},           {-5, "\u2014"},           {1500, "2 Kbps"},         {2500, "3 Kbps"},
      {999'999, "1000 Kbps"}, {1'000'000, "1 Mbps"},    {999'999'999, "1000 Mbps"}, {1'000'000'000, "1.0 Gbps"},
      {2'500'000'000, "2.5 Gbps"},
  };
  for (const auto& [bits, text] : cases) {
    // The dash is not ASCII, so the expected text is decoded as UTF-8 before it is compared with
    // the QString.
    EXPECT_EQ(NetworkAdapterInfo{.linkSpeedBps = bits}.formattedLinkSpeed(), QString::fromUtf8(text)) << bits;
  }
}

// The status match ignores case but is otherwise exact. The status " connected" with a leading
// space fails, so no trimming happens.
TEST(SystemMetrics, OnlyConnectedInAnyCaseIsConnected) {
  for (const char* status : {"Connected", "connected", "CONNECTED", "cOnNeCtEd"}) {
    EXPECT_TRUE(NetworkAdapterInfo{.status = status}.isConnected()) << status;
  }
  for (const char* status : {"Disconnected", "Dormant", "Testing", "Unknown", " connected"}) {
    EXPECT_FALSE(NetworkAdapterInfo{.status = status}.isConnected()) << status;
  }
}

}  // namespace
}  // namespace volmera
