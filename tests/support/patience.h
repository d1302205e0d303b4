// How long a test waits for something that is bound to happen: a limit that only ends a broken
// test, far beyond what a slow, loaded machine needs. A wait that is met returns at once.
#pragma once

#include <chrono>

namespace volmera_test {

inline constexpr std::chrono::milliseconds kPatience{std::chrono::minutes(1)};
inline constexpr int kPatienceMs = static_cast<int>(kPatience.count());

}  // namespace volmera_test
