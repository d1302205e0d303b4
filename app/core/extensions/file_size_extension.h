// Byte counts and transfer speeds as the screens show them: "1.5 KB", "10 KB", "5.0 MB/s".
// Units step by 1024 although their names are the decimal ones; below 10 a value shows one
// decimal, from 10 up none, and exact halves round up (1280 bytes -> "1.3 KB").
#pragma once

#include <cstdint>

#include <QString>

namespace volmera {

// "—" below 0, "0 B", "512 B", "1.0 KB" ... up to PB (larger counts stay in PB).
QString toReadableFileSize(int64_t bytes);
// "0 B/s" below 1, "5.0 B/s", "1.0 KB/s" ... up to GB/s (faster stays in GB/s).
QString toTransferSpeed(int64_t bytesPerSecond);

}  // namespace volmera
