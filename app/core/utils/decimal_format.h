// The one fixed-decimal formatter of the app: sizes, speeds, seconds and percentages all go
// through it, so they round alike and never depend on the system locale ("." always).
//
// It rounds the number as a person reads it: the shortest decimal text that identifies the
// double (2.675, not its binary neighbour 2.67499999...), rounded to `decimals` places with
// exact halves going away from zero. So 1.25 -> "1.3", 0.05 -> "0.1", 2.675 -> "2.68",
// 10.5 -> "11". (printf rounds the binary value, and halves to even: 1.25 -> "1.2".)
#pragma once

#include <string>

namespace volmera {

// `value` with exactly `decimals` (clamped to 0..20) digits after the point. A result that rounds to
// zero has no minus sign. Not-a-number gives "NaN", infinities "Infinity" and "-Infinity".
std::string formatFixed(double value, int decimals);

}  // namespace volmera
