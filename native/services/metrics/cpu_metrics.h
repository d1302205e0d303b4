// The processor part of the metrics: busy share between two samples of the kernel's time
// counters, the processor's name, and the process and thread counts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace volmera_host {

// Cumulative processor time of all processors, in the kernel's clock ticks. As on the peers'
// systems, the kernel time includes the idle time.
struct CpuTimes {
  uint64_t idle = 0;
  uint64_t kernel = 0;
  uint64_t user = 0;
};

// The previous sample, shared by every caller of one sampler under its metrics mutex.
struct CpuSampleState {
  bool hasSample = false;
  CpuTimes previous;
};

// The "cpu " line of /proc/stat; nothing when it is missing or malformed.
std::optional<CpuTimes> ParseProcStat(std::string_view text);

// The busy share, 0 to 100, between `previous` and `current`; 0 when no time passed.
double CpuUsagePercent(const CpuTimes& previous, const CpuTimes& current);

// Takes `current` (nothing: the counters could not be read) into `state` and answers the
// usage since the previous sample: 0 for the first sample and for a failed read, which
// leaves the state as it was.
double TakeCpuSample(CpuSampleState& state, const std::optional<CpuTimes>& current);

// The processor's name from /proc/cpuinfo, trimmed of spaces; "Unknown Processor" when the
// file names none.
std::string ParseCpuBrand(std::string_view cpuinfo);

// The number of threads the kernel schedules: the total after "/" in /proc/loadavg.
std::optional<int64_t> ParseLoadAvgThreads(std::string_view loadavg);

// Whole seconds since boot from /proc/uptime.
std::optional<int64_t> ParseUptimeSeconds(std::string_view uptime);

// The processes: the entries of `procRoot` whose names are all digits; 0 when it cannot be read.
int32_t CountProcesses(const std::string& procRoot);

}  // namespace volmera_host
