#include "native/platform/junk_sweep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <vector>

#include "native/platform/bounded_calls.h"
#include "native/platform/drive_table.h"
#include "native/platform/folder_walker.h"
#include "native/platform/linux/file_age.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/walk_primitives.h"
#include "native/platform/saturating_size.h"
#include "native/platform/trusted_folder.h"

namespace volmera_host::platform {
namespace {

bool EndsWith(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}

// Whether anyone holds a file open, as the kernel tells: a write lease is granted only while
// no other descriptor of the file is open, whoever's it is. Nothing when it cannot tell (a
// file system without leases, a file the user may not open).
enum class LeaseAnswer { kNobodyHasItOpen, kHeld, kUnknown };

// A file the walk listed, opened to ask about it; `gone` when it is gone or is no longer the
// file listed. Never blocks: not on a lease someone else holds, not on a FIFO swapped in.
struct OpenedFile {
  FileDescriptor fd;
  LeaseAnswer lease = LeaseAnswer::kUnknown;
  nlink_t links = 1;
  // The newest of its times, read again on the open file, which may have been written since
  // the walk examined it; nothing when they cannot be told.
  std::optional<int64_t> newestTime;
  bool gone = false;

  explicit OpenedFile(const WalkEntry& file) {
    fd.Reset(::openat(file.folderFd, file.name.data(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (!fd.valid()) {
      // Someone else's lease on it: it is in use.
      if (errno == EWOULDBLOCK) lease = LeaseAnswer::kHeld;
      gone = errno == ENOENT || errno == ELOOP;
      if (!gone) newestTime = NewestTimeAt(file.folderFd, file.name.data(), file.device, file.inode);
      return;
    }
    struct statx status {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO | STATX_NLINK | kAgeFields, &status) != 0 ||
        !S_ISREG(status.stx_mode) || DeviceOf(status) != file.device || status.stx_ino != file.inode) {
      gone = true;
      return;
    }
    links = status.stx_nlink;
    newestTime = NewestTime(status);
    if (::fcntl(fd.get(), F_SETLEASE, F_WRLCK) == 0) {
      lease = LeaseAnswer::kNobodyHasItOpen;
    } else if (errno == EAGAIN) {
      lease = LeaseAnswer::kHeld;
    }
  }
  ~OpenedFile() {
    if (lease == LeaseAnswer::kNobodyHasItOpen) (void)::fcntl(fd.get(), F_SETLEASE, F_UNLCK);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  // The names the file still has after one was unlinked: 0 once the last went. A file that
  // could not be opened is taken to have had the one name, as its measurement took it.
  nlink_t LinksAfterUnlink() const {
    struct stat status {};
    return fd.valid() && ::fstat(fd.get(), &status) == 0 ? status.st_nlink : links - 1;
  }
};

FileDescriptor OpenCategoryFolder(const SweepFolder& folder, uid_t user) {
  std::vector<BoundedCall<FileDescriptor>> calls;
  calls.push_back({.key = "junk folder " + folder.anchor + "/" + std::string(folder.relative),
                   .call = [anchor = folder.anchor, relative = std::string(folder.relative), user] {
                     return OpenTrustedFolder(anchor, relative, user);
                   }});
  std::optional<FileDescriptor> fd = std::move(RunBounded(std::move(calls), kDriveQueryBound).front());
  return fd ? std::move(*fd) : FileDescriptor();
}

// Measures or deletes as the walk meets each item; folders are removed as the walk leaves
// them, once what they held is gone.
class Sweep : public WalkVisitor {
 public:
  Sweep(const SweepFolder& folder, SweepAction action, const SweepContext& context, SweepTotals& totals)
      : folder_(folder), deleting_(action == SweepAction::kDelete), context_(context), totals_(totals) {}

  void Run() {
    FileDescriptor fd = OpenCategoryFolder(folder_, context_.owner);
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0) return;
    shared_ = folder_.shared || status.st_uid != context_.owner || (status.st_mode & (S_IWOTH | S_ISVTX)) != 0;
    if (deleting_ && status.st_uid == context_.owner && (status.st_mode & S_IWUSR) == 0) {
      (void)::fchmod(fd.get(), (status.st_mode & 07777) | S_IWUSR);
    }
    const WalkOptions options{
        .maxDepth = folder_.wholeTree ? kJunkMaxDepth : 0, .kinds = kWalkFiles, .cancel = context_.cancel,
        .progress = context_.progress, .readEntries = context_.readEntries};
    WalkFolder(fd.get(), options, *this);
  }

  void Visit(const WalkEntry& file) override {
    // Written lately, a file is young whatever its other times say.
    if (!file.hasStatus || !EndsWith(file.name, folder_.ending) || !IsOwned(file) ||
        !IsSettled(file.modifiedTime)) {
      return;
    }
    const OpenedFile opened(file);
    // Judged on the open file: with it open and leased, nobody can write to it before it goes.
    if (opened.gone || !IsSettled(opened.newestTime)) return;
    if (IsInUse(file, opened.lease)) {
      // In use: a cleanup reports it as a file it could not delete.
      if (deleting_) ++totals_.errors;
      return;
    }
    if (deleting_ && ::unlinkat(file.folderFd, file.name.data(), 0) != 0) {
      ++totals_.errors;
      return;
    }
    ++totals_.items;
    if (IsLastName(file, opened)) totals_.bytes = AddSizes(totals_.bytes, file.sizeBytes);
  }

  bool Enter(const WalkEntry& folder) override {
    // A walk of the top level leaves the folders in it alone.
    const bool ours = folder_.wholeTree && folder.hasStatus && IsOwned(folder) && !IsPrivateRoom(folder) &&
                      !context_.otherDriveRoots.contains({folder.device, folder.inode});
    // Judged before emptying it, which changes its times.
    removable_.push_back(ours && deleting_ && folder_.removeFolders && context_.openFiles &&
                         !context_.openFiles->contains({folder.device, folder.inode}) && IsSettledFolder(folder));
    if (!ours) return false;
    // A folder the user owns but may not change (a read-only cache tree) cannot be emptied;
    // it is made writable for the user first, as a read-only file is on other systems. One the
    // walk meets but will not list (below the depth limit, after a cancel) keeps its mode.
    const bool listed = folder.depth <= kJunkMaxDepth && !context_.cancel.cancelled();
    if (deleting_ && listed && (folder.mode & S_IWUSR) == 0) {
      (void)::fchmodat(folder.folderFd, folder.name.data(), (folder.mode & 07777) | S_IWUSR, AT_SYMLINK_NOFOLLOW);
    }
    return true;
  }

  void Leave(const WalkEntry& folder) override {
    const bool removable = removable_.back();
    removable_.pop_back();
    // Only an empty folder goes; one that still holds something stays.
    if (removable) (void)::unlinkat(folder.folderFd, folder.name.data(), AT_REMOVEDIR);
  }

 private:
  bool IsOwned(const WalkEntry& entry) const { return entry.owner == context_.owner; }

  // Left alone for a day in a shared folder, by the newest of its times (file_age.h); one
  // whose times cannot be told is not.
  bool IsSettled(std::optional<int64_t> newestTime) const {
    return !shared_ || (newestTime && context_.now - *newestTime >= kSharedFolderMinAgeSeconds);
  }
  bool IsSettledFolder(const WalkEntry& folder) const {
    return !shared_ || IsSettled(NewestTimeAt(folder.folderFd, folder.name.data(), folder.device, folder.inode));
  }

  // In a shared folder, a folder that only its owner may enter is a service's or a session's
  // own room (systemd-private-*, a daemon's sockets). Root owns those too, so root's cleanup
  // never goes into one; another user's are not the user's anyway.
  bool IsPrivateRoom(const WalkEntry& folder) const {
    return shared_ && context_.owner == 0 && (folder.mode & (S_IRWXG | S_IRWXO)) == 0;
  }

  // The kernel's word first; /proc also tells of files whose lease cannot be asked about, and
  // when /proc could not be read either, nothing vouches for the file.
  bool IsInUse(const WalkEntry& file, LeaseAnswer lease) const {
    if (lease == LeaseAnswer::kHeld) return true;
    if (!context_.openFiles) return lease != LeaseAnswer::kNobodyHasItOpen;
    return context_.openFiles->contains({file.device, file.inode});
  }

  // Whether this name is the file's last: deleted, the kernel says so; measured, the other
  // names must have been met before in this category.
  bool IsLastName(const WalkEntry& file, const OpenedFile& opened) {
    if (deleting_) return opened.LinksAfterUnlink() == 0;
    if (opened.links <= 1) return true;
    nlink_t& met = totals_.namesMet[{file.device, file.inode}];
    return ++met >= opened.links;
  }

  const SweepFolder& folder_;
  const bool deleting_;
  const SweepContext& context_;
  SweepTotals& totals_;
  bool shared_ = false;
  std::vector<bool> removable_;  // one per folder entered and not yet left
};

FileIdentitySet MappedDriveRoots() {
  // A mounted drive's root is a mount point, which no walk enters anyway; only folders mapped
  // onto a letter need looking at. They may lie on a share too, so each is asked in bounds.
  std::vector<BoundedCall<std::optional<FileIdentity>>> calls;
  for (const Drive& drive : DriveTable::Instance().Drives()) {
    if (drive.mountId != 0) continue;
    calls.push_back({.key = "mapped drive root " + drive.root, .call = [root = drive.root]() -> std::optional<FileIdentity> {
                       struct stat status {};
                       if (::stat(root.c_str(), &status) != 0) return std::nullopt;
                       return FileIdentity{status.st_dev, status.st_ino};
                     }});
  }
  FileIdentitySet roots;
  for (const auto& answer : RunBounded(std::move(calls), kDriveQueryBound)) {
    if (answer && *answer) roots.insert(**answer);
  }
  return roots;
}

std::optional<FileIdentitySet> OpenFilesInBounds() {
  std::vector<BoundedCall<FileIdentitySet>> calls;
  calls.push_back({.key = "open files", .call = GatherOpenFiles});
  return std::move(RunBounded(std::move(calls), kOpenFilesBound).front());
}

}  // namespace

SweepContext SweepContext::ForThisCall(CancelToken cancel, ProgressSignal progress) {
  SweepContext context;
  context.cancel = std::move(cancel);
  context.progress = std::move(progress);
  context.openFiles = OpenFilesInBounds();
  context.otherDriveRoots = MappedDriveRoots();
  context.owner = ::geteuid();
  context.now = static_cast<int64_t>(std::time(nullptr));
  return context;
}

void SweepJunkFolder(const SweepFolder& folder, SweepAction action, const SweepContext& context,
                     SweepTotals& totals) {
  // Asked per folder as well: opening one waits up to its bound, and the call is not stuck.
  if (folder.anchor.empty() || context.cancel.cancelled()) return;
  Sweep(folder, action, context, totals).Run();
}

}  // namespace volmera_host::platform
