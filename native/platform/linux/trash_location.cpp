/*
 * Locates items and trash folders and decides which places must never lose their contents.
 * ProtectedPlaces::Read gathers the mount points, drive roots, home, home trash and swap files
 * once, each brought to ComparableForm. IsProtectedLocation and MayHoldTrash then bring a path to
 * the same form and compare it against them, so both sides of every comparison are trimmed alike.
 */
#include "native/platform/linux/trash_location.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "engine/kernel_tables.h"
#include "engine/system_folders.h"
#include "native/platform/drive_table.h"

namespace volmera_host::platform::trash {
namespace {


// Places inside those folders where other volumes, and with them the user's files, are
// mounted: removable disks and the RAM disk.
constexpr std::array<std::string_view, 2> kVolumeTreesInSystemFolders = {"/dev/shm", "/run/media"};

bool IsAbsolute(const char* path) { return path != nullptr && path[0] == '/'; }

std::string TrimTrailingDotsAndSpaces(std::string_view component) {
  // "etc. " ends at its last character that is neither a dot nor a space, and becomes "etc".
  const size_t end = component.find_last_not_of(". ");
  // A name of dots and spaces only stays whole: it names no other folder.
  if (end == std::string_view::npos) return std::string(component);
  return std::string(component.substr(0, end + 1));
}

// `path` with every component trimmed; absolute, single separators.
std::string ComparableForm(std::string_view path) {
  std::string result;
  size_t start = 0;
  while (start < path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    // Empty components are skipped, so "//etc.//x" becomes "/etc/x"; "." and ".." are kept and not
    // resolved.
    if (end > start) result.append("/").append(TrimTrailingDotsAndSpaces(path.substr(start, end - start)));
    start = end + 1;
  }
  return result.empty() ? "/" : result;
}

}  // namespace

bool IsTrashFolderName(std::string_view component) {
  if (component == ".Trash") return true;
  constexpr std::string_view kPrefix = ".Trash-";
  // ".Trash-" with nothing after it is not one, nor is ".Trash-1a": only digits may follow.
  if (!component.starts_with(kPrefix) || component.size() == kPrefix.size()) return false;
  return std::all_of(component.begin() + kPrefix.size(), component.end(),
                     [](char c) { return c >= '0' && c <= '9'; });
}

namespace {

bool HasTrashFolderComponent(std::string_view path) {
  std::istringstream parts{std::string(path)};
  std::string component;
  // The empty component before a leading '/' matches nothing; a match anywhere in the path counts.
  while (std::getline(parts, component, '/')) {
    if (IsTrashFolderName(component)) return true;
  }
  return false;
}

std::string CanonicalOrAsIs(const std::string& path) { return RealPath(path).value_or(path); }

std::vector<std::string> ActiveSwapFiles() {
  // When /proc/swaps cannot be read, the parser gets empty text.
  std::ifstream file("/proc/swaps");
  std::stringstream text;
  text << file.rdbuf();
  return engine::ParseSwapFiles(text.str());
}

// Whether `item` lies inside a volume mounted in one of kVolumeTreesInSystemFolders.
bool IsOnVolumeInSystemFolder(const std::string& item, const std::vector<std::string>& roots) {
  for (std::string_view tree : kVolumeTreesInSystemFolders) {
    if (!IsWithin(item, tree)) continue;
    for (const std::string& root : roots) {
      // The item must lie below a root that itself lies in the tree, and the root itself stays
      // protected. With the root "/run/media/u/stick", the item "/run/media/u/stick/a" is on a
      // volume.
      if (IsWithin(root, tree) && IsWithin(item, root) && item != root) return true;
    }
  }
  return false;
}

bool IsInSystemFolder(const std::string& item, const std::vector<std::string>& roots) {
  for (std::string_view folder : engine::kLinuxSystemFolders) {
    if (IsWithin(item, folder)) return !IsOnVolumeInSystemFolder(item, roots);
  }
  return false;
}

}  // namespace

std::optional<std::pair<std::string, std::string>> SplitItemPath(std::string_view nativePath) {
  std::string path(nativePath);
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash + 1 >= path.size()) return std::nullopt;
  return std::pair{slash == 0 ? std::string("/") : path.substr(0, slash), path.substr(slash + 1)};
}

