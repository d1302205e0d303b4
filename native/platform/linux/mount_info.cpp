#include <sys/sysmacros.h>

#include <charconv>

#include "engine/kernel_tables.h"
#include "native/platform/drive_table.h"
#include "native/platform/split_text.h"

namespace volmera_host::platform {
namespace {

using engine::DecodeOctalEscapes;

// "8:1" as a device number; false when it is not two numbers.
bool ParseDevice(std::string_view field, dev_t& device) {
  unsigned major = 0, minor = 0;
  const char* end = field.data() + field.size();
  auto [colon, first] = std::from_chars(field.data(), end, major);
  if (first != std::errc() || colon == end || *colon != ':') return false;
  auto [last, second] = std::from_chars(colon + 1, end, minor);
  if (second != std::errc() || last != end) return false;
  device = makedev(major, minor);
  return true;
}

}  // namespace

std::vector<MountInfoEntry> ParseMountInfo(std::string_view text) {
  std::vector<MountInfoEntry> entries;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);

    // id parent major:minor root mount-point options [optional fields...] - type source super
    const std::vector<std::string_view> fields = SplitNonEmpty(line, ' ');
    size_t dash = 6;
    while (dash < fields.size() && fields[dash] != "-") ++dash;
    if (dash + 2 >= fields.size()) continue;
    MountInfoEntry entry;
    const std::string_view id = fields[0];
    // Id 0 marks a substituted folder in the drive table, never a mount: the kernel counts from 1.
    if (std::from_chars(id.data(), id.data() + id.size(), entry.mountId).ec != std::errc() || entry.mountId == 0) {
      continue;
    }
    if (!ParseDevice(fields[2], entry.device)) continue;
    entry.root = DecodeOctalEscapes(fields[3]);
    entry.mountPoint = DecodeOctalEscapes(fields[4]);
    entry.fileSystem = DecodeOctalEscapes(fields[dash + 1]);
    entry.source = DecodeOctalEscapes(fields[dash + 2]);
    if (dash + 3 < fields.size()) entry.superOptions = DecodeOctalEscapes(fields[dash + 3]);
    if (entry.mountPoint.empty() || entry.mountPoint[0] != '/') continue;
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace volmera_host::platform
