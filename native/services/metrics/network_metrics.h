// The network part of the metrics: one row per interface of /sys/class/net with its counters,
// and receive and send rates against the previous call's sample.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/encodable_value.h"
#include "native/services/metrics/metrics_sources.h"

namespace volmera_host {

struct InterfaceRow {
  int index = 0;             // ifindex
  std::string name;          // the kernel's name ("wlp2s0"), which users see
  std::string description;   // the device's product name, else its driver, else `name`
  std::string type;          // "Wi-Fi", "Ethernet", "Loopback", "Cellular", "VPN / Virtual", "Other"
  std::string status;        // "Connected", "Dormant", "Testing", "Disconnected"
  bool loopback = false;
  // Whether its bytes count towards the totals: they cross no other counted interface. Those of
  // stacked interfaces (bridges, bonds, VLANs, their virtual ports) and of tunnels also cross
  // the interface beneath, which counts them.
  bool counted = false;
  int64_t linkSpeedBps = 0;
  uint64_t received = 0;
  uint64_t sent = 0;
  std::string mac;           // six upper-case hex pairs, or empty
};

// The interfaces under `<sysRoot>/class/net`, ordered by ifindex; nothing when the class
// cannot be read.
std::optional<std::vector<InterfaceRow>> ReadInterfaceTable(const MetricsSources& sources);

// The first IPv4 address of each interface name, in dotted form.
using Ipv4Addresses = std::map<std::string, std::string>;
Ipv4Addresses ReadIpv4Addresses();

// The previous sample, shared by every caller of one sampler under its metrics mutex. An
// interface is keyed by index and name, since an index may be handed to a new interface.
struct NetworkSampleState {
  using Key = std::pair<int, std::string>;
  bool hasSample = false;
  int64_t previousTimeNs = 0;
  uint64_t previousReceived = 0;
  uint64_t previousSent = 0;
  std::map<Key, std::pair<uint64_t, uint64_t>> previousCounters;
};

// Builds the "network" map from a table read just before (nothing: it could not be read, which
// gives zeros and no adapters and leaves the state alone), taking `mutex` while it reads and
// replaces `state`. `nowNs` is the monotonic clock, read after the table.
engine::EncodableMap NetworkMap(const std::optional<std::vector<InterfaceRow>>& table, const Ipv4Addresses& ipv4,
                                int64_t nowNs, NetworkSampleState& state, std::mutex& mutex);

}  // namespace volmera_host
