// The name a drive shows beside its letter.
#pragma once

#include <string>

#include "native/platform/drive_table.h"

namespace volmera_host::platform {

// The file system's label when /dev/disk/by-label names the drive's device; otherwise the last
// component of the drive's root ("/media/me/USB STICK" gives "USB STICK"; "/" gives "").
// Touches only /dev, never the drive itself, so it cannot hang on a dead mount.
std::string VolumeLabel(const Drive& drive);

}  // namespace volmera_host::platform
