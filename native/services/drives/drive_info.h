// Drive information for "getDrives": one map per drive with its letter, type, readiness,
// volume name, file system and sizes.
#pragma once

#include "engine/encodable_value.h"

namespace volmera_host {

// The drive map of `letter` ('A'-'Z'); a missing or unready drive gives the map's defaults.
engine::EncodableMap GetDriveInfo(char16_t letter);
// The drive maps of every drive that exists, by letter.
engine::EncodableList GetDrives();

}  // namespace volmera_host
