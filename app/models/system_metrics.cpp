/*
 * Reads the system monitor's snapshot: SystemMetrics::fromMap takes five sub-maps (cpu, memory,
 * battery, network, os) and hands each to its own struct's fromMap, which reads plain keys through
 * the channel helpers. Several readers take their fallbacks from a default-constructed instance,
 * so the header's initializers are the one place those defaults live. Percentages go through
 * percentInRange before they are stored, and the formatted methods turn raw counts into display
 * text.
 */
#include "app/models/system_metrics.h"

#include <algorithm>
#include <cmath>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/utils/channel_values.h"
#include "app/core/utils/decimal_format.h"

namespace volmera {
namespace {

// NaN counts as 0: a chart cannot draw it.
double percentInRange(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 100.0); }

// Fixed-decimal text as a QString, used for the link speeds.
QString fixed(double value, int decimals) { return QString::fromStdString(formatFixed(value, decimals)); }

}  // namespace

CpuMetrics CpuMetrics::fromMap(const engine::EncodableMap& map) {
  // A default-constructed copy supplies every fallback below.
  const CpuMetrics defaults;
  CpuMetrics cpu;
  // Out-of-range readings are pinned: 104.2 becomes 100 and -3 becomes 0.
  cpu.usagePercent = percentInRange(readDouble(map, "usagePercent", defaults.usagePercent));
  // Trimmed after reading, so spaces around the reported brand name are dropped.
  cpu.brandName = readText(map, "brandName", defaults.brandName).trimmed();
  cpu.logicalCores = readInt(map, "logicalCores", defaults.logicalCores);
  cpu.processCount = readInt(map, "processCount", defaults.processCount);
  cpu.threadCount = readInt(map, "threadCount", defaults.threadCount);
  cpu.uptimeSeconds = readInt(map, "uptimeSeconds", defaults.uptimeSeconds);
  return cpu;
}

QString CpuMetrics::formattedUptime() const {
  const int64_t s = uptimeSeconds;
  // Zero or negative uptime reads "0m".
  if (s < 1) return QStringLiteral("0m");
  // Seconds are dropped: 93784 s is 1 day, 7384 s left for 2 hours, and 184 % 3600 ... 184 s for 3
  // minutes, giving "1d 2h 3m"; 59 s gives "0m".
  const int64_t days = s / 86400;
  const int64_t hours = (s % 86400) / 3600;
  const int64_t minutes = (s % 3600) / 60;
  if (days >= 1) return QStringLiteral("%1d %2h %3m").arg(days).arg(hours).arg(minutes);
  if (hours >= 1) return QStringLiteral("%1h %2m").arg(hours).arg(minutes);
  return QStringLiteral("%1m").arg(minutes);
}

RamMetrics RamMetrics::fromMap(const engine::EncodableMap& map) {
  RamMetrics ram;
  ram.totalPhysicalBytes = readInt(map, "totalPhysicalBytes");
  ram.usedPhysicalBytes = readInt(map, "usedPhysicalBytes");
  ram.freePhysicalBytes = readInt(map, "freePhysicalBytes");
  ram.totalPageFileBytes = readInt(map, "totalPageFileBytes");
  ram.usedPageFileBytes = readInt(map, "usedPageFileBytes");
  // The guard avoids dividing by zero; without a total, usagePercent keeps its initializer. For
  // example, 4 of 16 bytes used gives 25.
  if (ram.totalPhysicalBytes >= 1) {
    ram.usagePercent = percentInRange(static_cast<double>(ram.usedPhysicalBytes) /
                                      static_cast<double>(ram.totalPhysicalBytes) * 100.0);
  }
  return ram;
}

BatteryMetrics BatteryMetrics::fromMap(const engine::EncodableMap& map) {
  const BatteryMetrics defaults;
  BatteryMetrics battery;
  battery.hasBattery = readBool(map, "hasBattery", defaults.hasBattery);
  battery.isCharging = readBool(map, "isCharging", defaults.isCharging);
  battery.batteryPercent = readInt(map, "batteryPercent", defaults.batteryPercent);
  battery.powerSource = readText(map, "powerSource", defaults.powerSource);
  battery.batteryStatus = readText(map, "batteryStatus", defaults.batteryStatus);
  battery.batteryLifeRemainingSec = readInt(map, "batteryLifeRemainingSec", defaults.batteryLifeRemainingSec);
  battery.isBatterySaver = readBool(map, "isBatterySaver", defaults.isBatterySaver);
  return battery;
}

