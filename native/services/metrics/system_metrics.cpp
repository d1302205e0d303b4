/*
 * MetricsSampler gathers the cpu, memory, battery, network and os maps and a wall-clock timestamp
 * into one map per Collect call. CPU usage and network rates compare against the previous call's
 * sample, held in cpuSample_ and networkSample_, and both are read and replaced under
 * metricsMutex_ so that concurrent callers take turns. The CPU brand, core count and os map are
 * read once per sampler through call_once. Paths come from MetricsSources and time from Clocks, so
 * a sampler can be pointed at another tree and clock; CollectSystemMetrics keeps one sampler for
 * the whole process.
 */
#include "native/services/metrics/system_metrics.h"

#include <unistd.h>

#include <chrono>
#include <utility>

#include "native/services/metrics/memory_metrics.h"
#include "native/services/metrics/os_info.h"
#include "native/services/metrics/power_metrics.h"

namespace volmera_host {

// steady_clock never jumps, so differences of monotonicNs are intervals; unixMs is milliseconds
// since the Unix epoch for the timestamp.
MetricsSampler::Clocks MetricsSampler::SystemClocks() {
  using namespace std::chrono;
  return Clocks{
      .monotonicNs = [] { return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count(); },
      .unixMs = [] { return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count(); },
  };
}

MetricsSampler::MetricsSampler(MetricsSources sources, Clocks clocks, std::function<Ipv4Addresses()> readIpv4)
    : sources_(std::move(sources)), clocks_(std::move(clocks)), readIpv4_(std::move(readIpv4)) {}

// Maps are appended in this order, and the timestamp is read after every section has been sampled.
engine::EncodableMap MetricsSampler::Collect() {
  engine::EncodableMap metrics;
  metrics.Append("cpu", CollectCpuMetrics());
  metrics.Append("memory", CollectMemoryMetrics());
  metrics.Append("battery", CollectBatteryMetrics());
  metrics.Append("network", CollectNetworkMetrics());
  metrics.Append("os", GetOsInfoCached());
  metrics.Append("timestamp", clocks_.unixMs());
  return metrics;
}

engine::EncodableMap MetricsSampler::CollectCpuMetrics() {
  double usage = 0.0;
  {
    // Reading /proc/stat inside the lock keeps one caller's reading and sample update from
    // interleaving with another's.
    std::lock_guard lock(metricsMutex_);
    std::optional<std::string> stat = ReadSmallFile(sources_.procRoot + "/stat");
    usage = TakeCpuSample(cpuSample_, stat ? ParseProcStat(*stat) : std::nullopt);
  }
  // The brand and core count are read on the first call only; cpuinfo may be up to 4 << 20 bytes
  // (4 MiB) instead of the default limit.
  std::call_once(identityOnce_, [this] {
    brandName_ = ParseCpuBrand(ReadSmallFile(sources_.procRoot + "/cpuinfo", 4 << 20).value_or(""));
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf gives -1 when the count is unavailable, which becomes 0.
    logicalCores_ = online > 0 ? static_cast<int32_t>(online) : 0;
  });
  const std::optional<std::string> loadavg = ReadSmallFile(sources_.procRoot + "/loadavg");
  const std::optional<std::string> uptime = ReadSmallFile(sources_.procRoot + "/uptime");
  const int32_t processes = CountProcesses(sources_.procRoot);
  // A process count without threads (or the other way round) would be a torn reading.
  const int64_t threads = processes > 0 && loadavg ? ParseLoadAvgThreads(*loadavg).value_or(0) : 0;
  return engine::EncodableMap{
      {"usagePercent", usage},
      {"brandName", brandName_},
      {"logicalCores", logicalCores_},
      {"processCount", processes},
      {"threadCount", static_cast<int32_t>(std::min<int64_t>(threads, INT32_MAX))},
      {"uptimeSeconds", uptime ? ParseUptimeSeconds(*uptime).value_or(0) : int64_t{0}},
  };
}

engine::EncodableMap MetricsSampler::CollectMemoryMetrics() const {
  std::optional<std::string> meminfo = ReadSmallFile(sources_.procRoot + "/meminfo");
  std::optional<MemoryFacts> facts = meminfo ? ParseMemInfo(*meminfo) : std::nullopt;
  if (facts) {
    // ReadAttribute trims the line break, so "2\n" matches; an unreadable file compares unequal
    // and means no strict overcommit.
    facts->strictOvercommit = ReadAttribute(sources_.procRoot + "/sys/vm/overcommit_memory") == "2";
    facts->addressSpace = UserAddressSpace();
    facts->virtualUsed = ParseVmSize(ReadSmallFile(sources_.procRoot + "/self/status").value_or(""));
  }
  return MemoryMap(facts);
}

engine::EncodableMap MetricsSampler::CollectBatteryMetrics() const { return BatteryMap(ReadPowerStatus(sources_.sysRoot)); }

engine::EncodableMap MetricsSampler::CollectNetworkMetrics() {
  const Ipv4Addresses ipv4 = readIpv4_();
  // The table is read in its own statement so that the clock, read among the call's arguments
  // below, always comes after it.
  const std::optional<std::vector<InterfaceRow>> table = ReadInterfaceTable(sources_);
  return NetworkMap(table, ipv4, clocks_.monotonicNs(), networkSample_, metricsMutex_);
}

engine::EncodableMap MetricsSampler::GetOsInfoCached() {
  // The cached map is returned by value, so each caller gets its own copy.
  std::call_once(osOnce_, [this] { osInfo_ = CollectOsInfo(sources_); });
  return osInfo_;
}

engine::EncodableMap CollectSystemMetrics() {
  // Never destroyed: detached workers may still sample while the process exits.
  static MetricsSampler* const sampler = new MetricsSampler();
  return sampler->Collect();
}

}  // namespace volmera_host
