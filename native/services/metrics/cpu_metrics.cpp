/*
 * Turns the kernel's text files into processor figures: /proc/stat into CpuTimes, /proc/cpuinfo
 * into a name, /proc/loadavg into a thread count, /proc/uptime into seconds, and counts process
 * entries under a proc root. The parsers take text, not paths, so reading the files is left to
 * their callers. Usage needs two samples: TakeCpuSample keeps the last CpuTimes in a
 * CpuSampleState and hands it, with the new one, to CpuUsagePercent.
 */
#include "native/services/metrics/cpu_metrics.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <memory>

#include "native/services/metrics/metrics_sources.h"

namespace volmera_host {
namespace {

// Parses the unsigned integers of `text` separated by blanks, up to `values.size()`.
template <size_t N>
size_t ParseCounters(std::string_view text, std::array<uint64_t, N>& values) {
  // Answers how many were read; slots past that keep whatever they held. Example: "10 20 30" into
  // eight slots answers 3.
  size_t count = 0;
  const char* at = text.data();
  const char* end = at + text.size();
  while (count < N) {
    while (at < end && (*at == ' ' || *at == '\t')) ++at;
    if (at == end) break;
    // std::from_chars accepts no leading '+' and no fractional part, so such a field ends the
    // parse.
    const auto [next, error] = std::from_chars(at, end, values[count]);
    if (error != std::errc()) break;
    at = next;
    ++count;
  }
  return count;
}

bool IsDigits(const char* name) {
  // An empty name is not a number.
  if (*name == '\0') return false;
  for (; *name; ++name) {
    if (*name < '0' || *name > '9') return false;
  }
  return true;
}

}  // namespace

std::optional<CpuTimes> ParseProcStat(std::string_view text) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // "cpu " with its space picks the all-processor line, never a per-processor "cpu0".
    if (!line.starts_with("cpu ")) continue;
    // user nice system idle iowait irq softirq steal (guest time is already inside user and nice)
    std::array<uint64_t, 8> v{};
    // Fewer than four counters is malformed; missing later fields stay 0 because v starts zeroed.
    if (ParseCounters(line.substr(4), v) < 4) return std::nullopt;
    const uint64_t idle = v[3] + v[4];
    // Example: user 100, nice 0, system 50, idle 800, iowait 50 and the rest 0 give idle 850,
    // kernel 50 + 850 = 900, user 100.
    return CpuTimes{.idle = idle, .kernel = v[2] + v[5] + v[6] + v[7] + idle, .user = v[0] + v[1]};
  }
  return std::nullopt;
}

double CpuUsagePercent(const CpuTimes& previous, const CpuTimes& current) {
  const uint64_t idleDelta = current.idle - previous.idle;
  // Idle is already inside kernel, so user plus kernel is all the time. Example: user delta 30,
  // kernel delta 70 with idle delta 50: total 100, busy 50, 50%.
  const uint64_t totalDelta = (current.user - previous.user) + (current.kernel - previous.kernel);
  if (totalDelta == 0) return 0.0;
  // Busy is floored at 0 when idle grew by more than the total.
  const uint64_t busy = totalDelta < idleDelta ? 0 : totalDelta - idleDelta;
  return std::clamp(static_cast<double>(busy) * 100.0 / static_cast<double>(totalDelta), 0.0, 100.0);
}

double TakeCpuSample(CpuSampleState& state, const std::optional<CpuTimes>& current) {
  if (!current) return 0.0;
  // The first sample has nothing to compare with and answers 0, but is still stored.
  const double usage = state.hasSample ? CpuUsagePercent(state.previous, *current) : 0.0;
  state.hasSample = true;
  state.previous = *current;
  return usage;
}

std::string ParseCpuBrand(std::string_view cpuinfo) {
  // x86 kernels say "model name"; others "Processor", "cpu model" or "cpu".
  constexpr std::string_view kKeys[] = {"model name", "Processor", "cpu model", "cpu"};
  // Each key is sought through the whole text before the next one, so "model name" anywhere wins
  // over an earlier "Processor" line.
  for (std::string_view key : kKeys) {
    for (size_t start = 0; start < cpuinfo.size();) {
      size_t end = cpuinfo.find('\n', start);
      if (end == std::string_view::npos) end = cpuinfo.size();
      const std::string_view line = cpuinfo.substr(start, end - start);
      start = end + 1;
      const size_t colon = line.find(':');
      // The trimmed key must equal the whole key, so "cpu MHz" never matches "cpu"; a key with an
      // empty value keeps the search going.
      if (colon == std::string_view::npos || Trim(line.substr(0, colon)) != key) continue;
      const std::string_view brand = Trim(line.substr(colon + 1), " ");
      if (!brand.empty()) return std::string(brand);
    }
  }
  return "Unknown Processor";
}

std::optional<int64_t> ParseLoadAvgThreads(std::string_view loadavg) {
  const size_t slash = loadavg.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  // Example: "0.52 0.58 0.59 1/467 12345" leaves "467 12345", whose leading integer is 467.
  std::optional<long long> total = ParseLeadingInteger(loadavg.substr(slash + 1));
  if (!total || *total < 0) return std::nullopt;
  return *total;
}

std::optional<int64_t> ParseUptimeSeconds(std::string_view uptime) {
  // Example: "3600.54 7100.20" parses as 3600, the fraction dropped where the integer parse stops
  // at '.'.
  std::optional<long long> seconds = ParseLeadingInteger(uptime);
  if (!seconds || *seconds < 0) return std::nullopt;
  return *seconds;
}

int32_t CountProcesses(const std::string& procRoot) {
  // The unique_ptr closes the directory on every return.
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(procRoot.c_str()), closedir);
  if (!dir) return 0;
  int32_t count = 0;
  while (const dirent* entry = readdir(dir.get())) {
    // Only all-digit names such as "1" or "742" count; "self", "." and other entries do not.
    if (IsDigits(entry->d_name)) ++count;
  }
  return count;
}

}  // namespace volmera_host
