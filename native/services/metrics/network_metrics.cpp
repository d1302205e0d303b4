#include "native/services/metrics/network_metrics.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <ifaddrs.h>
#include <linux/wireless.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <memory>

#include "engine/saturating_numbers.h"

namespace volmera_host {
namespace {

constexpr long long kArpLoopback = 772;
constexpr long long kArpEther = 1;
constexpr long long kArpPpp = 512;
constexpr long long kArpRawIp = 519;
constexpr long long kArpNone = 65534;  // tun, wireguard

bool Exists(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0;
}

std::optional<long long> ReadNumber(const std::string& path) {
  std::optional<std::string> text = ReadAttribute(path);
  if (!text) return std::nullopt;
  return ParseLeadingInteger(*text);
}

// The value of `KEY=` in uevent or udev text.
std::string Field(std::string_view text, std::string_view prefix) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    if (line.starts_with(prefix)) return std::string(Trim(line.substr(prefix.size())));
  }
  return {};
}

// tun, wireguard, and the kernel's IP-in-IP and GRE tunnels.
bool IsTunnel(const std::string& dir, long long arpType) {
  return arpType == kArpNone || (arpType >= 768 && arpType <= 778) || arpType == 823 || Exists(dir + "tun_flags");
}

std::string TypeLabel(const std::string& dir, long long arpType, const std::string& devType, bool hasDevice) {
  if (arpType == kArpLoopback) return "Loopback";
  if (devType == "wlan" || Exists(dir + "wireless") || Exists(dir + "phy80211")) return "Wi-Fi";
  if (devType == "wwan" || arpType == kArpRawIp) return "Cellular";
  if (arpType == kArpPpp || IsTunnel(dir, arpType) || (arpType == kArpEther && !hasDevice)) {
    return "VPN / Virtual";
  }
  if (arpType == kArpEther) return "Ethernet";
  return "Other";
}

// Whether the bytes of the interface in `dir` cross no other interface that counts them.
// Loopback traffic never leaves the machine. A device of its own (a card, a modem) counts what
// crossed it. Otherwise the interface is left out when it lies over others (a VLAN, a
// macvlan, a bond or a bridge: its lower interfaces carry the bytes), is a virtual port of a
// bridge or bond (what it passes on crosses the bridge's uplink), or is a tunnel (its packets
// travel inside the uplink's). What remains carries traffic of its own: a PPP link, the veth
// that is a container's uplink, a dummy.
bool CarriesOwnTraffic(const std::string& dir, long long arpType, bool hasDevice) {
  if (arpType == kArpLoopback) return false;
  if (hasDevice) return true;
  if (IsTunnel(dir, arpType) || Exists(dir + "master") || Exists(dir + "bridge") || Exists(dir + "bonding")) {
    return false;
  }
  std::unique_ptr<DIR, int (*)(DIR*)> entries(opendir(dir.c_str()), closedir);
  if (!entries) return true;
  while (const dirent* entry = readdir(entries.get())) {
    if (std::string_view(entry->d_name).starts_with("lower_")) return false;
  }
  return true;
}

std::string StatusLabel(const std::string& operstate, std::optional<long long> carrier) {
  if (operstate == "up") return "Connected";
  if (operstate == "dormant") return "Dormant";
  if (operstate == "testing") return "Testing";
  // Loopback, tun and wireguard report "unknown" while they work; the carrier tells.
  if (operstate == "unknown" && carrier == 1) return "Connected";
  return "Disconnected";
}

std::string MacOf(const std::string& dir) {
  if (ReadNumber(dir + "addr_len") != 6) return {};
  std::string address = ReadAttribute(dir + "address").value_or("");
  if (address.size() != 17 || address == "00:00:00:00:00:00") return {};
  std::transform(address.begin(), address.end(), address.begin(),
                 [](char c) { return c >= 'a' && c <= 'f' ? static_cast<char>(c - 'a' + 'A') : c; });
  return address;
}

