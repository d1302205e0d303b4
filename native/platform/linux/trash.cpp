// Moving one item into the trash on its own file system.
#include "native/platform/trash.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <mutex>

#include "native/platform/drive_table.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_aliases.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/linux/trash_bins.h"
#include "native/platform/linux/trash_fs.h"
#include "native/platform/linux/trash_info.h"
#include "native/platform/linux/trash_location.h"

namespace volmera_host::platform {
namespace {

using trash::ItemLocation;
using trash::TrashBin;

// Enough for a name trashed again and again; past it the trash needs emptying first.
constexpr int kMaxNameAttempts = 10000;

enum class MoveOutcome { kMoved, kFailed, kOtherFileSystem };

struct Snapshot {
  MountSnapshot mounts;
  trash::ProtectedPlaces places;
  std::vector<std::pair<Drive, std::string>> driveRoots;  // each drive with its canonical root
};

bool IsAcceptable(const ItemLocation& item, const Snapshot& snapshot) {
  // A folder whose mount is unknown (made since the batch began) is not safe to act on.
  const std::vector<std::string> folders = PathsThroughMounts(item.folder.get(), item.folderPath, snapshot.mounts.mounts);
  if (folders.empty()) return false;
  for (const std::string& folder : folders) {
    if (trash::IsProtectedLocation(JoinBelow(folder, "/" + item.name), snapshot.places)) return false;
  }
  // A mount point that the tables do not list (a bind mount made since) is still a volume's root.
  FileDescriptor self(::openat(item.folder.get(), item.name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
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

// Where the item's volume trash lives: its mount point, or the root of its drive when a
// substituted drive starts below that mount point. Nullopt when a trash may not be made
// there: a bind mount of a system folder is a mount point too.
std::optional<std::string> VolumeTopdir(const ItemLocation& item, const Snapshot& snapshot) {
  const std::string itemPath = item.Path();
  FileDescriptor mountPoint = MountPointOf(item.folder.get());
  if (!mountPoint.valid()) return std::nullopt;
  std::optional<std::string> topdir = trash::PathOfDescriptor(mountPoint.get());
  if (!topdir) return std::nullopt;
  const std::pair<Drive, std::string>* drive = nullptr;
  for (const auto& candidate : snapshot.driveRoots) {
    if (IsWithin(itemPath, candidate.second) && (!drive || candidate.second.size() > drive->second.size())) {
      drive = &candidate;
    }
  }
  if (drive && drive->second != itemPath && IsWithin(drive->second, *topdir)) {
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

// Creates the record `name` exclusively; 0 or the errno of the failure.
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
  if (written < text.size() || ::fsync(record.get()) != 0) {
    ::unlinkat(infoFd, name.c_str(), 0);
    return EIO;
  }
  return 0;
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

// The record is written first, under a name no one else holds, so a crash never leaves an
// item in the trash that cannot be restored; it is taken back when the move fails.
MoveOutcome MoveInto(const TrashBin& bin, const ItemLocation& item) {
  const std::string record =
      trash::TrashInfoText(trash::PercentEncodePath(RestorePath(bin, item.Path())),
                           trash::FormatDeletionDate(std::time(nullptr)));
  for (int attempt = 1; attempt <= kMaxNameAttempts; ++attempt) {
    const std::string trashName = trash::TrashNameCandidate(item.name, attempt);
    const std::string recordName = trashName + ".trashinfo";
    if (const int error = WriteRecord(bin.info.get(), recordName, record); error != 0) {
      if (error == EEXIST) continue;
      return MoveOutcome::kFailed;
    }
    if (RenameNoReplace(item.folder.get(), item.name, bin.files.get(), trashName)) return MoveOutcome::kMoved;
    const int error = errno;
    ::unlinkat(bin.info.get(), recordName.c_str(), 0);
    if (error == EEXIST) continue;
    return error == EXDEV ? MoveOutcome::kOtherFileSystem : MoveOutcome::kFailed;
  }
  return MoveOutcome::kFailed;
}

}  // namespace

struct TrashBatch::State {
  Snapshot snapshot;
  // The home trash, made and opened for the batch's first item that goes there.
  std::once_flag homeOpened;
  std::optional<TrashBin> home;

  const std::optional<TrashBin>& Home() {
    std::call_once(homeOpened, [this] { home = trash::OpenHomeTrash(true); });
    return home;
  }
};

TrashBatch::TrashBatch() : TrashBatch(DriveTable::Instance()) {}

TrashBatch::TrashBatch(DriveTable drives) : state_(std::make_unique<State>()) {
  Snapshot& snapshot = state_->snapshot;
  snapshot.mounts = drives.Snapshot();
  snapshot.places = trash::ProtectedPlaces::Read(snapshot.mounts);
  for (const Drive& drive : snapshot.mounts.drives) {
    snapshot.driveRoots.emplace_back(drive, trash::RealPath(drive.root).value_or(drive.root));
  }
}

TrashBatch::~TrashBatch() = default;

bool TrashBatch::IsTrashable(std::string_view nativePath) const {
  std::optional<ItemLocation> item = trash::ResolveItem(nativePath);
  return item && IsAcceptable(*item, state_->snapshot);
}

TrashMove TrashBatch::Move(std::string_view nativePath) const {
  const Snapshot& snapshot = state_->snapshot;
  std::optional<ItemLocation> item = trash::ResolveItem(nativePath);
  if (!item || !IsAcceptable(*item, snapshot)) return {};
  struct stat status {};
  if (::fstatat(item->folder.get(), item->name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return {};
  const TrashMove moved{true, S_ISREG(status.st_mode) ? static_cast<int64_t>(status.st_size) : 0};

  if (const std::optional<TrashBin>& home = state_->Home(); home && home->device == status.st_dev) {
    const MoveOutcome outcome = MoveInto(*home, *item);
    if (outcome == MoveOutcome::kMoved) return moved;
    // A bind mount of the home's file system still needs a trash of its own.
    if (outcome != MoveOutcome::kOtherFileSystem) return {};
  }
  std::optional<std::string> topdir = VolumeTopdir(*item, snapshot);
  if (!topdir) return {};
  std::optional<TrashBin> volume = trash::OpenVolumeTrashForMove(*topdir);
  if (!volume || volume->device != status.st_dev) return {};
  return MoveInto(*volume, *item) == MoveOutcome::kMoved ? moved : TrashMove{};
}

}  // namespace volmera_host::platform
