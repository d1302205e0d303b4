// The memory part of the metrics, in the terms of the peers' memory status: physical memory,
// the commit limit ("page file") and this process's virtual address space.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "engine/encodable_value.h"

namespace volmera_host {

// What /proc/meminfo and /proc/self/status tell, in bytes.
struct MemoryFacts {
  uint64_t total = 0;
  uint64_t available = 0;
  uint64_t swapTotal = 0;
  uint64_t commitLimit = 0;
  uint64_t committed = 0;
  bool strictOvercommit = false;  // vm.overcommit_memory is 2: the kernel enforces CommitLimit
  uint64_t addressSpace = 0;      // the user address space this process may use
  uint64_t virtualUsed = 0;       // VmSize of this process
};

// Fills the fields of /proc/meminfo; nothing when MemTotal is missing.
std::optional<MemoryFacts> ParseMemInfo(std::string_view meminfo);
// VmSize of a /proc/<pid>/status text, in bytes; 0 when missing.
uint64_t ParseVmSize(std::string_view status);

// The "memory" map; every value 0 when the facts could not be read.
engine::EncodableMap MemoryMap(const std::optional<MemoryFacts>& facts);

// The user address space of this machine's architecture, lowered to a finite RLIMIT_AS.
uint64_t UserAddressSpace();

}  // namespace volmera_host
