// The kernel's text files under /proc and /sys over any content: the CPU, memory, uptime and
// os-release readers parse any text, and a fixture /sys with one battery beside mains power and
// one network interface, its attributes taken from the input, gives figures in their ranges.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>

#include "native/services/metrics/cpu_metrics.h"
#include "native/services/metrics/memory_metrics.h"
#include "native/services/metrics/metrics_sources.h"
#include "native/services/metrics/network_metrics.h"
#include "native/services/metrics/os_info.h"
#include "native/services/metrics/power_metrics.h"
#include "tests/fuzz/fuzz_folder.h"

namespace {

using volmera_fuzz::WriteFile;

// Builds a fixture /sys in a fresh folder: two batteries, each attribute written or left out by
// the input, and mains power only when the input asks for it.
void ReadPower(FuzzedDataProvider& input) {
  const std::filesystem::path& sys = volmera_fuzz::FreshFolder();
  // Each attribute gets up to 40 bytes of input text, so any of them may hold garbage, be empty or
  // be missing.
  const char* batteryAttributes[] = {"status",     "capacity",    "energy_now",  "energy_full",
                                     "power_now",  "charge_now",  "charge_full", "current_now",
                                     "time_to_empty_now", "present", "scope"};
  for (const char* battery : {"BAT0", "BAT1"}) {
    WriteFile(sys / "class/power_supply" / battery / "type", "Battery\n");
    for (const char* attribute : batteryAttributes) {
      if (input.ConsumeBool()) WriteFile(sys / "class/power_supply" / battery / attribute, input.ConsumeRandomLengthString(40));
    }
  }
  if (input.ConsumeBool()) {
    WriteFile(sys / "class/power_supply/AC/type", "Mains\n");
    WriteFile(sys / "class/power_supply/AC/online", input.ConsumeRandomLengthString(8));
  }
  // The fresh folder plays the part of /sys, since the files were written below
  // class/power_supply.
  const std::optional<volmera_host::PowerStatus> status = volmera_host::ReadPowerStatus(sys.string());
  // A battery percentage above 100 fails the run unless it is the unknown marker.
  if (status && status->batteryPercent > 100 && status->batteryPercent != volmera_host::PowerStatus::kUnknown) {
    std::abort();
  }
  // BatteryMap also runs when no status could be read.
  volmera_host::BatteryMap(status);
}

// Builds a fixture root with one interface, eth0, whose attributes and statistics are each written
// from the input or left out.
void ReadNetwork(FuzzedDataProvider& input) {
  const std::filesystem::path& root = volmera_fuzz::FreshFolder();
  const std::filesystem::path eth = root / "sys/class/net/eth0";
  const char* attributes[] = {"ifindex", "type", "speed", "operstate", "carrier", "addr_len", "address",
                              "uevent", "statistics/rx_bytes", "statistics/tx_bytes"};
  for (const char* attribute : attributes) {
    if (input.ConsumeBool()) WriteFile(eth / attribute, input.ConsumeRandomLengthString(40));
  }
  if (input.ConsumeBool()) WriteFile(root / "run/udev/data/n2", input.ConsumeRandomLengthString(80));
  // Any 64-bit value, negative ones too, serves as the wireless bit rate, whatever interface is
  // asked for.
  const int64_t bitRate = input.ConsumeIntegral<int64_t>();
  volmera_host::MetricsSources sources{.procRoot = (root / "proc").string(), .sysRoot = (root / "sys").string(),
                                       .runRoot = (root / "run").string(), .etcRoot = (root / "etc").string(),
                                       .usrRoot = (root / "usr").string(),
                                       .wirelessBitRate = [bitRate](const std::string&) { return bitRate; }};
  // The sample state and its mutex are shared by both NetworkMap calls, so the second sample is
  // measured against the first.
  volmera_host::NetworkSampleState state;
  std::mutex mutex;
  const auto first = volmera_host::ReadInterfaceTable(sources);
  // The first sample is taken at one second on a nanosecond clock.
  volmera_host::NetworkMap(first, {}, 1'000'000'000, state, mutex);
  // The received-bytes counter is rewritten between the samples, so it may grow, shrink or no
  // longer parse.
  WriteFile(eth / "statistics/rx_bytes", input.ConsumeRandomLengthString(24));
  // The monotonic clock, later than the first sample by up to an hour.
  const int64_t later = 1'000'000'000 + input.ConsumeIntegralInRange<int64_t>(0, 3'600'000'000'000);
  // The offset may be zero, so a second sample with no elapsed time is covered.
  volmera_host::NetworkMap(volmera_host::ReadInterfaceTable(sources), {}, later, state, mutex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  // One reader per input, picked by the first value taken from it.
  switch (input.ConsumeIntegralInRange<int>(0, 9)) {
    case 0: {
      // The first /proc/stat text is bounded to 4096 bytes; the rest of the input is the second.
      const std::string before = input.ConsumeRandomLengthString(4096);
      const auto previous = volmera_host::ParseProcStat(before);
      const auto current = volmera_host::ParseProcStat(input.ConsumeRemainingBytesAsString());
      if (previous && current) {
        const double percent = volmera_host::CpuUsagePercent(*previous, *current);
        // The negated check fails on NaN as well as on values outside 0 to 100.
        if (!(percent >= 0.0 && percent <= 100.0)) std::abort();
      }
      volmera_host::CpuSampleState state;
      // Both parses are fed to the sampler even when they failed, in the order they were read.
      volmera_host::TakeCpuSample(state, previous);
      volmera_host::TakeCpuSample(state, current);
      break;
    }
    case 1:
      volmera_host::ParseCpuBrand(input.ConsumeRemainingBytesAsString());
      break;
    case 2:
      volmera_host::ParseLoadAvgThreads(input.ConsumeRemainingBytesAsString());
      break;
    case 3:
      volmera_host::ParseUptimeSeconds(input.ConsumeRemainingBytesAsString());
      break;
    case 4:
      volmera_host::MemoryMap(volmera_host::ParseMemInfo(input.ConsumeRemainingBytesAsString()));
      break;
    case 5:
      volmera_host::ParseVmSize(input.ConsumeRemainingBytesAsString());
      break;
    case 6: {
      // The same key is looked up in the os-release text and given to ArchitectureLabel.
      const std::string key = input.ConsumeRandomLengthString(32);
      volmera_host::OsReleaseValue(input.ConsumeRemainingBytesAsString(), key);
      volmera_host::ArchitectureLabel(key);
      break;
    }
    case 7:
      volmera_host::ParseLeadingInteger(input.ConsumeRemainingBytesAsString());
      break;
    case 8:
      ReadPower(input);
      break;
    case 9:
      ReadNetwork(input);
      break;
  }
  return 0;
}
