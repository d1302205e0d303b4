/*
 * Builds the "os" map from os-release text, the kernel's uname record, the host name and the
 * effective user's password entry. OsReleaseValue scans the text line by line for an exact key,
 * and Unquote undoes one pair of matching quotes and, unless they were single quotes, the
 * backslash escapes. CollectOsInfo prefers the etc file and falls back to the usr/lib one, then to
 * the kernel's sysname or "Linux" for the name.
 */
#include "native/services/metrics/os_info.h"

#include <pwd.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <optional>
#include <vector>

#include "native/services/metrics/metrics_sources.h"

namespace volmera_host {
namespace {

// Single-quoted values come back as they stand. Otherwise each backslash is dropped and the
// character after it kept, so "a\"b" gives a"b; a lone trailing backslash stays.
std::string Unquote(std::string_view value) {
  value = Trim(value);
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    const char quote = value.front();
    value = value.substr(1, value.size() - 2);
    if (quote == '\'') return std::string(value);
  }
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) ++i;
    out.push_back(value[i]);
  }
  return out;
}

std::string UserName() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  // A nonzero result or a null `found` (no entry, or one larger than the 16384-byte buffer) gives
  // an empty name.
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
  return found->pw_name;
}

std::string HostName() {
  char name[256] = {};
  // Passing one byte less than the zeroed buffer keeps a terminator even when the name is cut
  // short.
  if (gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

std::string OsReleaseValue(std::string_view text, std::string_view key) {
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.empty() || line.front() == '#') continue;
    const size_t equals = line.find('=');
    // Only the exact text before the first '=' matches, so "NAME" never matches "PRETTY_NAME"; the
    // first matching line wins.
    if (equals == std::string_view::npos || line.substr(0, equals) != key) continue;
    return Unquote(line.substr(equals + 1));
  }
  return {};
}

std::string ArchitectureLabel(std::string_view machine) {
  if (machine == "aarch64" || machine == "arm64") return "ARM64 (64-bit)";
  // Matches "i386" through "i686": four characters, 'i', any character, then "86".
  if (machine == "x86" || (machine.size() == 4 && machine[0] == 'i' && machine.substr(2) == "86")) {
    return "x86 (32-bit)";
  }
  if (machine.starts_with("arm")) return "ARM (32-bit)";
  // Any name not matched above, including the empty one passed when uname fails, gets this label.
  return "x64 (64-bit)";
}

engine::EncodableMap CollectOsInfo(const MetricsSources& sources) {
  std::optional<std::string> release = ReadSmallFile(sources.etcRoot + "/os-release");
  if (!release) release = ReadSmallFile(sources.usrRoot + "/lib/os-release");
  struct utsname system {};
  const bool hasUname = uname(&system) == 0;

  std::string name = release ? OsReleaseValue(*release, "NAME") : std::string();
  if (name.empty()) name = hasUname ? system.sysname : "Linux";
  std::string version = release ? OsReleaseValue(*release, "VERSION") : std::string();
  // VERSION_ID stands in only when VERSION is missing or empty.
  if (version.empty() && release) version = OsReleaseValue(*release, "VERSION_ID");
  return engine::EncodableMap{
      {"osName", name},
      {"osVersion", version},
      {"buildNumber", hasUname ? std::string(system.release) : std::string()},
      {"computerName", HostName()},
      {"userName", UserName()},
      {"architecture", ArchitectureLabel(hasUname ? system.machine : "")},
  };
}

}  // namespace volmera_host