std::optional<FolderLocation> ResolveFolder(const std::string& folder) {
  FolderLocation location;
  // O_PATH needs no read permission on the folder; links are followed all the way, the last one
  // included.
  location.fd.Reset(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!location.fd.valid()) return std::nullopt;
  // The kernel's path of the folder actually opened, so a link changed later does not alter it.
  std::optional<std::string> real = PathOfDescriptor(location.fd.get());
  if (!real) return std::nullopt;
  location.path = std::move(*real);
  return location;
}

std::optional<std::string> HomeFolder() {
  const char* home = std::getenv("HOME");
  if (IsAbsolute(home)) return std::string(home);
  struct passwd entry {};
  struct passwd* found = nullptr;
  std::array<char, 4096> buffer{};
  if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr ||
      !IsAbsolute(found->pw_dir)) {
    return std::nullopt;
  }
  return std::string(found->pw_dir);
}

std::optional<std::string> HomeTrashFolder() {
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (IsAbsolute(dataHome)) return std::string(dataHome) + "/Trash";
  std::optional<std::string> home = HomeFolder();
  if (!home) return std::nullopt;
  return *home + "/.local/share/Trash";
}

ProtectedPlaces ProtectedPlaces::Read(const MountSnapshot& snapshot) {
  ProtectedPlaces places;
  // Mount points and drive roots: each is a drive's root, the counterpart of "C:\".
  for (const MountInfoEntry& mount : snapshot.mounts) places.volumeRoots.push_back(ComparableForm(mount.mountPoint));
  // Drive roots and the home paths are canonicalized; mount points and swap files are used as
  // listed.
  for (const Drive& drive : snapshot.drives) places.volumeRoots.push_back(ComparableForm(CanonicalOrAsIs(drive.root)));
  if (std::optional<std::string> home = HomeFolder()) places.home = ComparableForm(CanonicalOrAsIs(*home));
  if (std::optional<std::string> trash = HomeTrashFolder()) places.homeTrash = ComparableForm(CanonicalOrAsIs(*trash));
  for (const std::string& swap : ActiveSwapFiles()) places.swapFiles.push_back(ComparableForm(swap));
  return places;
}

bool IsProtectedLocation(std::string_view path, const ProtectedPlaces& places) {
  const std::string item = ComparableForm(path);
  // "/" and anything directly in it are protected, for example "/home", or "/tmp." trimmed to
  // "/tmp".
  if (item == "/" || item.find('/', 1) == std::string::npos) return true;
  const std::vector<std::string>& roots = places.volumeRoots;
  // Only a root itself matches here; items below a root pass unless they are in a system folder.
  if (std::find(roots.begin(), roots.end(), item) != roots.end() || IsInSystemFolder(item, roots)) return true;
  if (HasTrashFolderComponent(item)) return true;
  if (!places.homeTrash.empty() && IsWithin(item, places.homeTrash)) return true;
  // Only the home folder itself; what lies below it is not protected by this rule.
  if (item == places.home) return true;
  return std::find(places.swapFiles.begin(), places.swapFiles.end(), item) != places.swapFiles.end();
}

bool IsProtectedLocation(std::string_view path) {
  // Reads a fresh snapshot, home and swap list on every call; a batch reads ProtectedPlaces once
  // and uses the form above.
  return IsProtectedLocation(path, ProtectedPlaces::Read(DriveTable::Instance().Snapshot()));
}

bool MayHoldTrash(std::string_view topdir, const ProtectedPlaces& places) {
  const std::string folder = ComparableForm(topdir);
  // Judged by the place the trash folder itself would take, so that the top of a volume
  // mounted inside a system folder (a stick below /run/media) may hold one.
  const std::string trashFolder = JoinBelow(folder, "/.Trash");
  // A topdir that lies inside a trash may not hold another one.
  if (IsInSystemFolder(trashFolder, places.volumeRoots) || HasTrashFolderComponent(folder)) return false;
  // With the home trash unknown, this rule refuses nothing.
  return places.homeTrash.empty() || !IsWithin(trashFolder, places.homeTrash);
}

}  // namespace volmera_host::platform::trash
