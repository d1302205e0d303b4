// Moving items into the trash on their own file systems.
#include "native/platform/trash.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <ctime>
#include <map>
#include <mutex>
#include <thread>

#include "native/platform/drive_table.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_aliases.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/linux/trash_bins.h"
#include "native/platform/linux/trash_fs.h"
#include "native/platform/linux/trash_info.h"
#include "native/platform/linux/trash_location.h"
#include "native/platform/linux/trash_records.h"

namespace volmera_host::platform {
namespace {

using trash::ItemLocation;
using trash::TrashBin;

// Enough for a name trashed again and again; past it the trash needs emptying first.
constexpr int kMaxNameAttempts = 10000;
// Folders a round holds open for its items; a batch spread over more folders takes more
// rounds, each of which waits for the disk once.
constexpr size_t kFoldersPerRound = 256;
// Records written back side by side: a disk that flushes its cache for every fsync serves
// concurrent ones with one flush, where one after the other each would wait for its own.
constexpr size_t kWriteBackThreads = 16;

struct Snapshot {
  MountSnapshot mounts;
  trash::ProtectedPlaces places;
  std::vector<std::pair<Drive, std::string>> driveRoots;  // each drive with its canonical root
};

// A folder that items are trashed from, with what is judged of it once for all its items.
struct BatchFolder {
  trash::FolderLocation location;
  // Every path at which a mount shows it; empty when its mount is unknown (made since the
  // batch began): then nothing in it is safe to act on.
  std::vector<std::string> mountPaths{};
  // Where a volume trash for its items may be, looked up for the first item that needs one.
  std::optional<std::optional<std::string>> topdir{};
  // Whether it was still at its path when last asked, after that many folders of the call
  // had moved.
  size_t checkedAfter = 0;
  bool inPlace = true;
};

bool IsAcceptable(const BatchFolder& folder, const std::string& name, const Snapshot& snapshot) {
  if (folder.mountPaths.empty()) return false;
  for (const std::string& path : folder.mountPaths) {
    if (trash::IsProtectedLocation(JoinBelow(path, "/" + name), snapshot.places)) return false;
  }
  // A mount point that the tables do not list (a bind mount made since) is still a volume's root.
  FileDescriptor self(::openat(folder.location.fd.get(), name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  return !(self.valid() && IsMountRoot(self.get()));
}

// The nearest mount point at or above the folder `folderFd`.
FileDescriptor MountPointOf(int folderFd) {
  FileDescriptor current(::openat(folderFd, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
  while (current.valid() && !IsMountRoot(current.get())) {
    FileDescriptor parent(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
    struct stat self {}, above {};
    if (!parent.valid() || ::fstat(current.get(), &self) != 0 || ::fstat(parent.get(), &above) != 0 ||
        (self.st_ino == above.st_ino && self.st_dev == above.st_dev)) {
      break;  // reached "/"
    }
    current = std::move(parent);
  }
  return current;
}

// Where the volume trash for items in `folder` lives: its mount point, or the root of its
// drive when a substituted drive starts below that mount point. Nullopt when a trash may not
// be made there: a bind mount of a system folder is a mount point too. (An item that is a
// drive's root itself is refused before this is asked.)
std::optional<std::string> VolumeTopdir(const trash::FolderLocation& folder, const Snapshot& snapshot) {
  FileDescriptor mountPoint = MountPointOf(folder.fd.get());
  if (!mountPoint.valid()) return std::nullopt;
  std::optional<std::string> topdir = trash::PathOfDescriptor(mountPoint.get());
  if (!topdir) return std::nullopt;
  const std::pair<Drive, std::string>* drive = nullptr;
  for (const auto& candidate : snapshot.driveRoots) {
    if (IsWithin(folder.path, candidate.second) && (!drive || candidate.second.size() > drive->second.size())) {
      drive = &candidate;
    }
  }
  if (drive && IsWithin(drive->second, *topdir)) {
    FileDescriptor root(::open(drive->second.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid()) return std::nullopt;
    mountPoint = std::move(root);
    topdir = drive->second;
  }
  const std::vector<std::string> paths = PathsThroughMounts(mountPoint.get(), *topdir, snapshot.mounts.mounts);
  if (paths.empty()) return std::nullopt;
  for (const std::string& path : paths) {
    if (!trash::MayHoldTrash(path, snapshot.places)) return std::nullopt;
  }
  return topdir;
}

std::string RestorePath(const TrashBin& bin, const std::string& itemPath) {
  if (bin.topdir.empty()) return itemPath;
  return itemPath.substr(bin.topdir == "/" ? 1 : bin.topdir.size() + 1);
}

// Creates the record `name` exclusively and writes it; 0 or the errno of the failure (the
// record then is gone again).
int WriteRecord(int infoFd, const std::string& name, const std::string& text) {
  FileDescriptor record(::openat(infoFd, name.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (!record.valid()) return errno;
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t count = ::write(record.get(), text.data() + written, text.size() - written);
    if (count < 0 && errno == EINTR) continue;
    if (count <= 0) break;
    written += static_cast<size_t>(count);
  }
  if (written < text.size()) {
    ::unlinkat(infoFd, name.c_str(), 0);
    return EIO;
  }
  // Starts the write-back now, so that the wait for it later finds it under way or done.
  ::sync_file_range(record.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
  return 0;
}

// Waits until the record `name` in `infoFd` is on the disk.
bool WriteBackRecord(int infoFd, const std::string& name, const TrashBatch::WriteBack& writeBack) {
  FileDescriptor record(::openat(infoFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
  return record.valid() && writeBack(record.get()) == 0;
}

bool RenameNoReplace(int fromFd, const std::string& from, int toFd, const std::string& to) {
  if (::renameat2(fromFd, from.c_str(), toFd, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL) return false;
  // Some file systems lack the flag; the record reserved first keeps other trashers off this
  // name, and an orphan already sitting in files/ is not replaced.
  struct stat existing {};
  if (::fstatat(toFd, to.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0) {
    errno = EEXIST;
    return false;
  }
  return ::renameat(fromFd, from.c_str(), toFd, to.c_str()) == 0;
}

// The local time of deletion as a record states it, formatted once per second.
class DeletionDates {
 public:
  const std::string& Now() {
    const std::time_t now = std::time(nullptr);
    if (now != second_ || text_.empty()) {
      second_ = now;
      text_ = trash::FormatDeletionDate(now);
    }
    return text_;
  }

 private:
  std::time_t second_ = 0;
  std::string text_;
};

// An accepted item on its way into `bin`.
struct PendingItem {
  size_t answer = 0;  // its place in the answers
  ItemLocation item;
  BatchFolder* folder = nullptr;
  TrashBin* bin = nullptr;
  // In the home trash, which a bind mount of the home's file system cannot rename into: such
  // an item tries its volume's trash next.
  bool inHome = false;
  bool isFolder = false;
  dev_t device = 0;  // of the item
  int attempt = 1;  // the first name to try in files/
  std::string recordName{};
};

// What every call on a batch shares.
struct BatchContext {
  Snapshot snapshot;
  std::function<void()> atEachStep;
  TrashBatch::WriteBack writeBack;
  std::chrono::seconds recordSettleTime = kTrashRecordSettleTime;
  // The home trash, made and opened for the batch's first item that goes there.
  std::once_flag homeOpened;
  std::optional<TrashBin> home;

  TrashBin* Home() {
    std::call_once(homeOpened, [this] { home = trash::OpenHomeTrash(true); });
    return home ? &*home : nullptr;
  }
  void Step() const {
    if (atEachStep) atEachStep();
  }
};

// One call's worth of moving: the folders and volume trashes it has opened, and its answers.
class MoveRun {
 public:
  MoveRun(BatchContext& state, size_t paths) : state_(state), answers_(paths) {}

  // Judges the item and picks its trash; an item refused here stays where it is.
  void Accept(size_t answer, const std::string& nativePath, std::vector<PendingItem>& round) {
    std::optional<std::pair<std::string, std::string>> split = trash::SplitItemPath(nativePath);
    if (!split) return;
    BatchFolder* folder = FolderOf(split->first);
    if (folder == nullptr) {
      TakeIfMovedWithFolder(answer, nativePath);
      return;
    }
    if (!IsAcceptable(*folder, split->second, state_.snapshot)) return;
    struct stat status {};
    if (::fstatat(folder->location.fd.get(), split->second.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return;
    answers_[answer].bytes = S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : 0;
    PendingItem pending{.answer = answer,
                        .item = {&folder->location, std::move(split->second)},
                        .folder = folder,
                        .isFolder = S_ISDIR(status.st_mode),
                        .device = status.st_dev};
    if (TrashBin* home = state_.Home(); home && home->device == status.st_dev) {
      pending.bin = home;
      pending.inHome = true;
    } else {
      pending.bin = VolumeBinFor(*folder);
      if (pending.bin == nullptr || pending.bin->device != status.st_dev) return;
    }
    round.push_back(std::move(pending));
  }

  // Moves a round's items in the order given, each once its record is on the disk.
  void MoveRound(std::vector<PendingItem>& round) {
    std::erase_if(round, [this](PendingItem& pending) { return !Reserve(pending); });
    state_.Step();
    MakeRecordsDurable(round);
    state_.Step();
    for (PendingItem& pending : round) MoveItem(pending);
  }

  // Makes the moves durable, once for each trash that items went to.
  void SyncFilled() {
    for (TrashBin* bin : filled_) ::fsync(bin->files.get());
    if (!filled_.empty()) state_.Step();
  }

  // Removes the records that a call killed before their items moved left in the trashes
  // this one moved into (this call's own all have their items now).
  void RemoveRecordsWithoutItems() const {
    for (TrashBin* bin : filled_) trash::RemoveRecordsWithoutItems(*bin, state_.recordSettleTime);
  }

  // Whether `path` needs a folder that the round has not opened yet.
  bool OpensFolder(const std::string& nativePath) const {
    std::optional<std::pair<std::string, std::string>> split = trash::SplitItemPath(nativePath);
    return split && !folders_.contains(split->first);
  }
  size_t OpenFolders() const { return folders_.size(); }

  std::vector<TrashMove> Answers() && {
    for (TrashMove& answer : answers_) {
      if (!answer.moved) answer.bytes = 0;
    }
    return std::move(answers_);
  }

  // Forgets the folders of finished rounds: each holds a descriptor.
  void ForgetFolders() { folders_.clear(); }

 private:
  // Moves one item whose record is on the disk. An item whose folder went into the trash
  // earlier in the call (it was in a folder moved before it) went with it: it stays where it
  // now is, without a record of its own, and counts as moved. A name taken in files/ meanwhile, or a home trash that cannot take it, gets a new
  // record first, so that nothing is in a trash before its record is on the disk.
  void MoveItem(PendingItem& pending) {
    if (!StillInPlace(*pending.folder)) {
      Unreserve(pending);
      TakeIfMovedWithFolder(pending.answer, pending.item.Path());
      return;
    }
    for (;;) {
      if (RenameNoReplace(pending.folder->location.fd.get(), pending.item.name, pending.bin->files.get(),
                          TrashNameOf(pending))) {
        answers_[pending.answer].moved = true;
        if (pending.isFolder) {
          ++foldersMoved_;
          movedFolders_.try_emplace(pending.item.Path(), MovedFolder{pending.bin, TrashNameOf(pending)});
        }
        if (std::find(filled_.begin(), filled_.end(), pending.bin) == filled_.end()) filled_.push_back(pending.bin);
        state_.Step();
        return;
      }
      const int error = errno;
      Unreserve(pending);
      if (error == EEXIST && pending.attempt < kMaxNameAttempts) {
        ++pending.attempt;
      } else if (error == EXDEV && pending.inHome) {
        // A bind mount of the home's file system still needs a trash of its own.
        pending.bin = VolumeBinFor(*pending.folder);
        pending.inHome = false;
        pending.attempt = 1;
        if (pending.bin == nullptr || pending.bin->device != pending.device) return;
      } else {
        return;
      }
      if (!Reserve(pending)) return;
      if (!WriteBackRecord(pending.bin->info.get(), pending.recordName, state_.writeBack) ||
          state_.writeBack(pending.bin->info.get()) != 0) {
        Unreserve(pending);
        return;
      }
    }
  }

  // Answers the item at `nativePath` as moved when it went into the trash with a folder that
  // this call moved before it: it lies below that folder's old path, and is below the folder
  // in the trash now (reached through no link).
  void TakeIfMovedWithFolder(size_t answer, const std::string& nativePath) {
    for (size_t slash = nativePath.rfind('/'); slash != std::string::npos && slash > 0;
         slash = nativePath.rfind('/', slash - 1)) {
      const auto moved = movedFolders_.find(nativePath.substr(0, slash));
      if (moved == movedFolders_.end()) continue;
      struct open_how how {};
      how.flags = O_PATH | O_NOFOLLOW | O_CLOEXEC;
      how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
      const std::string below = moved->second.trashName + nativePath.substr(slash);
      FileDescriptor item(static_cast<int>(
          ::syscall(SYS_openat2, moved->second.bin->files.get(), below.c_str(), &how, sizeof how)));
      struct stat status {};
      if (!item.valid() || ::fstat(item.get(), &status) != 0) return;
      answers_[answer] = {.moved = true, .bytes = S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : 0};
      return;
    }
  }

  // Whether the folder is still where the call found it: only a folder moved earlier in the
  // call can have taken it away, so it is asked again only after one did.
  bool StillInPlace(BatchFolder& folder) {
    if (folder.checkedAfter == foldersMoved_) return folder.inPlace;
    folder.checkedAfter = foldersMoved_;
    const std::optional<std::string> now = trash::PathOfDescriptor(folder.location.fd.get());
    folder.inPlace = now && *now == folder.location.path;
    return folder.inPlace;
  }

  static void Unreserve(const PendingItem& pending) {
    ::unlinkat(pending.bin->info.get(), pending.recordName.c_str(), 0);
  }

  BatchFolder* FolderOf(const std::string& path) {
    auto found = folders_.find(path);
    if (found == folders_.end()) {
      std::unique_ptr<BatchFolder> folder;
      if (std::optional<trash::FolderLocation> location = trash::ResolveFolder(path)) {
        folder = std::make_unique<BatchFolder>();
        folder->location = std::move(*location);
        folder->mountPaths =
            PathsThroughMounts(folder->location.fd.get(), folder->location.path, state_.snapshot.mounts.mounts);
      }
      found = folders_.emplace(path, std::move(folder)).first;
    }
    return found->second.get();
  }

  TrashBin* VolumeBinFor(BatchFolder& folder) {
    if (!folder.topdir) folder.topdir = VolumeTopdir(folder.location, state_.snapshot);
    if (!*folder.topdir) return nullptr;
    auto found = volumeBins_.find(**folder.topdir);
    if (found == volumeBins_.end()) {
      found = volumeBins_.emplace(**folder.topdir, trash::OpenVolumeTrashForMove(**folder.topdir)).first;
    }
    return found->second ? &*found->second : nullptr;
  }

  static std::string TrashNameOf(const PendingItem& pending) {
    return pending.recordName.substr(0, pending.recordName.size() - std::string_view(kRecordSuffix).size());
  }

  // Reserves a name for the item by creating its record, from its current attempt on; false
  // when no record could be written (the item then stays where it is).
  bool Reserve(PendingItem& pending) {
    const std::string text =
        trash::TrashInfoText(trash::PercentEncodePath(RestorePath(*pending.bin, pending.item.Path())), dates_.Now());
    for (; pending.attempt <= kMaxNameAttempts; ++pending.attempt) {
      pending.recordName = trash::TrashNameCandidate(pending.item.name, pending.attempt) + kRecordSuffix;
      const int error = WriteRecord(pending.bin->info.get(), pending.recordName, text);
      if (error == 0) return true;
      if (error != EEXIST) return false;
    }
    return false;
  }

  // Waits until every record of the round and the info/ folder that lists it are on the disk,
  // the records side by side; never for anything else on the file system. The items whose
  // record (or its folder) did not make it are dropped.
  void MakeRecordsDurable(std::vector<PendingItem>& round) const {
    std::vector<char> durable(round.size(), 0);
    std::atomic<size_t> next{0};
    auto writeBack = [&] {
      for (size_t i; (i = next.fetch_add(1)) < round.size();) {
        durable[i] = WriteBackRecord(round[i].bin->info.get(), round[i].recordName, state_.writeBack);
      }
    };
    std::vector<std::thread> helpers;
    const size_t threads = std::min(kWriteBackThreads, round.size());
    try {
      for (size_t t = 1; t < threads; ++t) helpers.emplace_back(writeBack);
    } catch (...) {
      // Fewer threads: those started and this one still write every record back.
    }
    writeBack();
    for (std::thread& helper : helpers) helper.join();

    std::vector<std::pair<TrashBin*, bool>> folders;
    for (const PendingItem& pending : round) {
      auto bin = std::find_if(folders.begin(), folders.end(), [&](const auto& done) { return done.first == pending.bin; });
      if (bin == folders.end()) folders.emplace_back(pending.bin, state_.writeBack(pending.bin->info.get()) == 0);
    }
    size_t index = 0;
    std::erase_if(round, [&](const PendingItem& pending) {
      const bool listed = std::find(folders.begin(), folders.end(), std::pair{pending.bin, true}) != folders.end();
      const bool kept = durable[index++] && listed;
      if (!kept) Unreserve(pending);
      return !kept;
    });
  }

  static constexpr char kRecordSuffix[] = ".trashinfo";

  BatchContext& state_;
  std::vector<TrashMove> answers_;
  std::map<std::string, std::unique_ptr<BatchFolder>> folders_;
  std::map<std::string, std::optional<TrashBin>> volumeBins_;
  std::vector<TrashBin*> filled_;  // the trashes that items were moved into
  size_t foldersMoved_ = 0;
  // Each folder the call moved, by the path it had, with where it is now.
  struct MovedFolder {
    TrashBin* bin = nullptr;
    std::string trashName;
  };
  std::map<std::string, MovedFolder> movedFolders_;
  DeletionDates dates_;
};

}  // namespace

struct TrashBatch::State {
  BatchContext context;
};

TrashBatch::TrashBatch() : TrashBatch(DriveTable::Instance()) {}

TrashBatch::TrashBatch(DriveTable drives, std::function<void()> atEachStep, WriteBack writeBack,
                       std::chrono::seconds recordSettleTime)
    : state_(std::make_unique<State>()) {
  state_->context.recordSettleTime = recordSettleTime;
  Snapshot& snapshot = state_->context.snapshot;
  snapshot.mounts = drives.Snapshot();
  snapshot.places = trash::ProtectedPlaces::Read(snapshot.mounts);
  for (const Drive& drive : snapshot.mounts.drives) {
    snapshot.driveRoots.emplace_back(drive, trash::RealPath(drive.root).value_or(drive.root));
  }
  state_->context.atEachStep = std::move(atEachStep);
  state_->context.writeBack = writeBack ? std::move(writeBack) : WriteBack([](int fd) { return ::fsync(fd); });
  ::tzset();  // the records' local time, read once for the batch
}

TrashBatch::~TrashBatch() = default;

bool TrashBatch::IsTrashable(std::string_view nativePath) const {
  std::optional<std::pair<std::string, std::string>> split = trash::SplitItemPath(nativePath);
  if (!split) return false;
  std::optional<trash::FolderLocation> location = trash::ResolveFolder(split->first);
  if (!location) return false;
  BatchFolder folder{.location = std::move(*location)};
  const Snapshot& snapshot = state_->context.snapshot;
  folder.mountPaths = PathsThroughMounts(folder.location.fd.get(), folder.location.path, snapshot.mounts.mounts);
  return IsAcceptable(folder, split->second, snapshot);
}

TrashMove TrashBatch::Move(std::string_view nativePath) const {
  return MoveAll({std::string(nativePath)}).front();
}

std::vector<TrashMove> TrashBatch::MoveAll(const std::vector<std::string>& nativePaths) const {
  MoveRun run(state_->context, nativePaths.size());
  for (size_t next = 0; next < nativePaths.size();) {
    std::vector<PendingItem> round;
    for (; next < nativePaths.size(); ++next) {
      if (run.OpenFolders() >= kFoldersPerRound && run.OpensFolder(nativePaths[next])) break;
      run.Accept(next, nativePaths[next], round);
    }
    run.MoveRound(round);
    run.ForgetFolders();
  }
  run.SyncFilled();
  run.RemoveRecordsWithoutItems();
  return std::move(run).Answers();
}

}  // namespace volmera_host::platform
