// The ordered walk over a folder tree: the scan, the Trash, junk cleaning and duplicates use
// it (the search, which wants the nearest files first, walks level by level: level_walk.h). It
// works relative to open folders only (never a lookup from the top), never follows a link, and
// by default never crosses into another mount.
//
//   WalkOptions options{.maxDepth = 20, .kinds = kWalkFiles, .cancel = job.cancel};
//   MyVisitor visitor;
//   WalkResult result = WalkFolder(rootFd, options, visitor);
//
// Every visitor call is made on the thread that called WalkFolder, in one fixed order: a
// folder's items in listing order, each folder's contents where it stands among its siblings
// (depth first). With threads, folders are read ahead on them and the calls stay exactly the
// same, in the same order. What is read ahead is bounded, and always what the visitor needs
// soonest: the threads read one folder at a time, the first in the walk's order that nobody
// has read yet, and wait once the items they have read and the visitor has not yet taken reach
// the read-ahead budget; the visitor never waits for more than the one folder it needs next.
// A folder's items are listed first and examined (one statx each) afterwards, a long folder's
// in parts that every thread, and the visitor while it waits, takes a share of.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "native/platform/cancel_token.h"
#include "native/platform/progress_signal.h"

namespace volmera_host::platform {

// Folders a walk keeps open on each of its threads, whatever the depth: deeper down it closes
// the ones above and finds its way back through "..", checking that it arrives where it left.
inline constexpr size_t kWalkHeldFolders = 32;
// Folders a walk with threads keeps open at most for the threads to read the folders in them;
// beyond these, each thread and the walk hold two while they read one.
inline constexpr size_t kWalkOpenAhead = 64;
// What a walk with threads reads ahead of its visitor at most, by default: items, and bytes,
// each item counted as kWalkBytesPerItem and its name.
inline constexpr size_t kWalkReadAheadItems = size_t{1} << 16;
inline constexpr size_t kWalkReadAheadBytes = size_t{8} << 20;
inline constexpr size_t kWalkBytesPerItem = 64;

enum class WalkEntryKind : uint8_t {
  kFile,        // a regular file
  kFolder,      // a folder the walk may enter
  kLink,        // a symbolic link: never followed
  kMountPoint,  // a folder (or file) where another mount begins, when mounts are not crossed
  kSpecial,     // a socket, FIFO or device: not a file to size, delete or hash
};

// The kinds a walk reports to Visit, as bits.
enum WalkKinds : unsigned {
  kWalkFiles = 1u << 0,
  kWalkFolders = 1u << 1,
  kWalkLinks = 1u << 2,
  kWalkMountPoints = 1u << 3,
  kWalkSpecial = 1u << 4,
  kWalkEverything = (1u << 5) - 1,
};

enum class WalkOrder : uint8_t {
  kPreOrder,   // a folder is visited before what it holds
  kPostOrder,  // a folder is visited after what it holds, with their size
};

struct WalkEntry {
  std::string_view name;  // NUL-terminated
  WalkEntryKind kind = WalkEntryKind::kFile;
  int depth = 1;           // what the root holds is at depth 1
  bool hasStatus = false;  // false when it was listed but could not be examined; links and
                           // special items are never examined
  // A file's length (st_size). A folder, once its contents are done (Leave, and Visit in
  // post-order): the sizes of every file found beneath it. Saturates; never below 0.
  int64_t sizeBytes = 0;
  // What the item itself holds on disk, as du counts it (its allocated blocks); a folder's
  // own, without its contents. 0 without status.
  int64_t allocatedBytes = 0;
  // Its names (hard links), up to 65,535; 0 without status.
  uint32_t links = 0;
  int64_t modifiedTime = 0;  // whole seconds since 1970
  mode_t mode = 0;
  uid_t owner = 0;
  dev_t device = 0;
  ino_t inode = 0;
  // The open folder that holds the entry, valid during the call, for acting on the entry by
  // name (unlinkat). -1 in a walk with threads, whose calls come after the reading.
  int folderFd = -1;
};

// Every folder item goes Enter, its contents, Leave; and Visit, before Enter in pre-order or
// after Leave in post-order (when folders are wanted). Other items only get Visit.
class WalkVisitor {
 public:
  virtual ~WalkVisitor() = default;
  // An item of a wanted kind.
  virtual void Visit(const WalkEntry& entry) = 0;
  // A folder is met; false leaves it unlisted. Also made for folders that will not be listed
  // (below the depth limit, or after a cancel), so that every Enter has its Leave.
  virtual bool Enter(const WalkEntry& /*folder*/) { return true; }
  // A folder that was to be listed could not be opened or read whole.
  virtual void Unreadable(const WalkEntry& /*folder*/) {}
  // Everything in the folder was visited.
  virtual void Leave(const WalkEntry& /*folder*/) {}
};

// Reads directory entries in getdents64's form: bytes read, 0 at the end, -1 on failure.
using ReadEntries = std::function<long(int fd, char* buffer, size_t size)>;

struct WalkOptions {
  // Folders down to this depth are listed (the root is depth 0); deeper ones are met but not
  // listed. Negative: no limit.
  int maxDepth = -1;
  // Enter folders where another mount begins. A folder already listed in this walk (a bind
  // mount of one seen before) is then left out altogether, so nothing is visited twice.
  bool crossMounts = false;
  unsigned kinds = kWalkFiles | kWalkFolders;
  WalkOrder order = WalkOrder::kPreOrder;
  // Seen before every item: the walk stops listing, and every folder still open gets its
  // Leave (and its post-order Visit) with what was found so far.
  CancelToken cancel{};
  // Reported as the walk moves: each item listed, each part of a long folder examined, each
  // item visited; so a watcher tells a long folder from a stuck one.
  ProgressSignal progress{};
  // Threads that read folders ahead of the visitor; 0 reads everything on the calling thread.
  int threads = 0;
  // Stands in for the system's directory reads (tests: a drive that stops answering).
  ReadEntries readEntries{};
  // The read-ahead budget of a walk with threads. A thread never waits for room to read the
  // folder the visitor is waiting for: that reading is the walk's own, not read ahead.
  size_t readAheadItems = kWalkReadAheadItems;
  size_t readAheadBytes = kWalkReadAheadBytes;
  // Whether a regular file, by the name it was listed with, is worth its examination: one that
  // it turns down is visited without status, of size 0 (and so adds nothing to its folder's
  // size). Folders, items listed without a type and all others are examined whatever it says.
  // Called on the walk's threads, several at once: it must be safe to. What it throws ends the
  // walk as a cancel would and is thrown by WalkFolder once the walk's threads are done with
  // it. None examines every file.
  std::function<bool(std::string_view name)> examineFile{};
};

struct WalkResult {
  bool complete = true;  // every folder that was to be listed was listed whole
  bool cancelled = false;
  bool rootUnreadable = false;  // the root itself could not be listed: nothing was visited
  // The most that was ever read ahead of the visitor at once (0 without threads).
  size_t readAheadPeakItems = 0;
  size_t readAheadPeakBytes = 0;
};

// Walks what the open folder `rootFd` holds (the root itself is not visited). `rootFd` stays
// the caller's and must stay open until the walk returns. What the visitor or examineFile
// throws ends the walk and comes out of it, with every folder it opened closed and all it
// read released.
WalkResult WalkFolder(int rootFd, const WalkOptions& options, WalkVisitor& visitor);

}  // namespace volmera_host::platform
