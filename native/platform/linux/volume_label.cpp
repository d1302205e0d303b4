/*
 * Names a drive. When the drive has a mount id, it uses the volume label found by matching the
 * drive's source device against the links in /dev/disk/by-label. Otherwise, or when no label
 * matches, it uses the last part of the drive's root path.
 */
#include "native/platform/volume_label.h"

#include <dirent.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace volmera_host::platform {
namespace {

constexpr const char* kLabelFolder = "/dev/disk/by-label";

// udev writes unsafe characters of a label as \xHH ("My\x20Disk").
std::string DecodeHexEscapes(std::string_view name) {
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
      const std::string hex(name.substr(i + 2, 2));
      char* end = nullptr;
      const long value = std::strtol(hex.c_str(), &end, 16);
      // Both hex digits must be consumed, so a broken escape such as \xZ1 is kept as written.
      if (end == hex.c_str() + 2) {
        out.push_back(static_cast<char>(value));
        i += 3;
        continue;
      }
    }
    out.push_back(name[i]);
  }
  return out;
}

std::string LastComponent(const std::string& root) {
  const size_t slash = root.find_last_of('/');
  return slash == std::string::npos ? root : root.substr(slash + 1);
}

std::string LabelOfDevice(const std::string& source) {
  // Only a source under /dev/ can be a device with a label.
  if (source.rfind("/dev/", 0) != 0) return {};
  char device[PATH_MAX];
  // Both sides are compared as real paths, so any alias of the same device node matches.
  if (realpath(source.c_str(), device) == nullptr) return {};
  struct CloseFolder {
    void operator()(DIR* folder) const { closedir(folder); }
  };
  std::unique_ptr<DIR, CloseFolder> folder(opendir(kLabelFolder));
  if (!folder) return {};
  while (const dirent* entry = readdir(folder.get())) {
    // Skips ".", ".." and any hidden entry.
    if (entry->d_name[0] == '.') continue;
    const std::string link = std::string(kLabelFolder) + "/" + entry->d_name;
    char target[PATH_MAX];
    if (realpath(link.c_str(), target) != nullptr && std::string_view(target) == device) {
      return DecodeHexEscapes(entry->d_name);
    }
  }
  return {};
}

}  // namespace

std::string VolumeLabel(const Drive& drive) {
  // A substituted folder is named after itself, not after the volume that holds it.
  if (drive.mountId != 0) {
    if (std::string label = LabelOfDevice(drive.source); !label.empty()) return label;
  }
  // A root of "/" gives an empty name.
  return LastComponent(drive.root);
}

}  // namespace volmera_host::platform
