/*
 * Resolves the per-user home, config and state folders from environment variables, falling back to
 * the password database or defaults under home, and creates folder chains whose new folders are
 * private to the user. Each getter returns at its first usable source; only homeFolder can throw
 * when nothing is usable.
 */
#include "app/services/app_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace volmera {

namespace {

// An unset, empty or relative value gives an empty path, which each caller treats as "not set" and
// falls back from.
std::filesystem::path absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return {};
  std::filesystem::path path(value);
  return path.is_absolute() ? path : std::filesystem::path();
}

}  // namespace

std::filesystem::path homeFolder() {
  if (auto home = absoluteFromEnvironment("HOME"); !home.empty()) return home;
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the limit is indeterminate, so a fixed 16384-byte buffer is used
  // instead.
  std::vector<char> buffer(size > 0 ? static_cast<size_t>(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      found->pw_dir != nullptr) {
    std::filesystem::path home(found->pw_dir);
    if (home.is_absolute()) return home;
  }
  throw std::runtime_error("The home folder of the current user is unknown");
}

std::filesystem::path configHomeFolder() {
  if (auto folder = absoluteFromEnvironment("XDG_CONFIG_HOME"); !folder.empty()) return folder;
  return homeFolder() / ".config";
}

std::filesystem::path localAppDataFolder() {
  if (auto folder = absoluteFromEnvironment("LOCALAPPDATA"); !folder.empty()) return folder;
  if (auto folder = absoluteFromEnvironment("XDG_STATE_HOME"); !folder.empty()) return folder;
  return homeFolder() / ".local" / "state";
}

void createPrivateFolders(const std::filesystem::path& folder) {
  std::filesystem::path current;
  for (const auto& component : folder) {
    current /= component;
    // Each prefix of the path is created in turn, so folders that already exist keep their own
    // mode and only new ones get 0700.
    if (::mkdir(current.c_str(), 0700) == 0) continue;
    const int error = errno;
    struct stat info {};
    if (error == EEXIST && ::stat(current.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) continue;
    // EEXIST for something that is not a folder is reported as ENOTDIR, naming the real problem.
    throw std::filesystem::filesystem_error("Cannot create folder", current,
                                            std::error_code(error == EEXIST ? ENOTDIR : error,
                                                            std::generic_category()));
  }
}

}  // namespace volmera
