/*
 * Checks the text parsers behind CPU, memory and OS facts by feeding them kernel-style strings. It
 * also checks the pure functions that turn parsed figures into usage percentages, the map sent to
 * the peer, and labels. The parsers read /proc/stat, /proc/cpuinfo, /proc/loadavg, /proc/uptime,
 * /proc/meminfo and os-release text. TakeCpuSample is the one stateful piece: a CpuSampleState
 * carries the previous reading from call to call.
 */
#include <gtest/gtest.h>

#include "native/services/metrics/cpu_metrics.h"
#include "native/services/metrics/memory_metrics.h"
#include "native/services/metrics/os_info.h"

namespace volmera_host {
namespace {

// Only the aggregate "cpu " line is read; "intr" and per-core lines are skipped. Idle is idle plus
// iowait (400+50). User is user plus nice (100+20). Kernel is system, irq, softirq and steal plus
// that idle figure, so kernel time includes idle.
TEST(CpuMetrics, ProcStatFoldsTheKernelsCountersIntoIdleKernelAndUser) {
  // user nice system idle iowait irq softirq steal guest guest_nice
  const auto times = ParseProcStat("intr 1 2 3\ncpu  100 20 30 400 50 6 7 8 90 9\ncpu0 1 2 3 4 5 6 7 8 9 10\n");
  ASSERT_TRUE(times.has_value());
  EXPECT_EQ(times->idle, 450u);
  EXPECT_EQ(times->user, 120u);  // guest time is inside user already
  EXPECT_EQ(times->kernel, 30u + 6 + 7 + 8 + 450);
  // With no aggregate line, or one with too few counters, there is no result rather than partial
  // figures.
  EXPECT_FALSE(ParseProcStat("cpu0 1 2 3 4\n").has_value());
  EXPECT_FALSE(ParseProcStat("cpu  1 2\n").has_value());
}

// The time that passed is the kernel delta plus the user delta, since kernel already holds idle.
// In the second case idle rises 75 while the other two rise 100 each: 200 ticks passed, 125 were
// busy, so usage is 62.5.
TEST(CpuMetrics, UsageIsTheBusyShareOfTheTimeThatPassed) {
  struct Case {
    CpuTimes previous, current;
    double usage;
  } cases[] = {
      {{100, 300, 300}, {100, 300, 300}, 0.0},    // no time passed
      {{100, 300, 300}, {175, 400, 400}, 62.5},   // 200 ticks, 75 idle
      {{100, 300, 300}, {100, 300, 400}, 100.0},  // all busy
      {{100, 300, 300}, {300, 350, 300}, 0.0},    // more idle than time: clamped
      {{100, 300, 300}, {400, 600, 300}, 0.0},    // all idle
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(CpuUsagePercent(c.previous, c.current), c.usage) << c.current.idle << " " << c.current.user;
  }
}

// The first call has no baseline, so it reports 0 but keeps the reading. A failed read (nullopt)
// also reports 0 and leaves that baseline alone, so the third call still compares against the
// first reading.
TEST(CpuMetrics, FirstSampleReportsZeroAndAFailedReadKeepsThePreviousOne) {
  CpuSampleState state;
  EXPECT_EQ(TakeCpuSample(state, CpuTimes{100, 300, 300}), 0.0);
  EXPECT_TRUE(state.hasSample);
  EXPECT_EQ(TakeCpuSample(state, std::nullopt), 0.0);
  EXPECT_DOUBLE_EQ(TakeCpuSample(state, CpuTimes{175, 400, 400}), 62.5);
}

// The brand comes from "model name", ARM's "Processor" or POWER's "cpu" field, trimmed of spaces.
// A blank value or empty text falls back to "Unknown Processor".
TEST(CpuMetrics, BrandIsTrimmedOfSpacesOrUnknown) {
  struct Case {
    const char* cpuinfo;
    const char* brand;
  } cases[] = {
      {"processor\t: 0\nmodel name\t:  Intel(R) Core(TM) i7 CPU  \nflags\t: fpu\n", "Intel(R) Core(TM) i7 CPU"},
      {"Processor\t: AArch64 Processor rev 4 (aarch64)\nprocessor\t: 0\n", "AArch64 Processor rev 4 (aarch64)"},
      {"processor\t: 0\ncpu\t\t: POWER9 (raw), altivec supported\n", "POWER9 (raw), altivec supported"},
      {"processor\t: 0\nmodel name\t:    \n", "Unknown Processor"},
      {"", "Unknown Processor"},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseCpuBrand(c.cpuinfo), c.brand) << c.cpuinfo;
}

TEST(CpuMetrics, ThreadsAndUptimeFromTheirKernelFiles) {
  // The thread count is the figure after the slash in the fourth field. Text cut short before that
  // field gives no value.
  EXPECT_EQ(ParseLoadAvgThreads("0.52 0.58 0.59 3/1184 123456\n"), 1184);
  EXPECT_FALSE(ParseLoadAvgThreads("0.52 0.58").has_value());
  // Uptime is the first field cut to whole seconds (35123.97 gives 35123).
  EXPECT_EQ(ParseUptimeSeconds("35123.97 140000.12\n"), 35123);
  EXPECT_FALSE(ParseUptimeSeconds("").has_value());
}

// Meminfo figures are in kB and become bytes (×1024). Free is MemAvailable rather than MemFree, so
// used is 16000000−4000000 kB and usage is 12/16 = 75%.
TEST(MemoryMetrics, MapFromMeminfoInPeerTerms) {
  auto facts = ParseMemInfo(
      "MemTotal:       16000000 kB\nMemFree:         1000000 kB\nMemAvailable:    4000000 kB\n"
      "SwapTotal:       2000000 kB\nCommitLimit:    10000000 kB\nCommitted_AS:    6000000 kB\n");
  ASSERT_TRUE(facts.has_value());
  // The virtual figures do not come from meminfo, so the test sets them by hand.
  facts->addressSpace = 1000;
  facts->virtualUsed = 400;
  const engine::EncodableMap map = MemoryMap(facts);
  const auto value = [&](const char* key) { return *map.Find(key); };
  EXPECT_EQ(value("totalPhysicalBytes"), engine::EncodableValue(int64_t{16000000} * 1024));
  EXPECT_EQ(value("freePhysicalBytes"), engine::EncodableValue(int64_t{4000000} * 1024));
  EXPECT_EQ(value("usedPhysicalBytes"), engine::EncodableValue(int64_t{12000000} * 1024));
  EXPECT_EQ(value("usagePercent"), engine::EncodableValue(75.0));
  // Without strict overcommit, memory plus swap is what can be committed.
  EXPECT_EQ(value("totalPageFileBytes"), engine::EncodableValue(int64_t{18000000} * 1024));
  // Used page file is Committed_AS, and free is the total minus that (18000000−6000000 kB).
  EXPECT_EQ(value("usedPageFileBytes"), engine::EncodableValue(int64_t{6000000} * 1024));
  EXPECT_EQ(value("freePageFileBytes"), engine::EncodableValue(int64_t{12000000} * 1024));
  EXPECT_EQ(value("totalVirtualBytes"), engine::EncodableValue(int64_t{1000}));
  EXPECT_EQ(value("freeVirtualBytes"), engine::EncodableValue(int64_t{600}));

  // Under strict overcommit the total switches to CommitLimit instead of MemTotal plus SwapTotal.
  facts->strictOvercommit = true;
  EXPECT_EQ(*MemoryMap(facts).Find("totalPageFileBytes"), engine::EncodableValue(int64_t{10000000} * 1024));
}

TEST(MemoryMetrics, OldKernelsWithoutMemAvailableAndUnreadableMeminfo) {
  // Without MemAvailable, available is MemFree+Buffers+Cached: 100+50+250 = 400 kB.
  const auto facts = ParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 50 kB\nCached: 250 kB\n");
  ASSERT_TRUE(facts.has_value());
  EXPECT_EQ(facts->available, 400u * 1024);
  // MemTotal is required; text lacking it parses to nothing.
  EXPECT_FALSE(ParseMemInfo("MemFree: 100 kB\n").has_value());
  // An unreadable meminfo still yields a full map, with every entry zero, either integer or
  // floating.
  for (const auto& [key, value] : MemoryMap(std::nullopt)) {
    EXPECT_TRUE(value == engine::EncodableValue(int64_t{0}) || value == engine::EncodableValue(0.0)) << key;
  }
  // VmSize is picked, not VmPeak, and is converted from kB to bytes.
  EXPECT_EQ(ParseVmSize("Name:\tx\nVmPeak:\t  900 kB\nVmSize:\t  800 kB\n"), 800u * 1024);
}

// Keys match whole names, so PRETTY_NAME and the commented NAME do not answer for NAME. Single or
// double quotes are stripped and backslash escapes undone. "$(id)" stays literal text, and a
// missing key gives an empty string.
TEST(OsInfo, OsReleaseIsReadAsTextWithQuotesAndEscapes) {
  const char* text =
      "# NAME=Commented\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
      "VERSION_ID=\"12\"\nVERSION='12 (bookworm)'\nID=debian\nHOME_URL=\"say \\\"hi\\\" $(id)\"\n";
  EXPECT_EQ(OsReleaseValue(text, "NAME"), "Debian GNU/Linux");
  EXPECT_EQ(OsReleaseValue(text, "VERSION"), "12 (bookworm)");
  EXPECT_EQ(OsReleaseValue(text, "ID"), "debian");
  EXPECT_EQ(OsReleaseValue(text, "HOME_URL"), "say \"hi\" $(id)");
  EXPECT_EQ(OsReleaseValue(text, "MISSING"), "");
}

TEST(OsInfo, ArchitectureLabels) {
  struct Case {
    const char* machine;
    const char* label;
  } cases[] = {{"x86_64", "x64 (64-bit)"}, {"aarch64", "ARM64 (64-bit)"}, {"arm64", "ARM64 (64-bit)"},
               {"i686", "x86 (32-bit)"},   {"i386", "x86 (32-bit)"},     {"armv7l", "ARM (32-bit)"},
               {"riscv64", "x64 (64-bit)"}};
  // Unlisted machine names, such as riscv64 here, get the x64 label.
  for (const Case& c : cases) EXPECT_EQ(ArchitectureLabel(c.machine), c.label) << c.machine;
}

}  // namespace
}  // namespace volmera_host
