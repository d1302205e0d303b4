// Drive information for kGetDrives: one map per drive with its letter, type, readiness,
// volume name, file system and sizes.
#pragma once

#include <chrono>

#include "engine/encodable_value.h"
#include "native/platform/bounded_calls.h"
#include "native/platform/drive_table.h"
#include "native/platform/volume_space.h"

namespace volmera_host {

// A drive's free-space query that takes longer is a drive that is not ready: a network mount
// whose server is gone would otherwise hold kGetDrives for ever.
using platform::kDriveQueryBound;

// The drive map of `letter` ('A'-'Z'); a missing or unready drive gives the map's defaults.
engine::EncodableMap GetDriveInfo(char16_t letter);
// The drive maps of every drive that exists, by letter.
engine::EncodableList GetDrives();

// The same, from a given table and free-space query (the process-wide ones above).
engine::EncodableMap GetDriveInfo(char16_t letter, platform::DriveTable& drives,
                                  const platform::VolumeSpaceQuery& query, std::chrono::milliseconds bound);
engine::EncodableList GetDrives(platform::DriveTable& drives, const platform::VolumeSpaceQuery& query,
                                std::chrono::milliseconds bound);

}  // namespace volmera_host
