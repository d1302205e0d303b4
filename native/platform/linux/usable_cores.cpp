#include "native/platform/usable_cores.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <fstream>
#include <optional>
#include <sstream>
#include <string_view>
#include <thread>

namespace volmera_host::platform {
namespace {

int AffinityCores() {
  // The mask may name more CPUs than a cpu_set_t holds: grown until the kernel takes it.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (set == nullptr) break;
    const size_t size = CPU_ALLOC_SIZE(cpus);
    const int got = sched_getaffinity(0, size, set);
    const int count = got == 0 ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (got == 0) return count;
    if (errno != EINVAL) break;
  }
  return static_cast<int>(std::thread::hardware_concurrency());
}

std::optional<std::string> FirstLine(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  if (!in || !std::getline(in, line)) return std::nullopt;
  return line;
}

std::optional<long long> Number(std::string_view text) {
  long long value = 0;
  std::istringstream in{std::string(text)};
  if (!(in >> value)) return std::nullopt;
  return value;
}

// The cores a quota of `quota` microseconds every `period` gives, rounded up; nothing for no
// limit or a value that makes no sense.
std::optional<int> CoresOfQuota(std::optional<long long> quota, std::optional<long long> period) {
  if (!quota || !period || *quota <= 0 || *period <= 0) return std::nullopt;
  return static_cast<int>(std::min<long long>((*quota + *period - 1) / *period, INT_MAX));
}

// cgroup v2: "max 100000" or "<quota> <period>".
std::optional<int> CoresOfCpuMax(const std::string& folder) {
  const std::optional<std::string> line = FirstLine(folder + "/cpu.max");
  if (!line) return std::nullopt;
  const size_t space = line->find(' ');
  if (space == std::string::npos) return std::nullopt;
  return CoresOfQuota(Number(std::string_view(*line).substr(0, space)),
                      Number(std::string_view(*line).substr(space + 1)));
}

// cgroup v1: the quota is -1 when there is none.
std::optional<int> CoresOfCfsQuota(const std::string& folder) {
  const std::optional<std::string> quota = FirstLine(folder + "/cpu.cfs_quota_us");
  const std::optional<std::string> period = FirstLine(folder + "/cpu.cfs_period_us");
  if (!quota || !period) return std::nullopt;
  return CoresOfQuota(Number(*quota), Number(*period));
}

// The smallest limit on the group at `path` below `mount` and the groups above it.
template <typename Limit>
std::optional<int> TightestOnTheWay(const std::string& mount, std::string path, Limit limit) {
  std::optional<int> tightest;
  for (;;) {
    if (const std::optional<int> cores = limit(mount + path)) tightest = std::min(tightest.value_or(INT_MAX), *cores);
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos || path.empty()) return tightest;
    path.resize(slash);
  }
}

// The tightest CPU limit of the groups /proc/self/cgroup names, v2 and v1 alike.
std::optional<int> CgroupCores(const CoreLimitSources& sources) {
  std::ifstream groups(sources.procRoot + "/self/cgroup");
  std::optional<int> tightest;
  for (std::string line; std::getline(groups, line);) {
    // "<id>:<controllers>:<path>"; v2's line has no controllers.
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? std::string::npos : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    std::string path = line.substr(second + 1);
    if (path == "/") path.clear();
    std::optional<int> cores;
    if (controllers.empty()) {
      cores = TightestOnTheWay(sources.cgroupRoot, path, CoresOfCpuMax);
    } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
      cores = TightestOnTheWay(sources.cgroupRoot + "/" + controllers, path, CoresOfCfsQuota);
    }
    if (cores) tightest = std::min(tightest.value_or(INT_MAX), *cores);
  }
  return tightest;
}

}  // namespace

int UsableCores(const CoreLimitSources& sources) {
  int cores = sources.affinityCores > 0 ? sources.affinityCores : AffinityCores();
  if (const std::optional<int> limit = CgroupCores(sources)) cores = std::min(cores, *limit);
  return std::max(cores, 1);
}

}  // namespace volmera_host::platform
