#include "app/core/utils/decimal_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <system_error>

namespace volmera {
namespace {

constexpr int kMostDecimals = 20;

// The shortest decimal digits that read back as `magnitude` (> 0), and the power of ten of the
// first digit: 2.675 gives "2675" and 0.
std::pair<std::string, int> shortestDigits(double magnitude) {
  char buffer[64];
  auto [end, status] = std::to_chars(buffer, buffer + sizeof buffer, magnitude, std::chars_format::scientific);
  (void)status;  // 64 characters hold any double
  const std::string_view text(buffer, static_cast<size_t>(end - buffer));
  const size_t e = text.find('e');
  std::string digits;
  for (char c : text.substr(0, e)) {
    if (c != '.') digits.push_back(c);
  }
  return {digits, std::atoi(std::string(text.substr(e + 1)).c_str())};
}

}  // namespace

std::string formatFixed(double value, int decimals) {
  if (std::isnan(value)) return "NaN";
  if (std::isinf(value)) return value < 0 ? "-Infinity" : "Infinity";
  decimals = std::clamp(decimals, 0, kMostDecimals);

  std::string digits = "0";
  int integerDigits = 1;  // digits before the point
  if (value != 0) {
    auto [shortest, exponent] = shortestDigits(std::fabs(value));
    digits = std::move(shortest);
    integerDigits = exponent + 1;
    if (integerDigits < 1) {
      digits.insert(0, static_cast<size_t>(1 - integerDigits), '0');
      integerDigits = 1;
    }
  }
  // One digit past the last one kept decides the rounding.
  const size_t kept = static_cast<size_t>(integerDigits + decimals);
  if (digits.size() < kept + 1) digits.resize(kept + 1, '0');
  const bool roundUp = digits[kept] >= '5';
  digits.resize(kept);
  if (roundUp) {
    size_t i = kept;
    while (i > 0 && digits[i - 1] == '9') digits[--i] = '0';
    if (i == 0) {
      digits.insert(digits.begin(), '1');
      ++integerDigits;
    } else {
      ++digits[i - 1];
    }
  }

  std::string result;
  if (value < 0 && digits.find_first_not_of('0') != std::string::npos) result = "-";
  result.append(digits, 0, static_cast<size_t>(integerDigits));
  if (decimals > 0) {
    result += '.';
    result.append(digits, static_cast<size_t>(integerDigits), std::string::npos);
  }
  return result;
}

}  // namespace volmera
