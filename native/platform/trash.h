// The desktop's Trash in the services' terms: move one item into it, measure it, empty it.
// Paths here are native; the services convert channel paths before they call in.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "native/platform/bounded_calls.h"
#include "native/platform/cancel_token.h"
#include "native/platform/drive_table.h"
#include "native/platform/progress_signal.h"

namespace volmera_host::platform {

struct TrashMove {
  bool moved = false;
  // The item's size read just before the move: a regular file's length, 0 for anything else.
  int64_t bytes = 0;
};

// How long a restore record without its item is left alone by a move into its trash: another
// program may have just written it and be about to move its item in. Older ones, which a
// call killed between a record and its move leaves, are removed by the next move there.
inline constexpr std::chrono::seconds kTrashRecordSettleTime{60};

// Moves items into the Trash, judging each against one reading of the mounts, drives and
// protected places made when the batch begins: a call with many paths reads them once.
class TrashBatch {
 public:
  // Waits until what the descriptor holds is on the disk: 0, or -1 with errno (fsync).
  using WriteBack = std::function<int(int fd)>;

  TrashBatch();
  // `atEachStep` runs after every step that changes the disk: the records of a round written,
  // made durable, each item moved, the trash's files folder synced (tests: a crash there).
  // `writeBack` stands in for fsync on the records and their folder (tests: a disk that
  // fails to take a record); it may run on several threads at once. `recordSettleTime`
  // stands in for kTrashRecordSettleTime (tests: a record left by a kill long ago).
  explicit TrashBatch(DriveTable drives, std::function<void()> atEachStep = {}, WriteBack writeBack = {},
                      std::chrono::seconds recordSettleTime = kTrashRecordSettleTime);
  ~TrashBatch();
  TrashBatch(const TrashBatch&) = delete;
  TrashBatch& operator=(const TrashBatch&) = delete;

  // Whether the item at `nativePath` may go to the Trash. Decided on where it really is: its
  // folder's canonical path and every other path at which a mount shows that folder, plus its
  // own name, so that neither links, spellings nor bind mounts can steer it: "/" and every
  // mount point, the system's own folders, swap files, the trash folders and the home folder
  // itself are refused, and so is an item on a mount made since the batch began.
  bool IsTrashable(std::string_view nativePath) const;

  // Moves the item (a link as itself, never its target) into a trash on its own file system.
  // When its location is refused or no usable trash is there, the item stays where it is: it
  // is never copied elsewhere and never deleted. A trash folder is never made inside a
  // protected folder.
  TrashMove Move(std::string_view nativePath) const;
  // Moves each item as Move does, one after the other in the order given: an item inside a
  // folder that went to the trash before it is there already, stays there and is answered as
  // moved. Each item's restore record, and the folder that lists it, is on the disk before
  // the item moves; the records
  // of a round are written back together (each on its own, never the whole file system), and
  // each trash's files folder is synced once after the moves. A crash at any point leaves
  // every item either where it was or in the Trash with its record; a record without its
  // item is taken back by the call that wrote it, or by a later move into that trash once it
  // has settled. One answer per path, in order.
  std::vector<TrashMove> MoveAll(const std::vector<std::string>& nativePaths) const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

struct TrashUsage {
  int64_t totalBytes = 0;
  int64_t itemCount = 0;
};

// Where the trashes are looked for: the drives of `table`, each first touched within `bound`;
// and the job that measures or empties them.
struct TrashDrives {
  DriveTable table = DriveTable::Instance();
  std::chrono::milliseconds bound = kDriveQueryBound;
  // Runs where a drive is first touched (tests: a drive that stops answering).
  std::function<void(const Drive&)> beforeTouch{};
  // Stops the walk over the trashed items, and their records; reported per item.
  CancelToken cancel{};
  ProgressSignal progress{};
};

// The trashes of drive `letter` (those at its root, and the home trash when the drive holds
// it), or every trash when no letter is given. An unknown letter has none; a drive that does
// not answer within the bound is left out.
TrashUsage MeasureTrash(std::optional<char> letter);
TrashUsage MeasureTrash(std::optional<char> letter, const TrashDrives& drives);
// Removes everything in those trashes for good. True when nothing is left in them; false for
// an unknown letter, when a drive did not answer within the bound, and after a cancel.
bool EmptyTrash(std::optional<char> letter);
bool EmptyTrash(std::optional<char> letter, const TrashDrives& drives);

// The trash folders a walk may meet, so that what was thrown away is never taken for a live
// file: the home trash, known by its identity, and the trashes at the top of a volume, known
// by their names (".Trash-<uid>", and ".Trash", which holds ".Trash/<uid>").
class TrashFolders {
 public:
  // Looks up the home trash within `bound`; when it does not answer, or there is none, only
  // the volume trashes are known.
  static TrashFolders Find(std::chrono::milliseconds bound = kDriveQueryBound);

  // Whether the folder `name` whose identity is (device, inode) is one of them.
  bool Holds(std::string_view name, dev_t device, ino_t inode) const;

 private:
  std::optional<std::pair<dev_t, ino_t>> homeTrash_;
};

}  // namespace volmera_host::platform
