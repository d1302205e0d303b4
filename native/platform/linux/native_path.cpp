/*
 * Compares and splices absolute paths as text alone, with "/" handled apart because it is the only
 * folder that ends in a slash.
 */
#include "native/platform/linux/native_path.h"

namespace volmera_host::platform {

bool IsWithin(std::string_view path, std::string_view folder) {
  if (folder == "/") return !path.empty() && path.front() == '/';
  if (!path.starts_with(folder)) return false;
  // Whole components only: "/usr/bin" lies within "/usr" because a "/" follows the prefix, while
  // "/usr2" does not.
  return path.size() == folder.size() || path[folder.size()] == '/';
}

std::string_view PartBelow(std::string_view path, std::string_view folder) {
  if (folder == "/") return path == "/" ? std::string_view() : path;
  return path.substr(folder.size());
}

std::string JoinBelow(std::string_view folder, std::string_view rest) {
  if (rest.empty()) return std::string(folder);
  if (folder == "/") return std::string(rest);
  std::string joined(folder);
  joined.append(rest);
  return joined;
}

}  // namespace volmera_host::platform
