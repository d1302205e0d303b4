// Whether a folder is where another mount begins: walks never cross one.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

namespace volmera_host::platform {

// Whether the item `status` describes, seen from a folder on `parentDevice`, begins another
// mount: it lies on another device, or it is the root of a mount of the same device (a bind
// mount), where the kernel tells.
bool IsMountRoot(const struct statx& status, dev_t parentDevice);
// The same for the item open as `fd`, compared with its "..". An item that has no ".." (a
// file) is told by the kernel's attribute alone.
bool IsMountRoot(int fd);

}  // namespace volmera_host::platform
