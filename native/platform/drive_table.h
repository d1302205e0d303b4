// The drives of this machine in the channel's terms: each real file system gets a letter. "/"
// is always C; the others get D, E, ... in mount-point order and keep their letter for the
// whole run. VOLMERA_SUBST maps letters onto folders, like `subst` ("D=/srv/data;E=/mnt/x"),
// replacing whatever the letter named before.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
  char letter = 'C';       // 'A' to 'Z'
  std::string root;        // the folder the letter names: a mount point or a substituted folder
  std::string source;      // the mounted device or share ("/dev/sda1", "server:/export")
  std::string fileSystem;  // the kernel's type name ("ext4", "nfs4", "tmpfs")
  DriveKind kind = DriveKind::kFixed;
  dev_t device = 0;        // st_dev of the root when the table was read
};

// One line of /proc/self/mountinfo, as far as the drive table needs it.
struct MountInfoEntry {
  std::string root;        // the mount's root within its file system ("/" unless a bind of a sub-folder)
  std::string mountPoint;  // with the kernel's octal escapes decoded
  std::string fileSystem;
  std::string source;
};

// Parses mountinfo text; lines that do not parse are skipped.
std::vector<MountInfoEntry> ParseMountInfo(std::string_view text);

class DriveTable {
 public:
  // The process-wide table, read on first use. Never destroyed: detached workers may use it
  // while the process exits.
  static DriveTable& Instance();

  // Builds a table from mountinfo text and a VOLMERA_SUBST value (for tests).
  static DriveTable FromText(std::string_view mountInfo, std::string_view subst);

  // Every drive, ordered by letter. Reads the mount table again, so drives that appeared
  // get the next free letters and drives that went away are left out.
  std::vector<Drive> Drives();
  // The drive of `letter` ('A'-'Z', either case), when it exists and still names the same mount.
  std::optional<Drive> ForLetter(char letter);
  // The drive whose root holds `nativePath` (the longest matching root).
  std::optional<Drive> ForNativePath(std::string_view nativePath);
  // Every mount point of the machine, including those that get no letter.
  std::vector<std::string> MountPoints();

 private:
  DriveTable() = default;
  struct State;
  State* state_ = nullptr;
};

}  // namespace volmera_host::platform
