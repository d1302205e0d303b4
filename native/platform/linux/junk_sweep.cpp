#include "native/platform/junk_sweep.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <ctime>

#include "native/platform/drive_table.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_root.h"

namespace volmera_host::platform {
namespace {

constexpr unsigned kStatusFields = STATX_TYPE | STATX_MODE | STATX_UID | STATX_SIZE | STATX_MTIME | STATX_INO;

dev_t DeviceOf(const struct statx& status) { return makedev(status.stx_dev_major, status.stx_dev_minor); }
FileIdentity IdentityOf(const struct statx& status) { return {DeviceOf(status), status.stx_ino}; }

bool EndsWith(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}

// Owns a folder's listing and the descriptor it reads.
class Listing {
 public:
  explicit Listing(FileDescriptor fd) : fd_(fd.get()), dir_(::fdopendir(fd.get())) {
    if (dir_ != nullptr) (void)fd.Release();
  }
  ~Listing() {
    if (dir_ != nullptr) ::closedir(dir_);
  }
  Listing(const Listing&) = delete;
  Listing& operator=(const Listing&) = delete;

  bool valid() const { return dir_ != nullptr; }
  int fd() const { return fd_; }
  const dirent* Next() {
    for (const dirent* entry; (entry = ::readdir(dir_)) != nullptr;) {
      const std::string_view name = entry->d_name;
      if (name != "." && name != "..") return entry;
    }
    return nullptr;
  }

 private:
  int fd_;
  DIR* dir_;
};

class Sweep {
 public:
  Sweep(const SweepFolder& folder, SweepAction action, const SweepContext& context, SweepTotals& totals)
      : folder_(folder), deleting_(action == SweepAction::kDelete), context_(context), totals_(totals) {}

  void Run() {
    // The category folder itself may be reached through a link.
    FileDescriptor fd(::open(folder_.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.valid()) return;
    struct statx status {};
    if (::statx(fd.get(), "", AT_EMPTY_PATH, kStatusFields, &status) != 0) return;
    shared_ = status.stx_uid != context_.owner || (status.stx_mode & (S_IWOTH | S_ISVTX)) != 0;
    if (status.stx_uid == context_.owner) MakeWritable(fd.get(), status);
    Empty(std::move(fd), DeviceOf(status), 0);
  }

 private:
  bool IsOwned(const struct statx& status) const { return status.stx_uid == context_.owner; }

  // Left unmodified for a day in a shared folder. Access times tell nothing here: listing a
  // folder to measure it renews its own.
  bool IsSettled(const struct statx& status) const {
    return !shared_ || context_.now - status.stx_mtime.tv_sec >= kSharedFolderMinAgeSeconds;
  }

  bool IsHeldOpen(const struct statx& status) const { return context_.openFiles.contains(IdentityOf(status)); }

  // A folder the user owns but may not change (a read-only cache tree) cannot be emptied; it
  // is made writable for the user first, as a read-only file is on other systems.
  void MakeWritable(int fd, const struct statx& status) const {
    if (deleting_ && (status.stx_mode & S_IWUSR) == 0) (void)::fchmod(fd, (status.stx_mode & 07777) | S_IWUSR);
  }

  void Empty(FileDescriptor fd, dev_t device, int depth) {
    Listing listing(std::move(fd));
    if (!listing.valid()) return;
    while (const dirent* entry = listing.Next()) {
      struct statx status {};
      if (::statx(listing.fd(), entry->d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatusFields, &status) != 0) {
        continue;
      }
      if (S_ISREG(status.stx_mode)) {
        File(listing.fd(), entry->d_name, status, device);
      } else if (S_ISDIR(status.stx_mode) && folder_.wholeTree) {
        Folder(listing.fd(), entry->d_name, status, device, depth + 1);
      }
      // Links, sockets, FIFOs and devices are never touched.
    }
  }

  void File(int dirFd, const char* name, const struct statx& status, dev_t device) {
    if (!EndsWith(name, folder_.ending) || !IsOwned(status) || !IsSettled(status) ||
        IsMountRoot(status, device)) {
      return;
    }
    const auto size = static_cast<int64_t>(status.stx_size);
    if (IsHeldOpen(status)) {
      // In use: a cleanup reports it as a file it could not delete.
      if (deleting_) ++totals_.errors;
      return;
    }
    if (deleting_ && ::unlinkat(dirFd, name, 0) != 0) {
      ++totals_.errors;
      return;
    }
    totals_.bytes += size;
    ++totals_.items;
  }

  void Folder(int dirFd, const char* name, const struct statx& status, dev_t device, int depth) {
    if (!IsOwned(status) || IsMountRoot(status, device) || context_.otherDriveRoots.contains(IdentityOf(status))) {
      return;
    }
    // Judged before emptying it, which changes its times.
    const bool removable = deleting_ && IsSettled(status) && !IsHeldOpen(status);
    if (depth <= kJunkMaxDepth) {
      FileDescriptor sub = OpenFolderAt(dirFd, name);
      struct stat opened {};
      // Swapped for something else since it was looked at: leave it.
      if (!sub.valid() || ::fstat(sub.get(), &opened) != 0 || opened.st_dev != device ||
          opened.st_ino != status.stx_ino) {
        return;
      }
      MakeWritable(sub.get(), status);
      Empty(std::move(sub), device, depth);
    }
    // Only an empty folder goes; one that still holds something stays.
    if (removable) (void)::unlinkat(dirFd, name, AT_REMOVEDIR);
  }

  const SweepFolder& folder_;
  const bool deleting_;
  const SweepContext& context_;
  SweepTotals& totals_;
  bool shared_ = false;
};

FileIdentitySet MappedDriveRoots() {
  FileIdentitySet roots;
  for (const Drive& drive : DriveTable::Instance().Drives()) {
    // A mounted drive's root is a mount point, which no walk enters anyway; only folders
    // mapped onto a letter need looking at (and they are local folders, quick to look at).
    if (drive.mountId != 0) continue;
    struct stat status {};
    if (::stat(drive.root.c_str(), &status) == 0) roots.insert({status.st_dev, status.st_ino});
  }
  return roots;
}

}  // namespace

SweepContext SweepContext::ForThisCall() {
  SweepContext context;
  context.openFiles = GatherOpenFiles();
  context.otherDriveRoots = MappedDriveRoots();
  context.owner = ::geteuid();
  context.now = static_cast<int64_t>(std::time(nullptr));
  return context;
}

void SweepJunkFolder(const SweepFolder& folder, SweepAction action, const SweepContext& context,
                     SweepTotals& totals) {
  if (folder.path.empty()) return;
  Sweep(folder, action, context, totals).Run();
}

}  // namespace volmera_host::platform
