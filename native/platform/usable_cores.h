// How many cores this process may use: the CPUs its affinity mask allows, or fewer when its
// control group (or one above it) gives it less CPU time than that. Thread pools size themselves
// by it, not by the machine's count, which `taskset` and a container's limit both lower.
#pragma once

#include <string>

namespace volmera_host::platform {

// Where the limits are read; tests point them at a fixture.
struct CoreLimitSources {
  std::string procRoot = "/proc";
  std::string cgroupRoot = "/sys/fs/cgroup";
  int affinityCores = 0;  // the CPUs of the affinity mask; 0 asks the kernel
};

// At least 1.
int UsableCores(const CoreLimitSources& sources = {});

}  // namespace volmera_host::platform
