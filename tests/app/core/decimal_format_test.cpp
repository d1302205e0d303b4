#include "app/core/utils/decimal_format.h"

#include <gtest/gtest.h>

#include <limits>

namespace volmera {
namespace {

struct Case {
  double value;
  int decimals;
  const char* expected;
};

TEST(FormatFixed, RoundsTheDecimalAPersonReadsWithHalvesUp) {
  const Case cases[] = {
      {1.25, 1, "1.3"},            // exact half in binary too; printf would give 1.2
      {1280.0 / 1024.0, 1, "1.3"}, // a size of 1280 bytes in KB
      {0.05, 1, "0.1"},
      {2.675, 2, "2.68"},          // binary 2.67499999...; read as 2.675, so it rounds up
      {1.15, 1, "1.2"},            // binary 1.14999...
      {1.005, 2, "1.01"},
      {10.5, 0, "11"},
      {2.5, 0, "3"},
      {0.5, 0, "1"},
      {1.24, 1, "1.2"},
      {9.96, 1, "10.0"},           // the carry adds a digit
      {9.9990234375, 1, "10.0"},   // 10239 bytes in KB
      {999.95, 1, "1000.0"},
      {1.0, 1, "1.0"},
      {0.0, 2, "0.00"},
      {5.0, 0, "5"},
      {1024.0, 0, "1024"},
      {0.001, 2, "0.00"},
      {0.005, 2, "0.01"},
      {123.456, 0, "123"},
      {1e-7, 3, "0.000"},
      {1e21, 1, "1000000000000000000000.0"},
      {-1.25, 1, "-1.3"},          // halves go away from zero on both sides
      {-0.04, 1, "0.0"},           // no minus sign on a zero
      {-0.0, 0, "0"},
      {3.14159, 25, "3.14159000000000000000"},  // decimals are capped at 20
      {2.5, -1, "3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " to " << c.decimals);
    EXPECT_EQ(formatFixed(c.value, c.decimals), c.expected);
  }
}

TEST(FormatFixed, NonFiniteValuesHaveNames) {
  EXPECT_EQ(formatFixed(std::numeric_limits<double>::quiet_NaN(), 1), "NaN");
  EXPECT_EQ(formatFixed(std::numeric_limits<double>::infinity(), 1), "Infinity");
  EXPECT_EQ(formatFixed(-std::numeric_limits<double>::infinity(), 1), "-Infinity");
}

}  // namespace
}  // namespace volmera
