#include "native/platform/channel_path.h"

#include "native/platform/drive_table.h"
#include "native/platform/utf8.h"

namespace volmera_host::platform {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// A component that may appear in a path on either side: it names exactly one entry of its
// folder, and could have come from a listing.
bool IsPlainComponent(std::string_view component) {
  return !component.empty() && component != "." && component != ".." &&
         component.find('\0') == std::string_view::npos && IsValidUtf8(component);
}

}  // namespace

bool IsRepresentableName(std::string_view name) {
  return name.find('\\') == std::string_view::npos && IsValidUtf8(name);
}

std::optional<std::string> ToNativePath(std::string_view channelPath) {
  return ToNativePath(channelPath, DriveTable::Instance());
}

std::optional<std::string> ToNativePath(std::string_view channelPath, DriveTable& drives) {
  // Only "X:\..." is a drive path. "X:" or "X:name" is relative to the drive's current folder,
  // and anything that starts with a separator is UNC, a device or relative to the current drive.
  if (channelPath.size() < 3 || channelPath[1] != ':' || !IsSeparator(channelPath[2])) return std::nullopt;
  const char letter = channelPath[0];
  if (!((letter >= 'A' && letter <= 'Z') || (letter >= 'a' && letter <= 'z'))) return std::nullopt;
  std::optional<Drive> drive = drives.ForLetter(letter);
  if (!drive) return std::nullopt;

  std::string native = drive->root;
  std::string_view rest = channelPath.substr(3);
  // One trailing separator names the same folder ("C:\Users\").
  if (!rest.empty() && IsSeparator(rest.back())) rest.remove_suffix(1);
  while (!rest.empty()) {
    size_t end = 0;
    while (end < rest.size() && !IsSeparator(rest[end])) ++end;
    const std::string_view component = rest.substr(0, end);
    if (!IsPlainComponent(component)) return std::nullopt;
    if (native.back() != '/') native.push_back('/');
    native.append(component);
    if (end == rest.size()) break;
    rest.remove_prefix(end + 1);
    if (rest.empty()) return std::nullopt;  // a doubled separator at the end
  }
  return native;
}

std::optional<std::string> ToChannelPath(std::string_view nativePath) {
  return ToChannelPath(nativePath, DriveTable::Instance());
}

std::optional<std::string> ToChannelPath(std::string_view nativePath, DriveTable& drives) {
  if (nativePath.empty() || nativePath[0] != '/') return std::nullopt;
  std::optional<Drive> drive = drives.ForNativePath(nativePath);
  if (!drive) return std::nullopt;

  std::string channel{drive->letter, ':', '\\'};
  std::string_view rest = nativePath.substr(drive->root == "/" ? 1 : drive->root.size());
  bool first = true;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view component = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    if (component.empty()) continue;  // "a//b" is "a/b" to the kernel
    if (!IsPlainComponent(component) || !IsRepresentableName(component)) return std::nullopt;
    if (!first) channel.push_back('\\');
    channel.append(component);
    first = false;
  }
  return channel;
}

}  // namespace volmera_host::platform
