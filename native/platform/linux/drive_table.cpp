#include "native/platform/drive_table.h"

#include "native/platform/bounded_calls.h"
#include "native/platform/linux/native_path.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#ifndef STATX_MNT_ID_UNIQUE
#define STATX_MNT_ID_UNIQUE 0x00004000U
#endif

namespace volmera_host::platform {
namespace {

constexpr std::string_view kDiskTypes[] = {
    "ext2", "ext3", "ext4", "xfs", "btrfs", "f2fs", "jfs", "zfs", "bcachefs", "nilfs2",
    "reiserfs", "vfat", "msdos", "exfat", "ntfs", "ntfs3", "fuseblk", "hfs", "hfsplus"};
constexpr std::string_view kRemoteTypes[] = {"nfs", "nfs4", "cifs", "smb3", "smbfs", "ceph",
                                             "glusterfs", "fuse.sshfs", "9p", "virtiofs", "afs"};
constexpr std::string_view kOpticalTypes[] = {"iso9660", "udf"};
constexpr std::string_view kRamTypes[] = {"tmpfs", "ramfs"};
// Kernel, runtime, container and package-image trees, and the EFI partition, which Windows
// does not give a letter either.
constexpr std::string_view kHiddenTrees[] = {"/proc", "/sys", "/dev", "/run", "/snap", "/var/snap",
                                             "/var/lib/docker", "/var/lib/containers",
                                             "/boot/efi", "/efi"};

template <size_t N>
bool IsOneOf(std::string_view value, const std::string_view (&set)[N]) {
  return std::find(std::begin(set), std::end(set), value) != std::end(set);
}

bool HasOption(std::string_view options, std::string_view wanted) {
  while (!options.empty()) {
    const size_t comma = options.find(',');
    if (options.substr(0, comma) == wanted) return true;
    if (comma == std::string_view::npos) break;
    options.remove_prefix(comma + 1);
  }
  return false;
}

DriveKind Classify(const MountInfoEntry& mount) {
  const std::string& type = mount.fileSystem;
  if (IsOneOf(type, kRemoteTypes)) return DriveKind::kRemote;
  if (IsOneOf(type, kOpticalTypes)) return DriveKind::kCdRom;
  if (IsOneOf(type, kRamTypes)) return DriveKind::kRamDisk;
  // "/" is the system drive whatever carries it (an overlay in a container, for one).
  if (mount.mountPoint == "/") return DriveKind::kFixed;
  if (IsOneOf(type, kDiskTypes)) {
    const bool removable = IsWithin(mount.mountPoint, "/media") || IsWithin(mount.mountPoint, "/run/media");
    return removable ? DriveKind::kRemovable : DriveKind::kFixed;
  }
  return DriveKind::kUnknown;
}

// Whether a mount other than "/" is a drive of its own.
bool IsDriveMount(const MountInfoEntry& mount) {
  if (mount.mountPoint == "/") return false;
  if (!IsWithin(mount.mountPoint, "/run/media")) {
    for (std::string_view hidden : kHiddenTrees) {
      if (IsWithin(mount.mountPoint, hidden)) return false;
    }
  }
  // A mount of a sub-folder is a bind mount: the files already belong to another drive.
  if (ShowsSubfolder(mount)) return false;
  return IsOneOf(mount.fileSystem, kDiskTypes) || IsOneOf(mount.fileSystem, kRemoteTypes) ||
         IsOneOf(mount.fileSystem, kOpticalTypes) || IsOneOf(mount.fileSystem, kRamTypes);
}

// A later mount on the same mount point hides the earlier one.
std::vector<MountInfoEntry> VisibleMounts(std::vector<MountInfoEntry> mounts) {
  std::vector<MountInfoEntry> visible;
  for (size_t i = 0; i < mounts.size(); ++i) {
    const bool hidden = std::any_of(mounts.begin() + i + 1, mounts.end(), [&](const MountInfoEntry& later) {
      return later.mountPoint == mounts[i].mountPoint;
    });
    if (!hidden) visible.push_back(std::move(mounts[i]));
  }
  return visible;
}

// A letter mapped onto a folder. The folder is first looked at when a drive list or a letter
// is asked for, never when the table is made (at start, on the main thread): on a share that
// died, that look never returns.
struct Substitution {
  std::string given;  // as the mapping names it
  enum class State { kNotLookedAt, kFolder, kMissing } state = State::kNotLookedAt;
  FolderIdentity folder{};  // canonical, so that the walk can open it without following a link
};

std::optional<Substitution> ParseSubstitution(std::string_view folder) {
  if (folder.empty() || folder[0] != '/') return std::nullopt;
  return Substitution{.given = std::string(folder)};
}

int LetterIndex(char letter) {
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  return -1;
}

}  // namespace

std::optional<FolderIdentity> LookUpFolder(const std::string& folder) {
  char resolved[PATH_MAX];
  struct stat info {};
  if (realpath(folder.c_str(), resolved) == nullptr || stat(resolved, &info) != 0 || !S_ISDIR(info.st_mode)) {
    return std::nullopt;
  }
  return FolderIdentity{resolved, info.st_dev, info.st_ino};
}

std::string ReadProcMountInfo() {
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

bool ShowsSubfolder(const MountInfoEntry& mount) {
  return mount.root != "/" &&
         !(mount.fileSystem == "btrfs" && HasOption(mount.superOptions, "subvol=" + mount.root));
}

struct DriveTable::State {
  // A mount's claim on a letter: kept for the whole run, even while the mount is away. The
  // mount id tells a mount from another one of the same source at the same place (a second
  // stick with the same label), which gets a letter of its own. That id is reused once a mount
  // is gone, so the kernel's id that never repeats is taken too where the kernel has one: a
  // claim whose mount turns out to carry another one is retired, and its letter with it.
  struct Claim {
    std::string mountPoint;
    std::string source;
    uint64_t mountId = 0;
    uint64_t uniqueId = 0;  // 0 until the mount was first checked, or on kernels without it
    bool retired = false;
  };

  std::mutex mutex;
  std::function<std::string()> readMountInfo;
  FolderChecks folderChecks;
  std::array<std::optional<Substitution>, 26> substitutions;
  std::array<std::optional<Claim>, 26> claims;
  std::vector<MountInfoEntry> allMounts;  // the latest read
  std::vector<MountInfoEntry> mounts;     // the same, hidden mounts left out

  // Reads the mount table again and gives new drive mounts the lowest letters no mount has
  // held yet, in mount-point order. Called with the mutex held.
  void Refresh() {
    allMounts = ParseMountInfo(readMountInfo());
    mounts = VisibleMounts(allMounts);
    std::vector<const MountInfoEntry*> candidates;
    for (const MountInfoEntry& mount : mounts) {
      if (IsDriveMount(mount)) candidates.push_back(&mount);
    }
    std::sort(candidates.begin(), candidates.end(),
              [](auto* a, auto* b) { return a->mountPoint < b->mountPoint; });
    for (const MountInfoEntry* mount : candidates) {
      if (ClaimedLetter(*mount) >= 0) continue;
      for (int index = 'D' - 'A'; index < 26; ++index) {
        if (!claims[index]) {
          claims[index] = Claim{mount->mountPoint, mount->source, mount->mountId};
          break;
        }
      }
    }
  }

  int ClaimedLetter(const MountInfoEntry& mount) const {
    for (int index = 0; index < 26; ++index) {
      if (claims[index] && !claims[index]->retired && claims[index]->mountId == mount.mountId &&
          claims[index]->mountPoint == mount.mountPoint && claims[index]->source == mount.source) {
        return index;
      }
    }
    return -1;
  }

  // The mount that holds `path`: the one with the longest mount point above it.
  const MountInfoEntry* MountHolding(std::string_view path) const {
    const MountInfoEntry* best = nullptr;
    for (const MountInfoEntry& mount : mounts) {
      if (IsWithin(path, mount.mountPoint) && (!best || mount.mountPoint.size() > best->mountPoint.size())) {
        best = &mount;
      }
    }
    return best;
  }

  // The drive a letter names in the latest read, before any liveness check. A substituted
  // folder not looked at yet is named as it was given, and counts as not answered.
  std::optional<Drive> Current(int index) const {
    const char letter = static_cast<char>('A' + index);
    if (const auto& substitution = substitutions[index]) {
      if (substitution->state == Substitution::State::kMissing) return std::nullopt;
      const bool lookedAt = substitution->state == Substitution::State::kFolder;
      Drive drive;
      drive.letter = letter;
      drive.root = lookedAt ? substitution->folder.path : substitution->given;
      drive.answered = lookedAt;
      if (const MountInfoEntry* holder = MountHolding(drive.root)) {
        drive.source = holder->source;
        drive.fileSystem = holder->fileSystem;
        drive.kind = Classify(*holder);
      } else {
        drive.kind = DriveKind::kUnknown;
      }
      return drive;
    }
    for (const MountInfoEntry& mount : mounts) {
      const bool named = letter == 'C' ? mount.mountPoint == "/"
                                       : IsDriveMount(mount) && ClaimedLetter(mount) == index;
      if (named) {
        return Drive{.letter = letter, .root = mount.mountPoint, .source = mount.source,
                     .fileSystem = mount.fileSystem, .kind = Classify(mount), .mountId = mount.mountId};
      }
    }
    return std::nullopt;
  }

  std::vector<Drive> CurrentDrives() const {
    std::vector<Drive> drives;
    for (int index = 0; index < 26; ++index) {
      if (auto drive = Current(index)) drives.push_back(std::move(*drive));
    }
    return drives;
  }

  // Looks at the substituted folders of `drives` (the first time to learn what they are, later
  // to see that they still are), each on a thread of its own within the bound, so that a
  // folder on a share that died costs one stuck thread and not its caller. Called without the
  // mutex. A drive whose folder is no longer the one mapped is dropped; one that did not answer
  // stays, not answered; the others get their current form with their st_dev.
  void CheckSubstitutions(std::vector<Drive>& drives) {
    std::vector<BoundedCall<std::optional<FolderIdentity>>> calls;
    std::vector<size_t> checked;
    for (size_t i = 0; i < drives.size(); ++i) {
      if (drives[i].mountId != 0) continue;
      checked.push_back(i);
      calls.push_back({.key = "substituted folder " + drives[i].root,
                       .call = [lookUp = folderChecks.lookUp, root = drives[i].root] { return lookUp(root); }});
    }
    if (calls.empty()) return;
    std::vector<std::optional<std::optional<FolderIdentity>>> answers = RunBounded(std::move(calls), folderChecks.bound);
    std::vector<bool> gone(drives.size(), false);
    {
      std::lock_guard lock(mutex);
      for (size_t k = 0; k < checked.size(); ++k) {
        Drive& drive = drives[checked[k]];
        if (!answers[k]) {
          drive.answered = false;
          continue;
        }
        gone[checked[k]] = !TakeAnswer(drive.letter - 'A', *answers[k]);
        if (gone[checked[k]]) continue;
        drive = *Current(drive.letter - 'A');
        drive.device = (*answers[k])->device;
      }
    }
    std::vector<Drive> kept;
    for (size_t i = 0; i < drives.size(); ++i) {
      if (!gone[i]) kept.push_back(std::move(drives[i]));
    }
    drives = std::move(kept);
  }

  // Records what the look at the substituted folder `index` found: the first answer says what
  // the folder is. Whether it is still the folder mapped. Called with the mutex held.
  bool TakeAnswer(int index, const std::optional<FolderIdentity>& found) {
    Substitution& substitution = *substitutions[index];
    if (substitution.state == Substitution::State::kNotLookedAt) {
      substitution.state = found ? Substitution::State::kFolder : Substitution::State::kMissing;
      if (found) substitution.folder = *found;
    }
    return substitution.state == Substitution::State::kFolder && found &&
           found->device == substitution.folder.device && found->inode == substitution.folder.inode;
  }

  // Whether the drive's root is still what the letter named when the table was read, and its
  // st_dev. Called without the mutex: a dead network mount may hang here, and must hang only
  // its own caller. A substituted folder is looked at within the bound (see above), but only
  // the first time: checking it later is a stat like any other touch of the drive.
  bool StillNames(Drive& drive) {
    if (drive.mountId == 0) {
      if (!drive.answered) {
        std::vector<Drive> one{drive};
        CheckSubstitutions(one);
        if (one.empty() || !one.front().answered) return false;
        drive = std::move(one.front());
        return true;
      }
      struct stat info {};
      if (stat(drive.root.c_str(), &info) != 0) return false;
      std::lock_guard lock(mutex);
      if (!TakeAnswer(drive.letter - 'A', FolderIdentity{drive.root, info.st_dev, info.st_ino})) return false;
      drive.device = info.st_dev;
      return true;
    }
    // The mount id tells a mount from the folder beneath it once it is gone, and from another
    // mount in its place; st_dev alone cannot (btrfs subvolumes share a device in mountinfo).
    struct statx info {};
    if (statx(AT_FDCWD, drive.root.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID, &info) != 0 ||
        !(info.stx_mask & STATX_MNT_ID) || info.stx_mnt_id != drive.mountId) {
      return false;
    }
    drive.device = makedev(info.stx_dev_major, info.stx_dev_minor);
    struct statx unique {};
    if (statx(AT_FDCWD, drive.root.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, STATX_MNT_ID_UNIQUE, &unique) != 0 ||
        !(unique.stx_mask & STATX_MNT_ID_UNIQUE)) {
      return true;  // a kernel without it: the id above is all there is
    }
    return KeepsClaim(drive, unique.stx_mnt_id);
  }

  // Whether the letter's claim is on the mount with the never-repeating id `uniqueId`; the
  // first check records it. Takes the mutex.
  bool KeepsClaim(const Drive& drive, uint64_t uniqueId) {
    std::lock_guard lock(mutex);
    std::optional<Claim>& claim = claims[drive.letter - 'A'];
    if (!claim || claim->retired || claim->mountId != drive.mountId) return drive.letter == 'C';
    if (claim->uniqueId == 0) claim->uniqueId = uniqueId;
    if (claim->uniqueId == uniqueId) return true;
    claim->retired = true;
    return false;
  }
};

DriveTable& DriveTable::Instance() {
  static DriveTable* const instance = [] {
    const char* subst = std::getenv("VOLMERA_SUBST");
    return new DriveTable(FromMountInfoSource(ReadProcMountInfo, subst ? subst : ""));
  }();
  return *instance;
}

DriveTable DriveTable::FromText(std::string_view mountInfo, std::string_view subst) {
  return FromMountInfoSource([text = std::string(mountInfo)] { return text; }, subst);
}

DriveTable DriveTable::FromMountInfoSource(std::function<std::string()> readMountInfo, std::string_view subst,
                                           FolderChecks folderChecks) {
  auto state = std::make_shared<State>();
  state->readMountInfo = std::move(readMountInfo);
  state->folderChecks = std::move(folderChecks);
  while (!subst.empty()) {
    const size_t end = subst.find(';');
    const std::string_view item = subst.substr(0, end);
    subst = end == std::string_view::npos ? std::string_view() : subst.substr(end + 1);
    const int index = item.size() >= 2 && item[1] == '=' ? LetterIndex(item[0]) : -1;
    if (index < 0) continue;
    if (auto substitution = ParseSubstitution(item.substr(2))) state->substitutions[index] = std::move(substitution);
  }
  return DriveTable(std::move(state));
}

std::vector<Drive> DriveTable::Drives() { return Snapshot().drives; }

MountSnapshot DriveTable::Snapshot() {
  MountSnapshot snapshot;
  {
    std::lock_guard lock(state_->mutex);
    state_->Refresh();
    snapshot.drives = state_->CurrentDrives();
    snapshot.mounts = state_->allMounts;
  }
  // A substituted folder that was removed or replaced no longer names the drive. Mounts are
  // current from the fresh read, and are not touched: one may hang.
  state_->CheckSubstitutions(snapshot.drives);
  for (Drive& drive : snapshot.drives) {
    if (drive.mountId != 0) drive.device = 0;
  }
  return snapshot;
}

std::optional<Drive> DriveTable::ForLetter(char letter) {
  const int index = LetterIndex(letter);
  if (index < 0) return std::nullopt;
  for (bool refreshed : {false, true}) {
    std::optional<Drive> drive;
    {
      std::lock_guard lock(state_->mutex);
      if (refreshed || state_->mounts.empty()) state_->Refresh();
      drive = state_->Current(index);
    }
    if (drive && state_->StillNames(*drive)) return drive;
    // No read of the mount table changes what a substituted folder is.
    if (drive && drive->mountId == 0) return std::nullopt;
  }
  return std::nullopt;
}

std::optional<Drive> DriveTable::ForNativePath(std::string_view nativePath) {
  std::optional<Drive> best;
  {
    std::lock_guard lock(state_->mutex);
    state_->Refresh();
    for (Drive& drive : state_->CurrentDrives()) {
      if (IsWithin(nativePath, drive.root) && (!best || drive.root.size() > best->root.size())) {
        best = std::move(drive);
      }
    }
  }
  if (best && !state_->StillNames(*best)) return std::nullopt;
  return best;
}

std::vector<std::string> DriveTable::MountPoints() {
  std::lock_guard lock(state_->mutex);
  state_->Refresh();
  std::vector<std::string> points;
  for (const MountInfoEntry& mount : state_->mounts) points.push_back(mount.mountPoint);
  return points;
}

}  // namespace volmera_host::platform
