/*
 * Turns the kernel's power-supply class into a PowerStatus, and a PowerStatus into the "battery"
 * map. ReadPowerStatus walks each supply once: Mains and USB supplies decide the line status,
 * present system batteries are kept with their raw attributes, and every other supply is skipped.
 * From the kept batteries it derives the line status when no line supply exists, the charging
 * flag, a single percentage and, while discharging, a remaining time; the platform profile sets
 * the saver flag. BatteryMap reads only the PowerStatus fields.
 */
#include "native/services/metrics/power_metrics.h"

#include <dirent.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "engine/saturating_numbers.h"
#include "native/services/metrics/metrics_sources.h"

namespace volmera_host {
namespace {

struct Battery {
  std::string status;  // "Charging", "Discharging", "Full", "Not charging", "Unknown"
  std::optional<long long> capacity;
  std::optional<long long> energyNow, energyFull, powerNow;  // µWh, µWh, µW
  std::optional<long long> chargeNow, chargeFull, currentNow;  // µAh, µAh, µA
  std::optional<long long> timeToEmpty;  // seconds
};

std::optional<long long> ReadNumber(const std::string& path) {
  std::optional<std::string> text = ReadAttribute(path);
  if (!text) return std::nullopt;
  return ParseLeadingInteger(*text);
}

// Zero and negative readings count as absent, so a value that passes can serve as a divisor.
std::optional<long long> Positive(std::optional<long long> value) {
  return value && *value > 0 ? value : std::nullopt;
}

// Seconds as the status holds them; a count it cannot hold is no known time.
uint32_t LifetimeFrom(long long seconds) {
  // Negative counts, and counts of kUnknownLifetime or more, map to kUnknownLifetime.
  return seconds >= 0 && seconds < PowerStatus::kUnknownLifetime ? static_cast<uint32_t>(seconds)
                                                                  : PowerStatus::kUnknownLifetime;
}

// Hours of a store over its rate, in seconds.
long long SecondsOf(long long stored, long long perHour) {
  // Callers pass a positive rate. Example: 30,000,000 µWh over 10,000,000 µW gives 30,000,000 ×
  // 3600 / 10,000,000 = 10800 s. A saturated product only yields a huge quotient, which
  // LifetimeFrom turns into unknown.
  return engine::SaturatingMultiply(stored, 3600LL) / perHour;
}

// The remaining time while discharging: what the kernel reports, else energy over power, else
// charge over current.
uint32_t LifetimeOf(const Battery& b) {
  // The kernel's own figure wins whenever it is non-negative, zero included.
  if (b.timeToEmpty && *b.timeToEmpty >= 0) return LifetimeFrom(*b.timeToEmpty);
  if (b.energyNow && Positive(b.powerNow)) return LifetimeFrom(SecondsOf(*b.energyNow, *b.powerNow));
  if (b.chargeNow && Positive(b.currentNow)) return LifetimeFrom(SecondsOf(*b.chargeNow, *b.currentNow));
  return PowerStatus::kUnknownLifetime;
}

}  // namespace

std::optional<PowerStatus> ReadPowerStatus(const std::string& sysRoot) {
  const std::string classRoot = sysRoot + "/class/power_supply";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(classRoot.c_str()), closedir);
  if (!dir) return std::nullopt;

  std::vector<Battery> batteries;
  bool hasLineSupply = false;
  bool lineOnline = false;
  while (const dirent* entry = readdir(dir.get())) {
    // Skips "." and "..", which are no supplies.
    if (entry->d_name[0] == '.') continue;
    const std::string supply = classRoot + "/" + entry->d_name + "/";
    const std::string type = ReadAttribute(supply + "type").value_or("");
    if (type == "Mains" || type == "USB") {
      hasLineSupply = true;
      // One online line supply is enough for the line to count as online.
      lineOnline = lineOnline || ReadNumber(supply + "online").value_or(0) == 1;
      continue;
    }
    // A mouse's or a headset's battery is a "Device" one, not the system's.
    if (type != "Battery" || ReadAttribute(supply + "scope").value_or("") == "Device") continue;
    // A battery without a "present" attribute counts as present.
    if (ReadNumber(supply + "present").value_or(1) == 0) continue;
    batteries.push_back(Battery{
        .status = ReadAttribute(supply + "status").value_or("Unknown"),
        .capacity = ReadNumber(supply + "capacity"),
        .energyNow = ReadNumber(supply + "energy_now"),
        .energyFull = ReadNumber(supply + "energy_full"),
        .powerNow = ReadNumber(supply + "power_now"),
        .chargeNow = ReadNumber(supply + "charge_now"),
        .chargeFull = ReadNumber(supply + "charge_full"),
        .currentNow = ReadNumber(supply + "current_now"),
        .timeToEmpty = ReadNumber(supply + "time_to_empty_now"),
    });
  }

  PowerStatus status;
  bool charging = false, discharging = false;
  for (const Battery& b : batteries) {
    charging = charging || b.status == "Charging";
    discharging = discharging || b.status == "Discharging";
  }
  // With no line supply, a discharging battery means offline, a charging or first-listed "Full"
  // battery means online, any other battery state leaves it unknown, and no battery at all means
  // online.
  if (hasLineSupply) {
    status.acLineStatus = lineOnline ? 1 : 0;
  } else if (discharging) {
    status.acLineStatus = 0;
  } else if (!batteries.empty()) {
    status.acLineStatus = charging || batteries.front().status == "Full" ? 1 : PowerStatus::kUnknown;
  } else {
    status.acLineStatus = 1;  // a desktop or a virtual machine: on mains
  }

