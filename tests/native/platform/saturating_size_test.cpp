/*
 * Checks the size helpers at their edges. ClampSize, AddSizes, SubtractSizes and MultiplySizes
 * keep unsigned and non-negative lengths between zero and kMaxSize instead of wrapping, and the
 * engine's SaturatingAdd and SaturatingMultiply stop a signed result at whichever int64 end it
 * passes. Each test fills a table of computed results, expected values and names, then compares
 * them in one loop so that a failure reports its row.
 */
#include "native/platform/saturating_size.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace volmera_host::platform {
namespace {

// The largest uint64, which is above any int64, so ClampSize must pull it down to kMaxSize rather
// than letting it turn negative.
constexpr uint64_t kU64Max = std::numeric_limits<uint64_t>::max();

TEST(SaturatingSizeTest, SizesStopAtTheLargestNumberAndNeverGoBelowZero) {
  struct Case {
    const char* name;
    int64_t got;
    int64_t expected;
  };
  const Case cases[] = {
      {"a length past int64 is clamped", ClampSize(kU64Max), kMaxSize},
      {"the largest length stays", ClampSize(uint64_t{kMaxSize}), kMaxSize},
      {"a small length stays", ClampSize(4096), 4096},
      {"a sum that would wrap saturates", AddSizes(kMaxSize - 1, 2), kMaxSize},
      {"a sum at the edge", AddSizes(kMaxSize - 2, 2), kMaxSize},
      {"a plain sum", AddSizes(40, 2), 42},
      {"a difference below zero is zero", SubtractSizes(1, 5), 0},
      {"a plain difference", SubtractSizes(5, 1), 4},
      // A 16 EiB volume: 2^52 blocks of 4096 bytes is one more than uint64 holds.
      {"a product that would wrap saturates", ClampSize(MultiplySizes(uint64_t{1} << 52, 4096)), kMaxSize},
      {"a plain product", ClampSize(MultiplySizes(1000, 4096)), 4096000},
  };
  // The name is streamed into the failure message, so a mismatch names its case instead of only
  // the two numbers.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
  // MultiplySizes saturates at the uint64 top, and only ClampSize brings the result down to
  // kMaxSize. 2^52 × 4096 is 2^64, one past 2^64 − 1, so this checks that the product stops and
  // does not wrap to zero.
  EXPECT_EQ(MultiplySizes(uint64_t{1} << 52, 4096), kU64Max);
}

// Figures from outside may be negative too (a hand-edited history): a signed sum or product
// stops at whichever end of the range it passes.
TEST(SaturatingSizeTest, SignedSumsAndProductsStopAtTheEndTheyPass) {
  // The bottom end of the signed range, which the negative cases must stop at.
  constexpr int64_t kMin = std::numeric_limits<int64_t>::min();
  struct Case {
    const char* name;
    int64_t got;
    int64_t expected;
  };
  // Worked edge: kMin × −1 would be 2^63, one past the int64 top, so it stops at kMaxSize.
  // kMaxSize × −2 falls below kMin, so it stops there. −4 × 1024 fits and gives −4096 exactly.
  const Case cases[] = {
      {"a sum past the top", engine::SaturatingAdd(kMaxSize, int64_t{1}), kMaxSize},
      {"a sum past the bottom", engine::SaturatingAdd(kMin, int64_t{-1}), kMin},
      {"a sum of both signs", engine::SaturatingAdd(kMin, kMaxSize), -1},
      {"a product past the top", engine::SaturatingMultiply(kMaxSize / 2 + 1, int64_t{2}), kMaxSize},
      {"a product of two negatives", engine::SaturatingMultiply(kMin, int64_t{-1}), kMaxSize},
      {"a product past the bottom", engine::SaturatingMultiply(kMaxSize, int64_t{-2}), kMin},
      {"a negative product that fits", engine::SaturatingMultiply(int64_t{-4}, int64_t{1024}), -4096},
  };
  // Same table loop as above, with each row's name attached to its failure.
  for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.name;
}

}  // namespace
}  // namespace volmera_host::platform
