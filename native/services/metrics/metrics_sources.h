// Where the metrics are read from: the kernel's text files under /proc, /sys, /run, /etc and /usr.
// The roots are fields so that tests can point the readers at a fixture tree.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace volmera_host {

// The bit rate (bits a second) a wireless interface's driver reports for its link; 0 when it
// reports none (not wireless, not associated).
int64_t WirelessBitRate(const std::string& interfaceName);

struct MetricsSources {
  std::string procRoot = "/proc";
  std::string sysRoot = "/sys";
  std::string runRoot = "/run";
  std::string etcRoot = "/etc";
  std::string usrRoot = "/usr";
  std::function<int64_t(const std::string& interfaceName)> wirelessBitRate = WirelessBitRate;
};

// The whole of a small text file (a kernel attribute, os-release), at most `limit` bytes;
// nothing when it cannot be opened or read. Never follows a FIFO or blocks on a device.
std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit = 256 * 1024);

// The first line of a file with trailing blanks and line breaks removed.
std::optional<std::string> ReadAttribute(const std::string& path);

// The leading integer of `text` after blanks; nothing when there is none.
std::optional<long long> ParseLeadingInteger(std::string_view text);

// `text` without leading and trailing characters of `blanks`.
std::string_view Trim(std::string_view text, std::string_view blanks = " \t\r\n");

}  // namespace volmera_host