std::string DescriptionOf(const MetricsSources& sources, const std::string& dir, const InterfaceRow& row) {
  if (std::optional<std::string> udev = ReadSmallFile(sources.runRoot + "/udev/data/n" + std::to_string(row.index))) {
    std::string model = Field(*udev, "E:ID_MODEL_FROM_DATABASE=");
    if (!model.empty()) return model;
  }
  char target[512];
  const ssize_t length = readlink((dir + "device/driver").c_str(), target, sizeof target - 1);
  if (length > 0) {
    const std::string_view driver(target, static_cast<size_t>(length));
    const size_t slash = driver.rfind('/');
    return std::string(slash == std::string_view::npos ? driver : driver.substr(slash + 1));
  }
  return row.name;
}

int64_t Rate(uint64_t current, uint64_t previous, double elapsed) {
  if (current < previous) return 0;  // a counter reset
  // The counters are the kernel's (or a driver's) word: a rate past the range stops at its end.
  const double rate = static_cast<double>(current - previous) / elapsed;
  return rate < 9223372036854775808.0 ? static_cast<int64_t>(rate) : std::numeric_limits<int64_t>::max();
}

int64_t AsInt64(uint64_t value) { return static_cast<int64_t>(std::min<uint64_t>(value, INT64_MAX)); }

}  // namespace

// Through the wireless extensions, which the kernel's wireless stack still answers for every
// driver: the rate the card last sent at.
int64_t WirelessBitRate(const std::string& interfaceName) {
  iwreq request{};
  if (interfaceName.empty() || interfaceName.size() >= sizeof request.ifr_name) return 0;
  std::memcpy(request.ifr_name, interfaceName.data(), interfaceName.size());
  const int socketFd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (socketFd < 0) return 0;
  const bool answered = ioctl(socketFd, SIOCGIWRATE, &request) == 0;
  close(socketFd);
  return answered && request.u.bitrate.value > 0 ? request.u.bitrate.value : 0;
}

std::optional<std::vector<InterfaceRow>> ReadInterfaceTable(const MetricsSources& sources) {
  const std::string classRoot = sources.sysRoot + "/class/net/";
  std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(classRoot.c_str()), closedir);
  if (!dir) return std::nullopt;
  std::vector<InterfaceRow> rows;
  while (const dirent* entry = readdir(dir.get())) {
    const std::string name = entry->d_name;
    // Interface names never hold "/"; a dot-name is no interface.
    if (name.empty() || name[0] == '.' || name.find('/') != std::string::npos) continue;
    const std::string path = classRoot + name + "/";
    std::optional<long long> index = ReadNumber(path + "ifindex");
    if (!index) continue;  // not an interface (bonding_masters) or gone meanwhile
    InterfaceRow row;
    row.index = static_cast<int>(*index);
    row.name = name;
    const long long arpType = ReadNumber(path + "type").value_or(-1);
    const bool hasDevice = Exists(path + "device");
    const std::string devType = Field(ReadSmallFile(path + "uevent").value_or(""), "DEVTYPE=");
    row.loopback = arpType == kArpLoopback;
    row.counted = CarriesOwnTraffic(path, arpType, hasDevice);
    row.type = TypeLabel(path, arpType, devType, hasDevice);
    row.status = StatusLabel(ReadAttribute(path + "operstate").value_or(""), ReadNumber(path + "carrier"));
    // Unreadable (link down, virtual devices, wireless cards) or -1 means the speed is not
    // known; a wireless card's driver tells the rate of its link instead.
    const long long megabits = ReadNumber(path + "speed").value_or(0);
    row.linkSpeedBps = megabits > 0 ? engine::SaturatingMultiply<long long>(megabits, 1'000'000) : 0;
    if (row.linkSpeedBps == 0 && row.type == "Wi-Fi" && sources.wirelessBitRate) {
      row.linkSpeedBps = std::max<int64_t>(0, sources.wirelessBitRate(name));
    }
    row.received = static_cast<uint64_t>(std::max(0LL, ReadNumber(path + "statistics/rx_bytes").value_or(0)));
    row.sent = static_cast<uint64_t>(std::max(0LL, ReadNumber(path + "statistics/tx_bytes").value_or(0)));
    row.mac = MacOf(path);
    row.description = DescriptionOf(sources, path, row);
    rows.push_back(std::move(row));
  }
  std::sort(rows.begin(), rows.end(), [](const InterfaceRow& a, const InterfaceRow& b) { return a.index < b.index; });
  return rows;
}

