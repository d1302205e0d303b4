// One telemetry snapshot as the system monitor shows it, read from the reply map of
// getSystemMetrics. Every part is an immutable value built by its own `fromMap`: a missing or
// null key gives the part's default, a value of another kind throws TypeError.
#pragma once

#include <cstdint>
#include <vector>

#include <QString>

#include "engine/encodable_value.h"

namespace volmera {

struct CpuMetrics {
  double usagePercent = 0;  // 0 to 100
  QString brandName = QStringLiteral("CPU");
  int64_t logicalCores = 1;
  int64_t processCount = 0;
  int64_t threadCount = 0;
  int64_t uptimeSeconds = 0;

  static CpuMetrics fromMap(const engine::EncodableMap& map);
  // "0m", "5m", "1h 0m", "2d 0h 5m": days, hours and minutes, never seconds.
  QString formattedUptime() const;

  friend bool operator==(const CpuMetrics&, const CpuMetrics&) = default;
};

struct RamMetrics {
  int64_t totalPhysicalBytes = 0;
  int64_t usedPhysicalBytes = 0;
  int64_t freePhysicalBytes = 0;
  // Computed from the physical sizes (0 to 100), never the host's own memory-load figure.
  double usagePercent = 0;
  int64_t totalPageFileBytes = 0;
  int64_t usedPageFileBytes = 0;

  static RamMetrics fromMap(const engine::EncodableMap& map);

  friend bool operator==(const RamMetrics&, const RamMetrics&) = default;
};

struct BatteryMetrics {
  bool hasBattery = false;
  bool isCharging = false;
  int64_t batteryPercent = -1;  // -1: unknown
  QString powerSource = QStringLiteral("AC Power");
  QString batteryStatus = QStringLiteral("Desktop");
  int64_t batteryLifeRemainingSec = -1;  // -1: unknown
  bool isBatterySaver = false;

  static BatteryMetrics fromMap(const engine::EncodableMap& map);
  // "Calculating..." / "Estimating..." while unknown, else "59 min remaining" or
  // "2 hr 1 min remaining".
  QString formattedRemainingTime() const;

  friend bool operator==(const BatteryMetrics&, const BatteryMetrics&) = default;
};

struct NetworkAdapterInfo {
  QString name{};
  QString alias{};
  QString type = QStringLiteral("Network");
  QString status = QStringLiteral("Unknown");
  int64_t linkSpeedBps = 0;  // bits per second
  QString ipv4{};
  QString mac{};

  static NetworkAdapterInfo fromMap(const engine::EncodableMap& map);
  // Decimal units: "—", "100 Kbps", "1000 Mbps", "1.0 Gbps".
  QString formattedLinkSpeed() const;
  bool isConnected() const;

  friend bool operator==(const NetworkAdapterInfo&, const NetworkAdapterInfo&) = default;
};

struct NetworkMetrics {
  int64_t downloadSpeedBps = 0;  // bytes per second, all adapters
  int64_t uploadSpeedBps = 0;
  std::vector<NetworkAdapterInfo> adapters{};

  static NetworkMetrics fromMap(const engine::EncodableMap& map);
  QString formattedDownloadSpeed() const;
  QString formattedUploadSpeed() const;

  friend bool operator==(const NetworkMetrics&, const NetworkMetrics&) = default;
};

struct OsMetrics {
  QString osName = QStringLiteral("Windows");
  QString osVersion{};
  QString buildNumber{};
  QString computerName{};
  QString userName{};
  QString architecture = QStringLiteral("x64");

  static OsMetrics fromMap(const engine::EncodableMap& map);

  friend bool operator==(const OsMetrics&, const OsMetrics&) = default;
};

struct SystemMetrics {
  CpuMetrics cpu{};
  RamMetrics memory{};
  BatteryMetrics battery{};
  NetworkMetrics network{};
  OsMetrics os{};

  // Each part from its sub-map ("cpu", "memory", "battery", "network", "os"); an empty map
  // gives every part its defaults.
  static SystemMetrics fromMap(const engine::EncodableMap& map);
  // What the monitor shows before the first answer (a few texts differ from the defaults of
  // fromMap: "Processor", charging, "Desktop PC").
  static SystemMetrics empty();

  friend bool operator==(const SystemMetrics&, const SystemMetrics&) = default;
};

}  // namespace volmera