QString BatteryMetrics::formattedRemainingTime() const {
  const int64_t r = batteryLifeRemainingSec;
  // Zero or negative means no estimate yet, and the text then depends only on whether the battery
  // is charging.
  if (r < 1) return isCharging ? QStringLiteral("Calculating...") : QStringLiteral("Estimating...");
  const int64_t hours = r / 3600;
  // 5400 s gives "1 hr 30 min remaining"; 1800 s gives "30 min remaining".
  const int64_t minutes = (r % 3600) / 60;
  if (hours < 1) return QStringLiteral("%1 min remaining").arg(minutes);
  return QStringLiteral("%1 hr %2 min remaining").arg(hours).arg(minutes);
}

NetworkAdapterInfo NetworkAdapterInfo::fromMap(const engine::EncodableMap& map) {
  const NetworkAdapterInfo defaults;
  NetworkAdapterInfo adapter;
  adapter.name = readText(map, "name");
  adapter.alias = readText(map, "alias");
  // Only type and status take the struct's defaults; the other text fields are read without a
  // fallback.
  adapter.type = readText(map, "type", defaults.type);
  adapter.status = readText(map, "status", defaults.status);
  adapter.linkSpeedBps = readInt(map, "linkSpeedBps");
  adapter.ipv4 = readText(map, "ipv4");
  adapter.mac = readText(map, "mac");
  return adapter;
}

QString NetworkAdapterInfo::formattedLinkSpeed() const {
  const int64_t b = linkSpeedBps;
  // Zero or negative speed shows an em dash.
  if (b < 1) return QStringLiteral("\u2014");
  const double bits = static_cast<double>(b);
  // Gbps keeps one decimal (2,500,000,000 gives "2.5 Gbps"); below a million it is whole Kbps, and
  // anything between is whole Mbps (100,000,000 gives "100 Mbps").
  if (b >= 1'000'000'000) return fixed(bits / 1e9, 1) + QStringLiteral(" Gbps");
  if (b < 1'000'000) return fixed(bits / 1e3, 0) + QStringLiteral(" Kbps");
  return fixed(bits / 1e6, 0) + QStringLiteral(" Mbps");
}

// Case-insensitive: "Connected" and "CONNECTED" both count, anything else does not.
bool NetworkAdapterInfo::isConnected() const { return status.toLower() == QStringLiteral("connected"); }

NetworkMetrics NetworkMetrics::fromMap(const engine::EncodableMap& map) {
  NetworkMetrics network;
  network.downloadSpeedBps = readInt(map, "downloadSpeedBps");
  network.uploadSpeedBps = readInt(map, "uploadSpeedBps");
  // Adapters keep the order of the reply's list.
  for (const engine::EncodableValue& adapter : readList(map, "adapters")) {
    network.adapters.push_back(NetworkAdapterInfo::fromMap(asMap(adapter)));
  }
  return network;
}

QString NetworkMetrics::formattedDownloadSpeed() const { return toTransferSpeed(downloadSpeedBps); }

QString NetworkMetrics::formattedUploadSpeed() const { return toTransferSpeed(uploadSpeedBps); }

OsMetrics OsMetrics::fromMap(const engine::EncodableMap& map) {
  const OsMetrics defaults;
  OsMetrics os;
  os.osName = readText(map, "osName", defaults.osName);
  os.osVersion = readText(map, "osVersion");
  os.buildNumber = readText(map, "buildNumber");
  os.computerName = readText(map, "computerName");
  os.userName = readText(map, "userName");
  os.architecture = readText(map, "architecture", defaults.architecture);
  return os;
}

SystemMetrics SystemMetrics::fromMap(const engine::EncodableMap& map) {
  // Members are set in declaration order. An exception from any part propagates, so no partial
  // snapshot is returned.
  return SystemMetrics{
      .cpu = CpuMetrics::fromMap(readMap(map, "cpu")),
      .memory = RamMetrics::fromMap(readMap(map, "memory")),
      .battery = BatteryMetrics::fromMap(readMap(map, "battery")),
      .network = NetworkMetrics::fromMap(readMap(map, "network")),
      .os = OsMetrics::fromMap(readMap(map, "os")),
  };
}

// Differs from a default-constructed snapshot only in the brand name, the charging flag and the
// battery status text.
SystemMetrics SystemMetrics::empty() {
  SystemMetrics metrics;
  metrics.cpu.brandName = QStringLiteral("Processor");
  metrics.battery.isCharging = true;
  metrics.battery.batteryStatus = QStringLiteral("Desktop PC");
  return metrics;
}

}  // namespace volmera
