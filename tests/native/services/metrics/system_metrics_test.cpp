/*
 * Tests the metrics sampler against a fixture tree of proc, etc and sys files, with injected
 * clocks and an empty IPv4 address list. A sampler keeps its previous sample, so later Collect
 * calls turn tick and byte counter changes into CPU usage and download speed over the injected
 * monotonic time. The CPU brand and OS facts come from the first Collect and are not read again.
 * Missing sources give fallback values, concurrent collects stay in range, and a final test reads
 * the real machine through CollectSystemMetrics.
 */
#include "native/services/metrics/system_metrics.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "tests/native/services/metrics/metrics_fixture.h"

namespace volmera_host {
namespace {

using engine::EncodableMap;
using engine::EncodableValue;

class SamplerFixture : public ::testing::Test {
 protected:
  SamplerFixture() {
    // Totals 1000 ticks, 800 of them idle; the first snapshot has no earlier sample to subtract,
    // so its usage is 0.0.
    fixture_.Write("proc/stat", "cpu  100 0 100 800 0 0 0 0 0 0\n");
    // The trailing space after the model name is expected to be trimmed from brandName.
    fixture_.Write("proc/cpuinfo", "processor\t: 0\nmodel name\t: Test CPU @ 3.00GHz \n");
    // threadCount is expected to be 345, the figure after the slash.
    fixture_.Write("proc/loadavg", "0.10 0.20 0.30 2/345 999\n");
    // uptimeSeconds drops the fraction: 4242.50 gives 4242.
    fixture_.Write("proc/uptime", "4242.50 8000.00\n");
    // Used physical memory is 2000 - 500 = 1500 kB, expected as 1500 * 1024 = 1536000 bytes.
    fixture_.Write("proc/meminfo", "MemTotal: 2000 kB\nMemAvailable: 500 kB\n");
    // Three numbered process folders give processCount 3; "self" below is not counted.
    for (const char* pid : {"1", "42", "4242"}) fixture_.Write(std::string("proc/") + pid + "/stat", "x\n");
    // VmSize of 100 kB is expected as usedVirtualBytes 102400.
    fixture_.Write("proc/self/status", "VmSize:\t  100 kB\n");
    fixture_.Write("etc/os-release", "NAME=\"Fixture OS\"\nVERSION=\"7 (test)\"\n");
    fixture_.Write("sys/class/net/eth0/ifindex", "2\n");
    fixture_.Write("sys/class/net/eth0/type", "1\n");
    fixture_.Write("sys/class/net/eth0/operstate", "up\n");
    fixture_.Write("sys/class/net/eth0/device/vendor", "0x8086\n");
    fixture_.Write("sys/class/net/eth0/statistics/rx_bytes", "0\n");
    fixture_.Write("sys/class/net/eth0/statistics/tx_bytes", "0\n");
  }

  MetricsSampler MakeSampler() {
    // The monotonic clock reads nowNs_, so a test moves time forward by adding to it; the wall
    // clock is fixed and becomes "timestamp".
    return MetricsSampler(fixture_.sources(), {.monotonicNs = [this] { return nowNs_.load(); },
                                               .unixMs = [] { return int64_t{1'700'000'000'123}; }},
                          [] { return Ipv4Addresses{}; });
  }

