/*
 * Turns /proc/meminfo and process status text into MemoryFacts, then into the "memory" map in the
 * peers' terms, with the commit accounting standing in for the page file. ParseMemInfo fills only
 * the meminfo fields and leaves strictOvercommit, addressSpace and virtualUsed at their defaults;
 * ParseVmSize and UserAddressSpace produce figures of the kind the last two hold. MemoryMap clamps
 * each "used" figure to its total before subtracting.
 */
#include "native/services/metrics/memory_metrics.h"

#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "native/services/metrics/metrics_sources.h"

namespace volmera_host {
namespace {

// The value of the "Key:   123 kB" line, in bytes; nothing when the key is missing.
std::optional<uint64_t> KibibyteField(std::string_view text, std::string_view key) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // The key must be followed at once by ':', so "Cached" does not match "CachedX:"; starts_with
    // also keeps it from matching "SwapCached". Example: "MemTotal:   16384 kB" gives 16384 × 1024
    // = 16,777,216 bytes.
    if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
      std::optional<long long> value = ParseLeadingInteger(line.substr(key.size() + 1));
      // The first matching line decides: a negative or unreadable value answers nothing, with no
      // later line tried.
      if (!value || *value < 0) return std::nullopt;
      return static_cast<uint64_t>(*value) * 1024;
    }
  }
  return std::nullopt;
}

// Values beyond INT64_MAX are capped so they fit the map's signed integers.
int64_t AsInt64(uint64_t bytes) { return static_cast<int64_t>(std::min<uint64_t>(bytes, INT64_MAX)); }

}  // namespace

std::optional<MemoryFacts> ParseMemInfo(std::string_view meminfo) {
  std::optional<uint64_t> total = KibibyteField(meminfo, "MemTotal");
  if (!total) return std::nullopt;
  MemoryFacts facts;
  facts.total = *total;
  if (std::optional<uint64_t> available = KibibyteField(meminfo, "MemAvailable")) {
    facts.available = *available;
  } else {  // kernels before 3.14
    // Any of the three fields that is missing counts as 0.
    facts.available = KibibyteField(meminfo, "MemFree").value_or(0) + KibibyteField(meminfo, "Buffers").value_or(0) +
                      KibibyteField(meminfo, "Cached").value_or(0);
  }
  // Available never exceeds total, so the used figure below cannot wrap.
  facts.available = std::min(facts.available, facts.total);
  facts.swapTotal = KibibyteField(meminfo, "SwapTotal").value_or(0);
  facts.commitLimit = KibibyteField(meminfo, "CommitLimit").value_or(0);
  facts.committed = KibibyteField(meminfo, "Committed_AS").value_or(0);
  return facts;
}

uint64_t ParseVmSize(std::string_view status) { return KibibyteField(status, "VmSize").value_or(0); }

engine::EncodableMap MemoryMap(const std::optional<MemoryFacts>& facts) {
  const MemoryFacts m = facts.value_or(MemoryFacts{});
  const uint64_t used = m.total - m.available;
  // Only a strict kernel enforces CommitLimit; otherwise memory and swap are what can be committed.
  const uint64_t commitTotal = m.strictOvercommit ? m.commitLimit : m.total + m.swapTotal;
  // Committed is capped at the commit total so the free page-file figure cannot wrap.
  const uint64_t commitUsed = std::min(m.committed, commitTotal);
  const uint64_t virtualUsed = std::min(m.virtualUsed, m.addressSpace);
  // The percentage is divided as integers before becoming a double: used 3 of total 8 gives 300 /
  // 8 = 37, so 37.0.
  const double load = m.total == 0 ? 0.0 : static_cast<double>(used * 100 / m.total);
  return engine::EncodableMap{
      {"totalPhysicalBytes", AsInt64(m.total)},
      {"usedPhysicalBytes", AsInt64(used)},
      {"freePhysicalBytes", AsInt64(m.available)},
      {"usagePercent", load},
      {"totalPageFileBytes", AsInt64(commitTotal)},
      {"usedPageFileBytes", AsInt64(commitUsed)},
      {"freePageFileBytes", AsInt64(commitTotal - commitUsed)},
      {"totalVirtualBytes", AsInt64(m.addressSpace)},
      {"usedVirtualBytes", AsInt64(virtualUsed)},
      {"freeVirtualBytes", AsInt64(m.addressSpace - virtualUsed)},
  };
}

uint64_t UserAddressSpace() {
#if defined(__x86_64__)
  uint64_t space = 0x7FFFFFFFF000ULL;
#elif defined(__aarch64__)
  uint64_t space = 1ULL << 48;
#elif defined(__i386__)
  uint64_t space = 3ULL << 30;
#else
  uint64_t space = sizeof(void*) == 8 ? (1ULL << 47) : (3ULL << 30);
#endif
  struct rlimit limit {};
  // RLIM_INFINITY means no limit; a finite soft limit below the architecture's space replaces it.
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    space = std::min<uint64_t>(space, limit.rlim_cur);
  }
  return space;
}

}  // namespace volmera_host
