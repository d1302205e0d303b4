/*
 * Exercises ReadInterfaceTable and NetworkMap against a fake /sys/class/net built per test.
 * NetworkFixture::Sample reads the table and passes a caller-chosen time in nanoseconds. It also
 * passes the same NetworkSampleState and mutex on every call, so each sample's rates are measured
 * against the previous call. The tests cover per-adapter rows (name, type, status, link speed,
 * MAC), totals that skip interfaces riding on others, rate timing and resets, saturation, and an
 * unreadable table. The wireless bit rate is a map the test fills, replacing any driver query.
 */
#include "native/services/metrics/network_metrics.h"

#include <limits>
#include <map>

#include <gtest/gtest.h>

#include "tests/native/services/metrics/metrics_fixture.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Nanoseconds per second; Sample's clock argument is in nanoseconds.
constexpr int64_t kSecond = 1'000'000'000;

// A fake /sys/class/net: lo, a wired card, a Wi-Fi card that is down, a bridge stacked on the
// wired card, and a tunnel.
class NetworkFixture : public ::testing::Test {
 protected:
  // The type numbers are the Linux ARPHRD codes: 1 Ethernet, 772 loopback, 65534 none (tunnels);
  // 512 PPP is used later. eth0's device link leads to a PCI driver, and the udev record "n2"
  // matches its ifindex 2 to give its model name. br0 shares eth0's MAC and links eth0 as a lower
  // device. bonding_masters is a plain file that must not show up as an interface.
  NetworkFixture() {
    Interface("lo", 1, 772, "unknown", "00:00:00:00:00:00");
    Write("lo", "carrier", "1");
    Interface("eth0", 2, 1, "up", "52:54:00:ab:cd:ef");
    fixture_.Link("../../../devices/pci0000:00/0000:00:03.0", "sys/class/net/eth0/device");
    fixture_.Link("../../../bus/pci/drivers/e1000", "sys/devices/pci0000:00/0000:00:03.0/driver");
    Write("eth0", "speed", "1000");
    fixture_.Write("run/udev/data/n2", "I:123\nE:ID_MODEL_FROM_DATABASE=82540EM Gigabit Ethernet Controller\n");
    Interface("wlan0", 3, 1, "down", "aa:bb:cc:dd:ee:ff");
    fixture_.Link("../../../devices/pci0000:00/0000:00:04.0", "sys/class/net/wlan0/device");
    Write("wlan0", "uevent", "DEVTYPE=wlan\nINTERFACE=wlan0\n");
    Write("wlan0", "speed", "-1");
    Interface("br0", 4, 1, "up", "52:54:00:ab:cd:ef");
    Write("br0", "bridge/forward_delay", "1500");
    fixture_.Link("../eth0", "sys/class/net/br0/lower_eth0");
    Interface("tun0", 5, 65534, "unknown", "");
    Write("tun0", "addr_len", "0");
    Write("tun0", "carrier", "1");
    Write("tun0", "tun_flags", "0x1001");
    fixture_.Write("sys/class/net/bonding_masters", "\n");
  }

  // Every interface gets index, type, state, MAC, a 6-byte address length and zero counters. Tests
  // then overwrite single attributes to vary one thing.
  void Interface(const std::string& name, int index, int type, const std::string& operstate, const std::string& mac) {
    Write(name, "ifindex", std::to_string(index));
    Write(name, "type", std::to_string(type));
    Write(name, "operstate", operstate);
    Write(name, "address", mac);
    Write(name, "addr_len", "6");
    Counters(name, 0, 0);
  }
  void Write(const std::string& name, const std::string& attribute, const std::string& value) {
    fixture_.Write("sys/class/net/" + name + "/" + attribute, value + "\n");
  }
  void Counters(const std::string& name, uint64_t received, uint64_t sent) {
    Write(name, "statistics/rx_bytes", std::to_string(received));
    Write(name, "statistics/tx_bytes", std::to_string(sent));
  }

  // The lambda looks up bitRates_ at call time, so tests can change rates between samples. Only
  // eth0 is given an IPv4 address, which is why every other adapter's ipv4 is empty.
  EncodableMap Sample(int64_t nowNs) {
    MetricsSources sources = fixture_.sources();
    sources.wirelessBitRate = [this](const std::string& name) { return bitRates_.count(name) ? bitRates_[name] : 0; };
    return NetworkMap(ReadInterfaceTable(sources), {{"eth0", "192.168.1.20"}}, nowNs, state_, mutex_);
  }

