// Opening the root folder of a drive for a walk.
#pragma once

#include "native/platform/drive_table.h"
#include "native/platform/linux/file_descriptor.h"

namespace volmera_host::platform {

// The root folder of a drive checked by DriveTable::ForLetter; invalid when it cannot be
// opened or is no longer that drive's root. May block as long as the drive does.
FileDescriptor OpenDriveRoot(const Drive& drive);

}  // namespace volmera_host::platform