Ipv4Addresses ReadIpv4Addresses() {
  Ipv4Addresses addresses;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return addresses;
  for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
    if (entry->ifa_name == nullptr || entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* address = reinterpret_cast<const sockaddr_in*>(entry->ifa_addr);
    if (inet_ntop(AF_INET, &address->sin_addr, text, sizeof text) == nullptr) continue;
    // One entry per address here, so the first one of a name is kept. Labels ("eth0:1") are
    // names of their own and match no interface.
    addresses.emplace(entry->ifa_name, text);
  }
  freeifaddrs(list);
  return addresses;
}

engine::EncodableMap NetworkMap(const std::optional<std::vector<InterfaceRow>>& table, const Ipv4Addresses& ipv4,
                                int64_t nowNs, NetworkSampleState& state, std::mutex& mutex) {
  engine::EncodableMap network{{"downloadSpeedBps", int64_t{0}},
                               {"uploadSpeedBps", int64_t{0}},
                               {"totalBytesReceived", int64_t{0}},
                               {"totalBytesSent", int64_t{0}},
                               {"adapters", engine::EncodableList()}};
  if (!table) return network;

  std::lock_guard lock(mutex);
  const double elapsed = state.hasSample ? static_cast<double>(nowNs - state.previousTimeNs) / 1e9 : 0.0;
  const bool rates = state.hasSample && elapsed > 0.05;
  uint64_t totalReceived = 0, totalSent = 0;
  decltype(state.previousCounters) counters;
  engine::EncodableList adapters;
  for (const InterfaceRow& row : *table) {
    // Each byte once: one that crosses a bridge, a VLAN or a tunnel also crosses the interface
    // beneath it.
    if (row.counted) {
      totalReceived += row.received;
      totalSent += row.sent;
    }
    NetworkSampleState::Key key{row.index, row.name};
    int64_t download = 0, upload = 0;
    if (rates) {
      if (auto previous = state.previousCounters.find(key); previous != state.previousCounters.end()) {
        download = Rate(row.received, previous->second.first, elapsed);
        upload = Rate(row.sent, previous->second.second, elapsed);
      }
    }
    counters.emplace(std::move(key), std::make_pair(row.received, row.sent));
    if (row.loopback && row.status != "Connected") continue;
    const auto address = ipv4.find(row.name);
    adapters.emplace_back(engine::EncodableMap{
        {"name", row.description},
        {"alias", row.name},
        {"type", row.type},
        {"status", row.status},
        {"linkSpeedBps", row.linkSpeedBps},
        {"downloadSpeedBps", download},
        {"uploadSpeedBps", upload},
        {"bytesReceived", AsInt64(row.received)},
        {"bytesSent", AsInt64(row.sent)},
        {"ipv4", address == ipv4.end() ? std::string() : address->second},
        {"mac", row.mac},
    });
  }
  if (rates) {
    network.Set("downloadSpeedBps", Rate(totalReceived, state.previousReceived, elapsed));
    network.Set("uploadSpeedBps", Rate(totalSent, state.previousSent, elapsed));
  }
  network.Set("totalBytesReceived", AsInt64(totalReceived));
  network.Set("totalBytesSent", AsInt64(totalSent));
  network.Set("adapters", std::move(adapters));
  state.hasSample = true;
  state.previousTimeNs = nowNs;
  state.previousReceived = totalReceived;
  state.previousSent = totalSent;
  state.previousCounters = std::move(counters);
  return network;
}

}  // namespace volmera_host

