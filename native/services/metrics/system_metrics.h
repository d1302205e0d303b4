// kGetSystemMetrics: one snapshot of the processor, memory, power, network and system facts.
// The processor usage and the network speeds are rates since the previous snapshot, so a
// sampler keeps the previous samples, shared by every caller under one mutex. A snapshot only
// reads small kernel files: it never sleeps to sample.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "engine/encodable_value.h"
#include "native/services/metrics/cpu_metrics.h"
#include "native/services/metrics/metrics_sources.h"
#include "native/services/metrics/network_metrics.h"

namespace volmera_host {

class MetricsSampler {
 public:
  struct Clocks {
    std::function<int64_t()> monotonicNs;  // for the rates
    std::function<int64_t()> unixMs;       // the snapshot's "timestamp"
  };
  static Clocks SystemClocks();

  explicit MetricsSampler(MetricsSources sources = {}, Clocks clocks = SystemClocks(),
                          std::function<Ipv4Addresses()> readIpv4 = ReadIpv4Addresses);

  // The metrics map. Safe to call from several threads at once.
  engine::EncodableMap Collect();

 private:
  engine::EncodableMap CollectCpuMetrics();
  engine::EncodableMap CollectMemoryMetrics() const;
  engine::EncodableMap CollectBatteryMetrics() const;
  engine::EncodableMap CollectNetworkMetrics();
  engine::EncodableMap GetOsInfoCached();

  const MetricsSources sources_;
  const Clocks clocks_;
  const std::function<Ipv4Addresses()> readIpv4_;

  // Guards both previous samples; never held while anything else is read.
  std::mutex metricsMutex_;
  CpuSampleState cpuSample_;
  NetworkSampleState networkSample_;

  // Read by the first snapshot that needs them; later and concurrent callers wait for it.
  std::once_flag identityOnce_;
  std::string brandName_;
  int32_t logicalCores_ = 0;
  std::once_flag osOnce_;
  engine::EncodableMap osInfo_;
};

// The snapshot of the process-wide sampler, which reads this machine.
engine::EncodableMap CollectSystemMetrics();

}  // namespace volmera_host
