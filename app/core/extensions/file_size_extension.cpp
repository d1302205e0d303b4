#include "app/core/extensions/file_size_extension.h"

#include "app/core/utils/decimal_format.h"

namespace volmera {

namespace {

// The largest unit index i (at most `maxUnit`) with 1024^i <= n, for n >= 1. This is
// floor(log1024 n) computed on integers, so it is exact for every count; the floating
// logarithm wobbles just below the powers of 1024 on some C libraries.
int unitIndex(int64_t n, int maxUnit) {
  int index = 0;
  int64_t unit = 1;
  while (index < maxUnit && n / 1024 >= unit) {
    unit *= 1024;
    ++index;
  }
  return index;
}

QString scaled(int64_t n, int maxUnit, const char* const* units) {
  const int index = unitIndex(n, maxUnit);
  double value = static_cast<double>(n);
  for (int i = 0; i < index; ++i) value /= 1024.0;
  const std::string number = formatFixed(value, value < 10 ? 1 : 0);
  return QString::fromStdString(number) + QLatin1Char(' ') + QLatin1String(units[index]);
}

}  // namespace

QString toReadableFileSize(int64_t bytes) {
  static const char* const kUnits[] = {"B", "KB", "MB", "GB", "TB", "PB"};
  if (bytes < 0) return QStringLiteral("\u2014");
  if (bytes < 1024) return QString::number(bytes) + QStringLiteral(" B");
  return scaled(bytes, 5, kUnits);
}

QString toTransferSpeed(int64_t bytesPerSecond) {
  static const char* const kUnits[] = {"B/s", "KB/s", "MB/s", "GB/s"};
  if (bytesPerSecond < 1) return QStringLiteral("0 B/s");
  return scaled(bytesPerSecond, 3, kUnits);
}

}  // namespace volmera
