// Path helpers of the trash code.
#pragma once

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

}  // namespace volmera_host::platform::trash