  // Returns nullptr when no row has that alias, which is how tests see that an adapter was left
  // out.
  static const EncodableMap* Adapter(const EncodableMap& network, const std::string& alias) {
    for (const EncodableValue& adapter : *network.Find("adapters")->As<EncodableList>()) {
      const auto* map = adapter.As<EncodableMap>();
      if (*map->Find("alias") == EncodableValue(alias)) return map;
    }
    return nullptr;
  }
  // -999 marks a missing or non-integer value, so it can never pass as a real figure.
  static int64_t Number(const EncodableMap& map, const char* key) { return map.Find(key)->IntegerOr(-999); }

  volmera_test::MetricsFixture fixture_;
  std::map<std::string, int64_t> bitRates_;  // what the wireless driver reports, by interface
  NetworkSampleState state_;
  std::mutex mutex_;
};

TEST_F(NetworkFixture, AdaptersDescribeEachInterfaceInTableOrder) {
  const EncodableMap network = Sample(10 * kSecond);
  std::vector<std::string> aliases;
  for (const EncodableValue& adapter : *network.Find("adapters")->As<EncodableList>()) {
    aliases.push_back(*adapter.As<EncodableMap>()->Find("alias")->As<std::string>());
  }
  EXPECT_EQ(aliases, (std::vector<std::string>{"lo", "eth0", "wlan0", "br0", "tun0"}));

  const EncodableMap& eth0 = *Adapter(network, "eth0");
  // The name comes from the udev model, not the alias. The MAC is uppercased. "speed" is in
  // megabits, so 1000 becomes 1e9 bits per second. The first sample has no rates.
  EXPECT_EQ(eth0, (EncodableMap{{"name", "82540EM Gigabit Ethernet Controller"}, {"alias", "eth0"},
                                {"type", "Ethernet"}, {"status", "Connected"},
                                {"linkSpeedBps", int64_t{1'000'000'000}}, {"downloadSpeedBps", int64_t{0}},
                                {"uploadSpeedBps", int64_t{0}}, {"bytesReceived", int64_t{0}},
                                {"bytesSent", int64_t{0}}, {"ipv4", "192.168.1.20"}, {"mac", "52:54:00:AB:CD:EF"}}));
  const EncodableMap& wlan0 = *Adapter(network, "wlan0");
  EXPECT_EQ(*wlan0.Find("type"), EncodableValue("Wi-Fi"));
  // Operstate "down" reads as Disconnected. A speed of -1 gives a link speed of 0.
  EXPECT_EQ(*wlan0.Find("status"), EncodableValue("Disconnected"));
  EXPECT_EQ(Number(wlan0, "linkSpeedBps"), 0);
  EXPECT_EQ(*wlan0.Find("ipv4"), EncodableValue(""));
  EXPECT_EQ(*Adapter(network, "br0")->Find("type"), EncodableValue("VPN / Virtual"));
  // With no device link there is no model to find, so the name falls back to the alias.
  EXPECT_EQ(*Adapter(network, "br0")->Find("name"), EncodableValue("br0"));
  EXPECT_EQ(*Adapter(network, "tun0")->Find("type"), EncodableValue("VPN / Virtual"));
  // tun0's operstate is "unknown", yet its carrier of 1 makes it Connected.
  EXPECT_EQ(*Adapter(network, "tun0")->Find("status"), EncodableValue("Connected"));
  EXPECT_EQ(*Adapter(network, "tun0")->Find("mac"), EncodableValue(""));
  EXPECT_EQ(*Adapter(network, "lo")->Find("type"), EncodableValue("Loopback"));
  EXPECT_EQ(*Adapter(network, "lo")->Find("mac"), EncodableValue(""));  // its address is all zeros

  // Loopback is listed only while it is up; a hardware address of another length is no MAC.
  Write("lo", "carrier", "0");
  // An address length other than 6 blanks the MAC even though the address file still holds one.
  Write("eth0", "addr_len", "8");
  const EncodableMap later = Sample(11 * kSecond);
  EXPECT_EQ(Adapter(later, "lo"), nullptr);
  EXPECT_EQ(*Adapter(later, "eth0")->Find("mac"), EncodableValue(""));
}

// Received totals are eth0 5000 plus wlan0 700 = 5700. Loopback is left out, and so are br0 and
// tun0, whose bytes are already counted on eth0.
TEST_F(NetworkFixture, TotalsCountEachByteOnceOnTheDevicesBeneath) {
  Counters("lo", 1'000'000, 1'000'000);
  Counters("eth0", 5000, 3000);
  Counters("wlan0", 700, 300);
  Counters("br0", 4000, 2000);  // the same bytes as eth0 carried
  Counters("tun0", 900, 900);   // carried by eth0 as well
  const EncodableMap network = Sample(10 * kSecond);
  EXPECT_EQ(Number(network, "totalBytesReceived"), 5700);
  EXPECT_EQ(Number(network, "totalBytesSent"), 3300);
  EXPECT_EQ(Number(*Adapter(network, "br0"), "bytesReceived"), 4000);  // rows keep their own counters
}

// An interface without a device counts when no counted interface carries its bytes: a PPP
// link, a container's veth uplink; not a VLAN or a veth port of a bridge, nor a tunnel.
TEST_F(NetworkFixture, TotalsCountDevicelessUplinksButNotWhatRidesAnotherInterface) {
  Counters("eth0", 5000, 3000);
  Counters("br0", 4000, 2000);
  Interface("ppp0", 6, 512, "unknown", "");
  Write("ppp0", "addr_len", "0");
  Counters("ppp0", 100, 10);
  Interface("veth0", 7, 1, "up", "02:42:ac:11:00:02");  // a container's eth0
  Write("veth0", "iflink", "12");
  Counters("veth0", 20, 2);
  Interface("eth0.10", 8, 1, "up", "52:54:00:ab:cd:ef");  // a VLAN on eth0
  fixture_.Link("../eth0", "sys/class/net/eth0.10/lower_eth0");
  Counters("eth0.10", 700'000, 700'000);
  Interface("vethport", 9, 1, "up", "02:42:ac:11:00:03");  // a container's port on br0
  fixture_.Link("../br0", "sys/class/net/vethport/master");
  Counters("vethport", 80'000, 80'000);
  Interface("wg0", 10, 65534, "unknown", "");  // wireguard: no tun_flags, yet a tunnel
  Counters("wg0", 90'000, 90'000);
  const EncodableMap network = Sample(10 * kSecond);
  // The totals count eth0, ppp0 and veth0: 5000+100+20 received and 3000+10+2 sent. eth0.10 is
  // left out by its lower link, vethport by its master, and wg0 as a deviceless tunnel.
  EXPECT_EQ(Number(network, "totalBytesReceived"), 5120);
  EXPECT_EQ(Number(network, "totalBytesSent"), 3012);
  EXPECT_EQ(*Adapter(network, "ppp0")->Find("type"), EncodableValue("VPN / Virtual"));

  // Totals move with the uplink's traffic alone.
  Counters("ppp0", 2100, 10);
  Counters("eth0.10", 900'000, 700'000);
  const EncodableMap later = Sample(12 * kSecond);
  EXPECT_EQ(Number(later, "downloadSpeedBps"), 1000);
}

// A wireless card's link speed is the rate its driver reports when "speed" gives none.
TEST_F(NetworkFixture, WirelessLinkSpeedComesFromTheDriverRate) {
  // Driver rates for eth0 and br0 are ignored. eth0 has its own speed, and br0 gets 0 despite the
  // rate of 7, because the fixture marks only wlan0 as wireless.
  bitRates_ = {{"wlan0", 144'400'000}, {"eth0", 5}, {"br0", 7}};
  const EncodableMap network = Sample(10 * kSecond);
  EXPECT_EQ(Number(*Adapter(network, "wlan0"), "linkSpeedBps"), 144'400'000);
  EXPECT_EQ(Number(*Adapter(network, "eth0"), "linkSpeedBps"), 1'000'000'000);
  EXPECT_EQ(Number(*Adapter(network, "br0"), "linkSpeedBps"), 0);
  // A card whose own "speed" answers keeps it.
  Write("wlan0", "speed", "300");
  EXPECT_EQ(Number(*Adapter(Sample(11 * kSecond), "wlan0"), "linkSpeedBps"), 300'000'000);
}

// A link speed in megabits that would not fit in bits per second, and a counter that leaps past
// what a rate can hold, stop at the largest figure.
TEST_F(NetworkFixture, FiguresPastTheRangeSaturate) {
  // The INT64_MAX megabits would overflow when scaled by 1e6, so the result clamps to the maximum.
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  Write("eth0", "speed", "9223372036854775807");
  Counters("eth0", 0, 0);
  EXPECT_EQ(Number(*Adapter(Sample(10 * kSecond), "eth0"), "linkSpeedBps"), kMax);
  // 9223372036855 × 1e6 just passes INT64_MAX, so this still clamps. The counter leap from 0 to
  // INT64_MAX in 100 ms is ten times the maximum per second, so both the adapter and total rates
  // clamp.
  Write("eth0", "speed", "9223372036855");
  Counters("eth0", 9223372036854775807, 0);
  const EncodableMap later = Sample(10 * kSecond + 100'000'000);
  EXPECT_EQ(Number(*Adapter(later, "eth0"), "linkSpeedBps"), kMax);
  EXPECT_EQ(Number(*Adapter(later, "eth0"), "downloadSpeedBps"), kMax);
  EXPECT_EQ(Number(later, "downloadSpeedBps"), kMax);
}

TEST_F(NetworkFixture, RatesAreTakenOverTheTimeSinceThePreviousSample) {
  // The first sample only sets the baseline, so both the total and adapter rates are 0.
  Counters("eth0", 1000, 1000);
  const EncodableMap first = Sample(10 * kSecond);
  EXPECT_EQ(Number(first, "downloadSpeedBps"), 0);
  EXPECT_EQ(Number(*Adapter(first, "eth0"), "downloadSpeedBps"), 0);

  Counters("eth0", 3000, 1500);
  Counters("lo", 50'000, 50'000);  // never counts
  const EncodableMap second = Sample(12 * kSecond);
  // eth0 gains 2000 received and 500 sent over 2 s, giving 1000 and 250. Loopback's own row shows
  // 25000, yet it stays out of the totals.
  EXPECT_EQ(Number(second, "downloadSpeedBps"), 1000);
  EXPECT_EQ(Number(second, "uploadSpeedBps"), 250);
  EXPECT_EQ(Number(*Adapter(second, "eth0"), "downloadSpeedBps"), 1000);
  EXPECT_EQ(Number(*Adapter(second, "lo"), "downloadSpeedBps"), 25'000);

  // 30 ms later: no rates, but the new baseline.
  Counters("eth0", 9000, 1500);
  // 30 ms is too short for a rate, but the counters still become the baseline. So the next sample
  // measures 10000−9000 over 1 s = 1000, not from 3000.
  const EncodableMap quick = Sample(12 * kSecond + 30'000'000);
  EXPECT_EQ(Number(quick, "downloadSpeedBps"), 0);
  EXPECT_EQ(Number(*Adapter(quick, "eth0"), "downloadSpeedBps"), 0);
  Counters("eth0", 10'000, 1500);
  const EncodableMap third = Sample(13 * kSecond + 30'000'000);
  EXPECT_EQ(Number(third, "downloadSpeedBps"), 1000);

  // A counter that went down (a reset) gives 0 for that direction only.
  Counters("eth0", 100, 2500);
  const EncodableMap reset = Sample(14 * kSecond + 30'000'000);
  EXPECT_EQ(Number(reset, "downloadSpeedBps"), 0);
  EXPECT_EQ(Number(reset, "uploadSpeedBps"), 1000);
  EXPECT_EQ(Number(*Adapter(reset, "eth0"), "downloadSpeedBps"), 0);
  EXPECT_EQ(Number(*Adapter(reset, "eth0"), "uploadSpeedBps"), 1000);
}

// usb0's first appearance has no previous counters, so its rate is 0. The next sample measures
// 1000 bytes over 1 s.
TEST_F(NetworkFixture, ANewInterfaceHasNoRateForOneSample) {
  Sample(10 * kSecond);
  Interface("usb0", 6, 1, "up", "02:00:00:00:00:01");
  fixture_.Link("../../../devices/usb1/1-1", "sys/class/net/usb0/device");
  Counters("usb0", 8000, 8000);
  EXPECT_EQ(Number(*Adapter(Sample(11 * kSecond), "usb0"), "downloadSpeedBps"), 0);
  Counters("usb0", 9000, 8000);
  EXPECT_EQ(Number(*Adapter(Sample(12 * kSecond), "usb0"), "downloadSpeedBps"), 1000);
}

// A missing class/net folder gives an all-zero map with no adapters. It leaves the state
// untouched, so the baseline stays at 10 s with eth0's 1000 received bytes.
TEST_F(NetworkFixture, AnUnreadableTableGivesZerosAndKeepsThePreviousSample) {
  Counters("eth0", 1000, 0);
  Sample(10 * kSecond);
  fixture_.Remove("sys/class/net");
  const EncodableMap failed = Sample(11 * kSecond);
  EXPECT_EQ(failed, (EncodableMap{{"downloadSpeedBps", int64_t{0}}, {"uploadSpeedBps", int64_t{0}},
                                  {"totalBytesReceived", int64_t{0}}, {"totalBytesSent", int64_t{0}},
                                  {"adapters", EncodableList()}}));
  EXPECT_EQ(state_.previousTimeNs, 10 * kSecond);
  EXPECT_EQ(state_.previousReceived, 1000u);
}

}  // namespace
}  // namespace volmera_host
