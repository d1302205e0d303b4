// Plain operations on absolute native paths, on their text alone.
#pragma once

#include <string>
#include <string_view>

namespace volmera_host::platform {

// Whether `path` is `folder` or lies below it, comparing whole components ("/usr2" is not in
// "/usr"). Both must be absolute and free of "//", "." and "..".
bool IsWithin(std::string_view path, std::string_view folder);

// What `path` has below `folder`, which holds it (IsWithin): empty or starting with "/".
std::string_view PartBelow(std::string_view path, std::string_view folder);

// `folder` followed by `rest`, which is empty or starts with "/": ("/", "/a") gives "/a".
std::string JoinBelow(std::string_view folder, std::string_view rest);

}  // namespace volmera_host::platform
