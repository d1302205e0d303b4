// Path helpers of the trash code.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace volmera_host::platform::trash {

// The canonical path of what `fd` refers to, from the kernel.
std::optional<std::string> PathOfDescriptor(int fd);
// The canonical form of `path`, or nullopt when it does not resolve.
std::optional<std::string> RealPath(const std::string& path);
// Whether `path` is `folder` or lies below it, comparing whole components ("/usr2" is not in
// "/usr"). Both must be absolute and free of "//", "." and "..".
bool IsWithin(std::string_view path, std::string_view folder);

}  // namespace volmera_host::platform::trash