  volmera_test::MetricsFixture fixture_;
  // Atomic because the concurrent test adds to it from eight threads.
  std::atomic<int64_t> nowNs_{1'000'000'000};
};

TEST_F(SamplerFixture, SnapshotHoldsEveryPartWithItsTypes) {
  MetricsSampler sampler = MakeSampler();
  const EncodableMap metrics = sampler.Collect();
  std::vector<std::string> keys;
  for (const auto& [key, value] : metrics) keys.push_back(key);
  // Compared as an ordered vector, so the map must yield its keys in this order.
  EXPECT_EQ(keys, (std::vector<std::string>{"cpu", "memory", "battery", "network", "os", "timestamp"}));
  EXPECT_EQ(*metrics.Find("timestamp"), EncodableValue(int64_t{1'700'000'000'123}));

  const EncodableMap& cpu = *metrics.Find("cpu")->As<EncodableMap>();
  EXPECT_EQ(*cpu.Find("usagePercent"), EncodableValue(0.0));
  EXPECT_EQ(*cpu.Find("brandName"), EncodableValue("Test CPU @ 3.00GHz"));
  EXPECT_TRUE(cpu.Find("logicalCores")->Is<int32_t>());
  EXPECT_EQ(*cpu.Find("processCount"), EncodableValue(int32_t{3}));
  EXPECT_EQ(*cpu.Find("threadCount"), EncodableValue(int32_t{345}));
  EXPECT_EQ(*cpu.Find("uptimeSeconds"), EncodableValue(int64_t{4242}));

  const EncodableMap& memory = *metrics.Find("memory")->As<EncodableMap>();
  EXPECT_EQ(*memory.Find("usedPhysicalBytes"), EncodableValue(int64_t{1500 * 1024}));
  EXPECT_EQ(*memory.Find("usedVirtualBytes"), EncodableValue(int64_t{100 * 1024}));

  const EncodableMap& os = *metrics.Find("os")->As<EncodableMap>();
  EXPECT_EQ(*os.Find("osName"), EncodableValue("Fixture OS"));
  EXPECT_EQ(*os.Find("osVersion"), EncodableValue("7 (test)"));

  EXPECT_EQ(*metrics.Find("battery")->As<EncodableMap>()->Find("batteryStatus"),
            EncodableValue("No Battery (Desktop PC)"));
  EXPECT_EQ(metrics.Find("network")->As<EncodableMap>()->Find("adapters")->As<engine::EncodableList>()->size(), 1u);
}

TEST_F(SamplerFixture, SecondSnapshotReportsTheRatesSinceTheFirst) {
  MetricsSampler sampler = MakeSampler();
  sampler.Collect();
  // Against the first sample: total 1300 - 1000 = 300 ticks, idle 900 - 800 = 100, so busy 200 and
  // usage 200 * 100 / 300 ≈ 66.67.
  fixture_.Write("proc/stat", "cpu  250 0 150 900 0 0 0 0 0 0\n");  // 300 ticks, 100 idle
  fixture_.Write("sys/class/net/eth0/statistics/rx_bytes", "4096\n");
  // Two seconds pass, so 4096 received bytes become 2048 bytes per second.
  nowNs_ += 2'000'000'000;
  const EncodableMap metrics = sampler.Collect();
  const double usage = *metrics.Find("cpu")->As<EncodableMap>()->Find("usagePercent")->As<double>();
  EXPECT_NEAR(usage, 200.0 * 100 / 300, 1e-9);
  EXPECT_EQ(*metrics.Find("network")->As<EncodableMap>()->Find("downloadSpeedBps"), EncodableValue(int64_t{2048}));

  // Identity and system facts are read once per run.
  fixture_.Write("proc/cpuinfo", "model name\t: Another CPU\n");
  // Both files change, yet the third snapshot still reports the values read the first time.
  fixture_.Write("etc/os-release", "NAME=Other\n");
  const EncodableMap third = sampler.Collect();
  EXPECT_EQ(*third.Find("cpu")->As<EncodableMap>()->Find("brandName"), EncodableValue("Test CPU @ 3.00GHz"));
  EXPECT_EQ(*third.Find("os")->As<EncodableMap>()->Find("osName"), EncodableValue("Fixture OS"));
  // No processor time passed since the previous snapshot.
  EXPECT_EQ(*third.Find("cpu")->As<EncodableMap>()->Find("usagePercent"), EncodableValue(0.0));
}

TEST_F(SamplerFixture, MissingSourcesGiveFallbacksNotFailures) {
  // Removing the power_supply folder changes batteryStatus from the desktop wording seen in the
  // first test to "No Battery".
  for (const char* file : {"proc/stat", "proc/cpuinfo", "proc/loadavg", "proc/uptime", "proc/meminfo", "etc/os-release",
                           "sys/class/net", "sys/class/power_supply"}) {
    fixture_.Remove(file);
  }
  MetricsSampler sampler = MakeSampler();
  // Collected twice so that the second snapshot has a previous sample to subtract from, even with
  // proc/stat missing.
  sampler.Collect();
  const EncodableMap metrics = sampler.Collect();
  const EncodableMap& cpu = *metrics.Find("cpu")->As<EncodableMap>();
  EXPECT_EQ(*cpu.Find("usagePercent"), EncodableValue(0.0));
  EXPECT_EQ(*cpu.Find("brandName"), EncodableValue("Unknown Processor"));
  EXPECT_EQ(*cpu.Find("threadCount"), EncodableValue(int32_t{0}));
  EXPECT_EQ(*metrics.Find("memory")->As<EncodableMap>()->Find("totalPhysicalBytes"), EncodableValue(int64_t{0}));
  EXPECT_EQ(*metrics.Find("battery")->As<EncodableMap>()->Find("batteryStatus"), EncodableValue("No Battery"));
  // The OS name still gets a non-empty fallback without os-release.
  EXPECT_FALSE(metrics.Find("os")->As<EncodableMap>()->Find("osName")->As<std::string>()->empty());
}

TEST_F(SamplerFixture, ConcurrentSnapshotsShareThePreviousSamplesSafely) {
  MetricsSampler sampler = MakeSampler();
  std::vector<std::thread> threads;
  std::atomic<int> done{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int n = 0; n < 20; ++n) {
        // Each thread moves the shared clock 100 ms before its own Collect.
        nowNs_ += 100'000'000;
        const EncodableMap metrics = sampler.Collect();
        const double usage = *metrics.Find("cpu")->As<EncodableMap>()->Find("usagePercent")->As<double>();
        // Only in-range results count, so 8 threads of 20 snapshots must all land between 0 and
        // 100 to reach 160.
        if (usage >= 0.0 && usage <= 100.0) ++done;
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(done.load(), 160);
}

// How long a sample takes is measured by `bench/run monitor`.
TEST(SystemMetrics, ThisMachineAnswersItsOwnFigures) {
  // Primes the previous sample so that the second call reports a rate.
  CollectSystemMetrics();
  const EncodableMap metrics = CollectSystemMetrics();
  EXPECT_GT(metrics.Find("memory")->As<EncodableMap>()->Find("totalPhysicalBytes")->IntegerOr(0), 0);
  const double usage = *metrics.Find("cpu")->As<EncodableMap>()->Find("usagePercent")->As<double>();
  EXPECT_GE(usage, 0.0);
  EXPECT_LE(usage, 100.0);
}

}  // namespace
}  // namespace volmera_host
