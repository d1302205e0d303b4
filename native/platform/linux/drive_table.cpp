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

// What a mount's root is, beside the mount id, which the kernel hands on once a mount is
// gone (and with it, for a stick in the same slot, the device number too): the id that never
// repeats where the kernel has one, else the root folder's inode and birth time, which tell
// one formatted file system from another where the file system records a birth.
struct MountIdentity {
  uint64_t uniqueId = 0;  // 0 on kernels without it
  ino_t inode = 0;
  int64_t bornSeconds = 0;  // both 0 where no birth time is recorded
  uint32_t bornNanoseconds = 0;
  friend bool operator==(const MountIdentity&, const MountIdentity&) = default;
};

// A look at a mount's root: its st_dev and identity, when the root is still the mount `mountId`.
struct MountLook {
  dev_t device = 0;
  MountIdentity identity{};
};

// May hang on a network mount whose server is gone.
std::optional<MountLook> LookAtMount(const std::string& root, uint64_t mountId) {
  constexpr int kFlags = AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT;
  // The mount id tells a mount from the folder beneath it once it is gone, and from another
  // mount in its place; st_dev alone cannot (btrfs subvolumes share a device in mountinfo).
  struct statx info {};
  if (statx(AT_FDCWD, root.c_str(), kFlags, STATX_MNT_ID | STATX_INO | STATX_BTIME, &info) != 0 ||
      !(info.stx_mask & STATX_MNT_ID) || info.stx_mnt_id != mountId) {
    return std::nullopt;
  }
  MountLook look{.device = makedev(info.stx_dev_major, info.stx_dev_minor)};
  look.identity.inode = info.stx_ino;
  if (info.stx_mask & STATX_BTIME) {
    look.identity.bornSeconds = info.stx_btime.tv_sec;
    look.identity.bornNanoseconds = info.stx_btime.tv_nsec;
  }
  struct statx unique {};
  if (statx(AT_FDCWD, root.c_str(), kFlags, STATX_MNT_ID_UNIQUE, &unique) == 0 && (unique.stx_mask & STATX_MNT_ID_UNIQUE)) {
    look.identity.uniqueId = unique.stx_mnt_id;
  }
  return look;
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
  // is gone, so the mount's identity is taken too, when the letter is first listed or used: a
  // claim whose mount turns out to be another one is retired, and its letter with it.
  struct Claim {
    std::string mountPoint;
    std::string source;
    std::string fileSystem;
    uint64_t mountId = 0;
    std::optional<MountIdentity> identity{};  // until the mount was first looked at
    bool identityAsked = false;              // by a listing, answered or not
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
          claims[index] = Claim{.mountPoint = mount->mountPoint, .source = mount->source,
                                .fileSystem = mount->fileSystem, .mountId = mount->mountId};
          break;
        }
      }
    }
  }

  int ClaimedLetter(const MountInfoEntry& mount) const {
    for (int index = 0; index < 26; ++index) {
      if (claims[index] && !claims[index]->retired && claims[index]->mountId == mount.mountId &&
          claims[index]->mountPoint == mount.mountPoint && claims[index]->source == mount.source &&
          claims[index]->fileSystem == mount.fileSystem) {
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
    const std::optional<MountLook> look = LookAtMount(drive.root, drive.mountId);
    if (!look) return false;
    drive.device = look->device;
    return KeepsClaim(drive, look->identity);
  }

  // Whether the letter's claim is on the mount whose root is `identity`; the first look
  // records it. Takes the mutex.
  bool KeepsClaim(const Drive& drive, const MountIdentity& identity) {
    std::lock_guard lock(mutex);
    std::optional<Claim>& claim = claims[drive.letter - 'A'];
    if (!claim || claim->retired || claim->mountId != drive.mountId) return drive.letter == 'C';
    if (!claim->identity) claim->identity = identity;
    if (*claim->identity == identity) return true;
    claim->retired = true;
    return false;
  }

  // Looks at the roots of the listed mounts whose identity is not known yet, each on a thread
  // of its own within the bound (a mount may hang), so that the letter names the file system
  // the listing showed even when another takes its place before the letter's first use. One
  // that does not answer is not asked again by a listing: its first use looks instead. Called
  // without the mutex.
  void RecordListedMounts(const std::vector<Drive>& drives) {
    std::vector<BoundedCall<std::optional<MountLook>>> calls;
    std::vector<const Drive*> asked;
    {
      std::lock_guard lock(mutex);
      for (const Drive& drive : drives) {
        std::optional<Claim>& claim = claims[drive.letter - 'A'];
        if (drive.mountId == 0 || !claim || claim->retired || claim->mountId != drive.mountId || claim->identity ||
            claim->identityAsked) {
          continue;
        }
        claim->identityAsked = true;
        asked.push_back(&drive);
        calls.push_back({.key = "mount root " + drive.root,
                         .call = [root = drive.root, id = drive.mountId] { return LookAtMount(root, id); }});
      }
    }
    if (calls.empty()) return;
    const std::vector<std::optional<std::optional<MountLook>>> answers = RunBounded(std::move(calls), folderChecks.bound);
    for (size_t k = 0; k < asked.size(); ++k) {
      if (answers[k] && *answers[k]) KeepsClaim(*asked[k], (*answers[k])->identity);
    }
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
  // current from the fresh read; a mount's root is touched only to learn its identity, once,
  // within the bound: one may hang.
  state_->CheckSubstitutions(snapshot.drives);
  state_->RecordListedMounts(snapshot.drives);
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
