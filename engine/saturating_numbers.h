// Sums and products of numbers from outside (a file system's sizes and times, a stream's
// fields, what the kernel, a package database or a hand-edited file says) in a fixed-width
// integer: a result that does not fit stops at the nearest end of the type instead of wrapping
// around to a figure of the wrong sign. The second operand takes the first one's type.
#pragma once

#include <limits>
#include <type_traits>

namespace engine {

template <typename T>
constexpr T SaturatingAdd(T a, std::type_identity_t<T> b) {
  static_assert(std::is_integral_v<T>);
  T sum{};
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<T>::max() : std::numeric_limits<T>::min();
}

template <typename T>
constexpr T SaturatingMultiply(T a, std::type_identity_t<T> b) {
  static_assert(std::is_integral_v<T>);
  T product{};
  if (!__builtin_mul_overflow(a, b, &product)) return product;
  return (a < 0) != (b < 0) ? std::numeric_limits<T>::min() : std::numeric_limits<T>::max();
}

}  // namespace engine
