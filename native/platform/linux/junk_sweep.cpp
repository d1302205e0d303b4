#include "native/platform/junk_sweep.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <vector>

#include "native/platform/drive_table.h"
#include "native/platform/folder_walker.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/platform/saturating_size.h"

namespace volmera_host::platform {
namespace {

bool EndsWith(std::string_view name, std::string_view ending) {
  return name.size() >= ending.size() && name.substr(name.size() - ending.size()) == ending;
}

// Measures or deletes as the walk meets each item; folders are removed as the walk leaves
// them, once what they held is gone.
class Sweep : public WalkVisitor {
 public:
  Sweep(const SweepFolder& folder, SweepAction action, const SweepContext& context, SweepTotals& totals)
      : folder_(folder), deleting_(action == SweepAction::kDelete), context_(context), totals_(totals) {}

  void Run() {
    // The category folder itself may be reached through a link.
    FileDescriptor fd(::open(folder_.path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (!fd.valid() || ::fstat(fd.get(), &status) != 0) return;
    shared_ = status.st_uid != context_.owner || (status.st_mode & (S_IWOTH | S_ISVTX)) != 0;
    if (deleting_ && status.st_uid == context_.owner && (status.st_mode & S_IWUSR) == 0) {
      (void)::fchmod(fd.get(), (status.st_mode & 07777) | S_IWUSR);
    }
    const WalkOptions options{.maxDepth = folder_.wholeTree ? kJunkMaxDepth : 0, .kinds = kWalkFiles};
    WalkFolder(fd.get(), options, *this);
  }

  void Visit(const WalkEntry& file) override {
    if (!file.hasStatus || !EndsWith(file.name, folder_.ending) || !IsOwned(file) || !IsSettled(file)) return;
    if (IsHeldOpen(file)) {
      // In use: a cleanup reports it as a file it could not delete.
      if (deleting_) ++totals_.errors;
      return;
    }
    if (deleting_ && ::unlinkat(file.folderFd, file.name.data(), 0) != 0) {
      ++totals_.errors;
      return;
    }
    totals_.bytes = AddSizes(totals_.bytes, file.sizeBytes);
    ++totals_.items;
  }

  bool Enter(const WalkEntry& folder) override {
    // A walk of the top level leaves the folders in it alone.
    const bool ours = folder_.wholeTree && folder.hasStatus && IsOwned(folder) && !IsPrivateRoom(folder) &&
                      !context_.otherDriveRoots.contains({folder.device, folder.inode});
    // Judged before emptying it, which changes its times.
    removable_.push_back(ours && deleting_ && IsSettled(folder) && !IsHeldOpen(folder));
    if (!ours) return false;
    // A folder the user owns but may not change (a read-only cache tree) cannot be emptied;
    // it is made writable for the user first, as a read-only file is on other systems.
    if (deleting_ && (folder.mode & S_IWUSR) == 0) {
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

  // Left unmodified for a day in a shared folder. Access times tell nothing here: listing a
  // folder to measure it renews its own.
  bool IsSettled(const WalkEntry& entry) const {
    return !shared_ || context_.now - entry.modifiedTime >= kSharedFolderMinAgeSeconds;
  }

  // In a shared folder, a folder that only its owner may enter is a service's or a session's
  // own room (systemd-private-*, a daemon's sockets). Root owns those too, so root's cleanup
  // never goes into one; another user's are not the user's anyway.
  bool IsPrivateRoom(const WalkEntry& folder) const {
    return shared_ && context_.owner == 0 && (folder.mode & (S_IRWXG | S_IRWXO)) == 0;
  }

  bool IsHeldOpen(const WalkEntry& entry) const { return context_.openFiles.contains({entry.device, entry.inode}); }

  const SweepFolder& folder_;
  const bool deleting_;
  const SweepContext& context_;
  SweepTotals& totals_;
  bool shared_ = false;
  std::vector<bool> removable_;  // one per folder entered and not yet left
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