  if (!batteries.empty()) {
    // Setting 0 or kCharging clears kNoBattery, which marks that a system battery exists.
    status.batteryFlag = charging ? PowerStatus::kCharging : 0;
    long long energyNow = 0, energyFull = 0, capacitySum = 0;
    size_t withEnergy = 0, withCapacity = 0;
    for (const Battery& b : batteries) {
      // The kernel's figures are summed as they come; a sum past the range stops at its end.
      if (b.energyNow && Positive(b.energyFull)) {
        energyNow = engine::SaturatingAdd(energyNow, *b.energyNow);
        energyFull = engine::SaturatingAdd(energyFull, *b.energyFull);
        ++withEnergy;
      } else if (b.chargeNow && Positive(b.chargeFull)) {
        energyNow = engine::SaturatingAdd(energyNow, *b.chargeNow);
        energyFull = engine::SaturatingAdd(energyFull, *b.chargeFull);
        ++withEnergy;
      }
      if (b.capacity) capacitySum = engine::SaturatingAdd(capacitySum, *b.capacity), ++withCapacity;
    }
    long long percent = -1;
    // A single battery with a capacity reading reports that reading directly, ahead of any energy
    // ratio.
    if (batteries.size() == 1 && withCapacity == 1) {
      percent = capacitySum;
    } else if (withEnergy == batteries.size() && energyFull > 0 && energyFull < std::numeric_limits<long long>::max()) {
      // In floating point: a hundred times the energy need not fit in 64 bits.
      const double share = std::floor(static_cast<double>(energyNow) * 100.0 / static_cast<double>(energyFull));
      // Example: 45,000,000 over 50,000,000 gives floor(90.0) = 90. A share above 100 (energy past
      // full) gives -1, which leaves the percentage unknown rather than falling back to
      // capacities.
      percent = share >= 0.0 && share <= 100.0 ? static_cast<long long>(share) : -1;
    } else if (withCapacity > 0) {
      // An integer mean that truncates: capacities 50 and 75 give 62.
      percent = capacitySum / static_cast<long long>(withCapacity);
    }
    // Any other value leaves batteryPercent at kUnknown.
    if (percent >= 0 && percent <= 100) status.batteryPercent = static_cast<uint8_t>(percent);
    if (discharging) {
      for (const Battery& b : batteries) {
        // Each discharging battery overwrites the time, so the last one read decides.
        if (b.status == "Discharging") status.lifetimeSeconds = LifetimeOf(b);
      }
    }
  }
  const std::optional<std::string> profile = ReadAttribute(sysRoot + "/firmware/acpi/platform_profile");
  // Only the exact "low-power" profile turns the saver on; a missing file leaves it off.
  status.saverOn = profile && *profile == "low-power" ? 1 : 0;
  return status;
}

engine::EncodableMap BatteryMap(const std::optional<PowerStatus>& read) {
  if (!read) {
    // No power-supply class at all is read as a machine on mains without a battery.
    return engine::EncodableMap{{"hasBattery", false},
                                {"isCharging", true},
                                {"batteryPercent", int32_t{-1}},
                                {"powerSource", "AC Power"},
                                {"batteryStatus", "No Battery"},
                                {"batteryLifeRemainingSec", int64_t{-1}},
                                {"isBatterySaver", false}};
  }
  const PowerStatus& s = *read;
  // Both the line status and the percentage being unknown also counts as no battery.
  const bool hasBattery = s.batteryFlag != PowerStatus::kNoBattery &&
                          !(s.batteryPercent == PowerStatus::kUnknown && s.acLineStatus == PowerStatus::kUnknown);
  // An online line counts as charging even when the battery reports "Full" or "Not charging".
  const bool charging = s.acLineStatus == 1 || (s.batteryFlag & PowerStatus::kCharging) != 0;
  // kUnknown (255) becomes -1 in the map.
  const int32_t percent = s.batteryPercent <= 100 ? s.batteryPercent : -1;
  std::string source = "Unknown";
  if (s.acLineStatus == 1) source = "AC Power (Plugged In)";
  if (s.acLineStatus == 0) source = "Battery Power";
  std::string state;
  // With no battery the mains source replaces whatever the line status chose.
  if (!hasBattery) {
    state = "No Battery (Desktop PC)";
    source = "AC Power (Mains)";
  } else if (charging) {
    // While charging, an unknown percentage (-1) also reads as "Charging"; only 100 reads as full.
    state = percent < 100 ? "Charging" : "Fully Charged";
  } else if (percent >= 90) {
    state = "High Capacity";
  } else if (percent <= 15) {
    // Example: 15 reads as critical, 20 as low, 26 as discharging, 90 as high.
    state = "Critical (Low Battery)";
  } else if (percent <= 25) {
    state = "Low Battery";
  } else {
    state = "Discharging";
  }
  // kUnknownLifetime becomes -1 in the map; any other count fits in int64_t as it is.
  const int64_t lifetime = s.lifetimeSeconds == PowerStatus::kUnknownLifetime ? -1 : int64_t{s.lifetimeSeconds};
  return engine::EncodableMap{{"hasBattery", hasBattery},
                              {"isCharging", charging},
                              {"batteryPercent", percent},
                              {"powerSource", source},
                              {"batteryStatus", state},
                              {"batteryLifeRemainingSec", lifetime},
                              {"isBatterySaver", s.saverOn == 1}};
}

}  // namespace volmera_host
