#include "native/services/junk/junk_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "native/platform/bounded_calls.h"
#include "native/platform/drive_table.h"
#include "native/services/drives/drive_info.h"

namespace volmera_host {
namespace {

constexpr char kSystemDriveLetter = 'C';

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool IsFolderOwnedByUser(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

std::string Canonical(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : std::string();
}

std::string HomeFolder() {
  const std::string fromEnvironment = Environment("HOME");
  if (IsAbsolute(fromEnvironment) && IsFolderOwnedByUser(fromEnvironment)) return fromEnvironment;
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      IsAbsolute(found->pw_dir) && IsFolderOwnedByUser(found->pw_dir)) {
    return found->pw_dir;
  }
  return std::string();
}

// An XDG folder: the variable when absolute, else its default below home. One that exists
// and belongs to someone else is not the user's.
std::string UserFolder(const char* variable, const std::string& home, std::string_view defaultBelowHome) {
  std::string folder = Environment(variable);
  if (!IsAbsolute(folder)) folder = home.empty() ? std::string() : home + "/" + std::string(defaultBelowHome);
  if (folder.empty()) return folder;
  struct stat status {};
  if (::stat(folder.c_str(), &status) == 0 && status.st_uid != geteuid()) return std::string();
  return folder;
}

std::string SystemFolder(std::string_view path) {
  const std::string root = Environment("VOLMERA_SYSTEM_ROOT");
  return IsAbsolute(root) ? root + std::string(path) : std::string(path);
}

// Whether `folder` is `home` or lies above it: cleaning it would reach the user's own files.
bool HoldsHome(const std::string& folder, const std::string& home) {
  if (folder == "/") return true;
  if (home.empty()) return false;
  return home == folder || home.starts_with(folder + "/");
}

std::string UserTempFolder(const std::string& home) {
  const std::string fromEnvironment = Environment("TMPDIR");
  if (IsAbsolute(fromEnvironment) && IsFolderOwnedByUser(fromEnvironment)) {
    const std::string folder = Canonical(fromEnvironment);
    if (!folder.empty() && !HoldsHome(folder, Canonical(home))) return fromEnvironment;
  }
  return SystemFolder("/tmp");
}

std::optional<std::string> DriveRoot(char letter) {
  std::vector<platform::BoundedCall<std::optional<platform::Drive>>> calls;
  calls.push_back({.key = std::string("drive root ") + letter,
                   .call = [letter] { return platform::DriveTable::Instance().ForLetter(letter); }});
  // A drive that does not answer in time is a drive that is not there for this call.
  std::optional<std::optional<platform::Drive>> drive =
      std::move(platform::RunBounded(std::move(calls), kDriveQueryBound).front());
  if (!drive || !*drive) return std::nullopt;
  return (*drive)->root;
}

}  // namespace

const std::string& JunkFolders::Of(JunkBase base) const {
  static const std::string kNone;
  switch (base) {
    case JunkBase::kUserTemp: return userTemp;
    case JunkBase::kSystemTemp: return systemTemp;
    case JunkBase::kCache: return cache;
    case JunkBase::kConfig: return config;
    case JunkBase::kCrashReports: return crashReports;
    case JunkBase::kPackageCache: return packageCache;
    case JunkBase::kDriveRoot: break;
  }
  return kNone;
}

JunkFolders ResolveJunkFolders() {
  const std::string home = HomeFolder();
  JunkFolders folders;
  folders.userTemp = UserTempFolder(home);
  folders.systemTemp = SystemFolder("/var/tmp");
  folders.cache = UserFolder("XDG_CACHE_HOME", home, ".cache");
  folders.config = UserFolder("XDG_CONFIG_HOME", home, ".config");
  folders.crashReports = SystemFolder("/var/crash");
  folders.packageCache = SystemFolder("/var/cache/apt/archives");
  return folders;
}

JunkDrive ResolveJunkDrive(const std::string& driveLetterText) {
  char letter = kSystemDriveLetter;
  if (!driveLetterText.empty()) {
    letter = driveLetterText.front();
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - ('a' - 'A'));
  }
  JunkDrive drive;
  drive.systemDrive = letter == kSystemDriveLetter;
  drive.recycleRoot = drive.systemDrive ? WideString() : WideString{static_cast<char16_t>(letter), u':', u'\\'};
  if (letter >= 'A' && letter <= 'Z') drive.root = DriveRoot(letter);
  return drive;
}

}  // namespace volmera_host
