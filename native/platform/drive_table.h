// The drives of this machine in the channel's terms: each real file system gets a letter. "/"
// is always C; the others get D, E, ... in mount-point order and keep their letter for the
// whole run. A letter is never handed to another mount during a run, so a path the app still
// holds cannot come to name a file on a different drive. VOLMERA_SUBST maps letters onto
// folders, like `subst` ("D=/srv/data;E=/mnt/x"), replacing whatever the letter named before.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "native/platform/bounded_calls.h"

namespace volmera_host::platform {

// How a drive is attached, in the codes the channel uses for a drive's type.
enum class DriveKind : int {
  kUnknown = 0,
  kNoRootDir = 1,
  kRemovable = 2,
  kFixed = 3,
  kRemote = 4,
  kCdRom = 5,
  kRamDisk = 6,
};

struct Drive {
  char letter = 'C';         // 'A' to 'Z'
  std::string root{};        // the folder the letter names: a mount point or a substituted folder
  std::string source{};      // the mounted device or share ("/dev/sda1", "server:/export")
  std::string fileSystem{};  // the kernel's type name ("ext4", "nfs4", "tmpfs")
  DriveKind kind = DriveKind::kFixed;
  // st_dev of the root, checked by ForLetter at the moment it answers; a walk compares every
  // folder's st_dev with it to notice mount points. Drives() leaves it 0: what it learns of a
  // mount's root within its bound is not a check at the moment of use.
  dev_t device = 0;
  uint64_t mountId = 0;      // the mount's id in mountinfo; 0 for a substituted folder
  // False for a substituted folder that did not answer its look in time (on a share that
  // died): listed, but not ready, and named as the mapping gave it.
  bool answered = true;
};

// A folder as a look at it finds it: its canonical path and its identity.
struct FolderIdentity {
  std::string path;
  dev_t device = 0;
  ino_t inode = 0;
};
// Looks at a folder: nothing when it is no folder (missing, a file). May block for good on a
// share whose server is gone.
using FolderLookup = std::function<std::optional<FolderIdentity>(const std::string& folder)>;
// realpath and stat.
std::optional<FolderIdentity> LookUpFolder(const std::string& folder);

// How a table looks at the folders VOLMERA_SUBST maps letters onto.
struct FolderChecks {
  FolderLookup lookUp = LookUpFolder;
  std::chrono::milliseconds bound = kDriveQueryBound;
};

// One line of /proc/self/mountinfo, as far as the drive table needs it.
struct MountInfoEntry {
  uint64_t mountId = 0;
  dev_t device = 0;        // the file system's device ("major:minor"); shared by its bind mounts
  std::string root;        // the mount's root within its file system ("/" unless a bind of a sub-folder)
  std::string mountPoint;  // with the kernel's octal escapes decoded
  std::string fileSystem;
  std::string source;
  std::string superOptions;  // the file system's own options ("rw,subvol=/home")
};

// Parses mountinfo text; lines that do not parse are skipped.
std::vector<MountInfoEntry> ParseMountInfo(std::string_view text);
// This process's mountinfo text, read now.
std::string ReadProcMountInfo();
// Whether a mount shows only a folder of its file system (a bind mount of a sub-folder), so
// that its files belong to wherever that folder is seen. A btrfs subvolume shows its own path
// there too, but is a file system of its own.
bool ShowsSubfolder(const MountInfoEntry& mount);

// The drives and every mount of the machine (hidden ones too) from one read of the table.
struct MountSnapshot {
  std::vector<Drive> drives;  // as Drives() gives them
  std::vector<MountInfoEntry> mounts;
};

class DriveTable {
 public:
  // The process-wide table, read on first use. Never destroyed: detached workers may use it
  // while the process exits.
  static DriveTable& Instance();

  // Builds a table from mountinfo text and a VOLMERA_SUBST value (for tests). Its mount table
  // never changes; the substituted folders are real folders, checked like any drive.
  static DriveTable FromText(std::string_view mountInfo, std::string_view subst);
  // The same with a mount table that is read again on each refresh (for tests of mounts that
  // come and go), and the substituted folders looked at by `folderChecks`. Making a table
  // touches no folder.
  static DriveTable FromMountInfoSource(std::function<std::string()> readMountInfo, std::string_view subst,
                                        FolderChecks folderChecks = {});

  // Every drive, ordered by letter. Reads the mount table again, so drives that appeared
  // get the next free letters and drives that went away are left out. The root of a mount
  // listed for the first time is looked at within the bound, once, so that its letter never
  // comes to name a file system mounted in its place later.
  std::vector<Drive> Drives();
  // Drives() together with the mount table it was made from, for work that checks many paths
  // against one view of the mounts.
  MountSnapshot Snapshot();
  // The drive of `letter` ('A'-'Z', either case), when it exists and still names the same mount.
  std::optional<Drive> ForLetter(char letter);
  // The drive whose root holds `nativePath` (the longest matching root).
  std::optional<Drive> ForNativePath(std::string_view nativePath);
  // Every mount point of the machine, including those that get no letter.
  std::vector<std::string> MountPoints();

 private:
  struct State;
  explicit DriveTable(std::shared_ptr<State> state) : state_(std::move(state)) {}
  // Shared by copies, so a worker may keep a copy of the table it was given.
  std::shared_ptr<State> state_;
};

}  // namespace volmera_host::platform
