// Measuring and deleting junk for good, with one rule for both, so that what a measurement
// counts is exactly what a cleanup of the same folders frees. Linux lets a program delete
// what running programs hold open, other users' files in shared folders, and sockets; the
// rule keeps all of those:
// - only regular files count, and folders are removed only once they are empty;
// - only what the user owns, and only what no process holds open: a file is kept when a
//   write lease cannot be had on it (which the kernel refuses while anyone else, of any user,
//   has it open) or when /proc shows it among a process's open files, maps or working folder;
// - a category folder is reached from its anchor only through trusted folders (see
//   trusted_folder.h), never through a link and never into a mount; below it, never through
//   a link, never into another mount or another drive's root folder;
// - a file with several names frees its bytes only with its last name;
// - down to 20 folder levels below the category folder;
// - in a shared folder (sticky or someone else's, such as /tmp, or one the caller names so),
//   only what has been left alone for 24 hours, by the newest of its modification, change and
//   birth times (linux/file_age.h): other programs keep their working files there, even when
//   they belong to the user, and an archive unpacked there an hour ago keeps its old dates.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "native/platform/cancel_token.h"
#include "native/platform/folder_walker.h"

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
// their mapped files and their working folders. Read from /proc in one pass, without asking
// the file systems they lie on for anything fresh (a process whose working folder is on a
// share that died must not stop the pass).
FileIdentitySet GatherOpenFiles();

// How long gathering the open files may take before a call goes on without them.
inline constexpr std::chrono::milliseconds kOpenFilesBound{5000};

// What one call of measuring or cleaning is decided by, gathered once when it starts.
struct SweepContext {
  // Nothing when /proc did not answer in time: then only files the kernel vouches for (a
  // write lease) count, and no folder is removed.
  std::optional<FileIdentitySet> openFiles = FileIdentitySet();
  // Folders never entered: the roots of the drive letters mapped onto folders.
  FileIdentitySet otherDriveRoots;
  uid_t owner = 0;
  int64_t now = 0;  // seconds since 1970
  // Asked before every item: a call that is cancelled stops.
  CancelToken cancel{};
  // Reported as items are listed, examined and deleted: a call that reports is alive.
  ProgressSignal progress{};
  // Stands in for the system's directory reads (tests: a folder that stops answering).
  ReadEntries readEntries{};

  // For this process's user, now, with the open files and mapped drives read afresh.
  static SweepContext ForThisCall(CancelToken cancel = CancelToken(), ProgressSignal progress = ProgressSignal());
};

enum class SweepAction { kMeasure, kDelete };

struct SweepTotals {
  int64_t bytes = 0;   // the sizes of the files counted or deleted whose last name went
  int64_t items = 0;   // the names counted or deleted
  int64_t errors = 0;  // files that were to be deleted and could not be, or are held open
  // Files with several names met so far, and how many of their names: a measurement counts
  // the bytes with the last one, as the cleanup that deletes them all frees them then.
  std::unordered_map<FileIdentity, nlink_t, FileIdentityHash> namesMet{};
};

struct SweepFolder {
  std::string anchor;              // a trusted folder's real path (see trusted_folder.h)
  std::string_view relative = "";  // the category folder below it; "" for the anchor itself
  bool wholeTree = true;           // else only the files directly in it
  bool removeFolders = true;       // folders emptied below it go too; else every folder stays
  std::string_view ending;         // only files whose names end so; "" for every file
  // Taken for a shared folder whatever its owner and mode: only what has been left alone
  // for 24 hours counts.
  bool shared = false;
};

// Measures or empties `folder` (never removing the folder itself) on the folder walker,
// adding to `totals`. A folder that is missing, cannot be read, is not reached through
// trusted folders alone or does not open within kDriveQueryBound adds nothing.
void SweepJunkFolder(const SweepFolder& folder, SweepAction action, const SweepContext& context,
                     SweepTotals& totals);

}  // namespace volmera_host::platform
