// Splitting a line of fields or a path into its parts.
#pragma once

#include <string_view>
#include <vector>

namespace volmera_host::platform {

// The non-empty parts of `text` between `separator`s: runs of separators, and those at either
// end, give no empty parts ("/a//b/" gives "a" and "b").
inline std::vector<std::string_view> SplitNonEmpty(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace volmera_host::platform
