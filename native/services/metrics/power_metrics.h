// The power part of the metrics. The kernel's power supplies are first read into the shape of
// the peers' power status (line status, battery flag, percentage, remaining time), so that one
// set of rules turns either into the "battery" map.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/encodable_value.h"

namespace volmera_host {

struct PowerStatus {
  static constexpr uint8_t kUnknown = 255;
  static constexpr uint8_t kNoBattery = 128;
  static constexpr uint8_t kCharging = 8;
  static constexpr uint32_t kUnknownLifetime = 0xFFFFFFFF;

  uint8_t acLineStatus = kUnknown;    // 0 offline, 1 online, 255 unknown
  uint8_t batteryFlag = kNoBattery;   // 128 no system battery, +8 charging
  uint8_t batteryPercent = kUnknown;  // 0 to 100, 255 unknown
  uint8_t saverOn = 0;                // 1 when the battery saver is on
  uint32_t lifetimeSeconds = kUnknownLifetime;
};

// Reads `<sysRoot>/class/power_supply` and `<sysRoot>/firmware/acpi/platform_profile`;
// nothing when the machine has no power-supply class at all.
std::optional<PowerStatus> ReadPowerStatus(const std::string& sysRoot);

// The "battery" map of a status; the fallback values when it could not be read.
engine::EncodableMap BatteryMap(const std::optional<PowerStatus>& status);

}  // namespace volmera_host
