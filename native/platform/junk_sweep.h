// Measuring and deleting junk for good, with one rule for both, so that what a measurement
// counts is exactly what a cleanup of the same folders frees. Linux lets a program delete
// what running programs hold open, other users' files in shared folders, and sockets; the
// rule keeps all of those:
// - only regular files count, and folders are removed only once they are empty;
// - only what the user owns, and only what no process holds open (its open files, its maps
//   and its working folder, gathered once per call);
// - never through a link, never into another mount or another drive's root folder;
// - down to 20 folder levels below the category folder;
// - in a shared folder (world-writable, sticky or someone else's, such as /tmp), only what
//   has been left unmodified for 24 hours: other programs keep their working files there,
//   even when they belong to the user.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <ctime>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace volmera_host::platform {

inline constexpr int kJunkMaxDepth = 20;
inline constexpr int64_t kSharedFolderMinAgeSeconds = 24 * 60 * 60;

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  friend bool operator==(const FileIdentity&, const FileIdentity&) = default;
};

struct FileIdentityHash {
  size_t operator()(const FileIdentity& id) const noexcept {
    return std::hash<uint64_t>()(static_cast<uint64_t>(id.inode) * 1000003u ^ static_cast<uint64_t>(id.device));
  }
};

using FileIdentitySet = std::unordered_set<FileIdentity, FileIdentityHash>;

// The files and folders that the processes this user can see hold open: their descriptors,
// their mapped files and their working folders. Read from /proc in one pass.
FileIdentitySet GatherOpenFiles();

// What one call of measuring or cleaning is decided by, gathered once when it starts.
struct SweepContext {
  FileIdentitySet openFiles;
  // Folders never entered: the roots of the drive letters mapped onto folders.
  FileIdentitySet otherDriveRoots;
  uid_t owner = 0;
  int64_t now = 0;  // seconds since 1970

  // For this process's user, now, with the open files and mapped drives read afresh.
  static SweepContext ForThisCall();
};

enum class SweepAction { kMeasure, kDelete };

struct SweepTotals {
  int64_t bytes = 0;   // the sizes of the files counted or deleted
  int64_t items = 0;   // the files counted or deleted
  int64_t errors = 0;  // files that were to be deleted and could not be, or are held open
};

struct SweepFolder {
  std::string path;
  bool wholeTree = true;    // else only the files directly in it
  std::string_view ending;  // only files whose names end so; "" for every file
};

// Measures or empties `folder` (never removing the folder itself) on the folder walker,
// adding to `totals`. A folder that is missing or cannot be read adds nothing. The folder
// itself may be reached through a link; nothing below it is.
void SweepJunkFolder(const SweepFolder& folder, SweepAction action, const SweepContext& context,
                     SweepTotals& totals);

}  // namespace volmera_host::platform
