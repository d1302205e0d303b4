// Byte counts travel as signed 64-bit numbers. Whatever a file system reports, a size never
// wraps around and never goes below 0: it stops at the largest number instead.
#pragma once

#include <cstdint>
#include <limits>

#include "engine/saturating_numbers.h"

namespace volmera_host::platform {

inline constexpr int64_t kMaxSize = std::numeric_limits<int64_t>::max();

inline constexpr int64_t ClampSize(uint64_t bytes) {
  return bytes > static_cast<uint64_t>(kMaxSize) ? kMaxSize : static_cast<int64_t>(bytes);
}

// Both sizes at least 0.
inline constexpr int64_t AddSizes(int64_t a, int64_t b) { return engine::SaturatingAdd(a, b); }

inline constexpr int64_t SubtractSizes(int64_t a, int64_t b) { return a > b ? a - b : 0; }

inline constexpr uint64_t MultiplySizes(uint64_t a, uint64_t b) { return engine::SaturatingMultiply(a, b); }

}  // namespace volmera_host::platform
