// Path and folder helpers of the trash code.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "native/platform/linux/native_path.h"

namespace volmera_host::platform::trash {

// The canonical path of what `fd` refers to, from the kernel.
std::optional<std::string> PathOfDescriptor(int fd);
// The canonical form of `path`, or nullopt when it does not resolve.
std::optional<std::string> RealPath(const std::string& path);
using platform::IsWithin;

// Calls `visit` for every entry of the folder `fd` but "." and "..", until it answers false.
// False when the folder cannot be listed, or when `visit` stopped it.
bool ForEachEntry(int fd, const std::function<bool(const char* name)>& visit);

}  // namespace volmera_host::platform::trash
