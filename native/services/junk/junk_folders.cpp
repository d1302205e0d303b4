#include "native/services/junk/junk_folders.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "native/platform/bounded_calls.h"
#include "native/platform/drive_table.h"
#include "native/platform/trusted_folder.h"
#include "native/services/drives/drive_info.h"

namespace volmera_host {
namespace {

constexpr char kSystemDriveLetter = 'C';

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? std::string(value) : std::string();
}

bool IsAbsolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool IsOwnedByUser(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode) && status.st_uid == geteuid();
}

// A folder that is not there yet may still become the user's; one that is must be theirs.
bool IsMissingOrOwnedByUser(const std::string& path) {
  struct stat status {};
  return (::lstat(path.c_str(), &status) != 0 && errno == ENOENT) || IsOwnedByUser(path);
}

// The real paths of `paths` as ResolveTrustedFolder gives them ("" for a path that is not
// absolute, does not resolve through trusted folders, or does not answer in time), asked all
// at once: a home folder on a share that died is a first touch like any other.
std::vector<std::string> ResolveInBounds(const std::vector<std::string>& paths) {
  std::vector<platform::BoundedCall<std::optional<std::string>>> calls;
  for (const std::string& path : paths) {
    calls.push_back({.key = "junk base " + path,
                     .call = [path, user = geteuid()] { return platform::ResolveTrustedFolder(path, user); }});
  }
  std::vector<std::string> resolved;
  for (auto& answer : platform::RunBounded(std::move(calls), platform::kDriveQueryBound)) {
    resolved.push_back(answer && *answer ? std::move(**answer) : std::string());
  }
  return resolved;
}

// The first of `candidates` that resolves to a folder of the user's.
std::string FirstOwnFolder(const std::vector<std::string>& candidates) {
  for (const std::string& folder : ResolveInBounds(candidates)) {
    if (!folder.empty() && IsOwnedByUser(folder)) return folder;
  }
  return std::string();
}

std::string PasswordDatabaseHome() {
  std::vector<char> buffer(16384);
  struct passwd entry {};
  struct passwd* found = nullptr;
  if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr &&
      IsAbsolute(found->pw_dir)) {
    return found->pw_dir;
  }
  return std::string();
}

std::string HomeFolder() { return FirstOwnFolder({Environment("HOME"), PasswordDatabaseHome()}); }

// An XDG folder's path: the variable when absolute, else its default below home.
std::string UserFolderPath(const char* variable, const std::string& home, std::string_view defaultBelowHome) {
  std::string folder = Environment(variable);
  if (IsAbsolute(folder)) return folder;
  return home.empty() ? std::string() : home + "/" + std::string(defaultBelowHome);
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

std::optional<std::string> DriveRoot(char letter) {
  std::vector<platform::BoundedCall<std::optional<std::string>>> calls;
  calls.push_back({.key = std::string("drive root ") + letter, .call = [letter]() -> std::optional<std::string> {
                     std::optional<platform::Drive> drive = platform::DriveTable::Instance().ForLetter(letter);
                     if (!drive) return std::nullopt;
                     return platform::ResolveTrustedFolder(drive->root, geteuid()).value_or(std::string());
                   }});
  // A drive that does not answer in time is a drive that is not there for this call.
  std::optional<std::optional<std::string>> root =
      std::move(platform::RunBounded(std::move(calls), kDriveQueryBound).front());
  if (!root || !*root) return std::nullopt;
  return std::move(**root);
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
  const std::string tmpdir = Environment("TMPDIR");
  // Every folder is resolved in one bounded call; each has its name in the list asked and answered.
  enum Asked : size_t { kTmpdir, kTmp, kVarTmp, kCacheHome, kConfigHome, kCrash, kAptArchives, kAskedCount };
  std::vector<std::string> asked(kAskedCount);
  asked[kTmpdir] = IsAbsolute(tmpdir) ? tmpdir : std::string();
  asked[kTmp] = SystemFolder("/tmp");
  asked[kVarTmp] = SystemFolder("/var/tmp");
  asked[kCacheHome] = UserFolderPath("XDG_CACHE_HOME", home, ".cache");
  asked[kConfigHome] = UserFolderPath("XDG_CONFIG_HOME", home, ".config");
  asked[kCrash] = SystemFolder("/var/crash");
  asked[kAptArchives] = SystemFolder("/var/cache/apt/archives");
  std::vector<std::string> resolved = ResolveInBounds(asked);
  const auto own = [](std::string& folder) {
    return IsMissingOrOwnedByUser(folder) ? std::move(folder) : std::string();
  };
  JunkFolders folders;
  std::string& userTemp = resolved[kTmpdir];
  const bool userTempTaken = !userTemp.empty() && IsOwnedByUser(userTemp) && !HoldsHome(userTemp, home);
  folders.userTemp = std::move(userTempTaken ? userTemp : resolved[kTmp]);
  folders.systemTemp = std::move(resolved[kVarTmp]);
  folders.cache = own(resolved[kCacheHome]);
  folders.config = own(resolved[kConfigHome]);
  folders.crashReports = std::move(resolved[kCrash]);
  folders.packageCache = std::move(resolved[kAptArchives]);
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
