// Measuring and emptying the trashes of one drive or of all drives.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <functional>
#include <vector>

#include "native/platform/bounded_calls.h"
#include "native/platform/drive_table.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/linux/trash_bins.h"
#include "native/platform/linux/trash_fs.h"
#include "native/platform/linux/trash_records.h"
#include "native/platform/linux/trash_tree.h"
#include "native/platform/saturating_size.h"
#include "native/platform/trash.h"

namespace volmera_host::platform {
namespace {

using trash::TrashBin;

bool Holds(const std::vector<TrashBin>& bins, const TrashBin& bin) {
  for (const TrashBin& held : bins) {
    if (held.device == bin.device && held.filesInode == bin.filesInode) return true;
  }
  return false;
}

struct SelectedBins {
  std::vector<TrashBin> bins;
  bool allAnswered = true;  // false when a drive did not answer within the bound
};

// The trashes at the root of `drive`, after `check` (ForLetter) when given; nothing when the
// drive is no longer what the letter named.
std::optional<std::vector<TrashBin>> OpenDriveBins(const Drive& drive, const TrashDrives& drives, bool check) {
  if (drives.beforeTouch) drives.beforeTouch(drive);
  DriveTable table = drives.table;
  if (check && !table.ForLetter(drive.letter)) return std::nullopt;
  std::optional<std::string> root = trash::RealPath(drive.root);
  if (!root) return std::vector<TrashBin>();
  return trash::OpenVolumeTrashes(*root);
}

// The trashes of `letter`, or of every drive; nullopt for a letter that names no drive. Each
// drive is first touched within the bound, so a dead mount costs one stuck thread and leaves
// its trashes out, never a hang.
std::optional<SelectedBins> SelectBins(std::optional<char> letter, const TrashDrives& drives) {
  DriveTable table = drives.table;
  std::vector<Drive> chosen;
  for (Drive& drive : table.Drives()) {
    if (!letter || drive.letter == std::toupper(static_cast<unsigned char>(*letter))) chosen.push_back(std::move(drive));
  }
  if (letter && chosen.empty()) return std::nullopt;

  std::vector<BoundedCall<std::optional<std::vector<TrashBin>>>> calls;
  calls.push_back({.key = "home trash", .call = [] {
                     std::optional<std::vector<TrashBin>> home(std::in_place);
                     if (std::optional<TrashBin> bin = trash::OpenHomeTrash(false)) home->push_back(std::move(*bin));
                     return home;
                   }});
  for (const Drive& drive : chosen) {
    calls.push_back({.key = "trash at " + drive.root,
                     .call = [drive, drives, check = letter.has_value()] { return OpenDriveBins(drive, drives, check); }});
  }
  std::vector<std::optional<std::optional<std::vector<TrashBin>>>> answers =
      RunBounded(std::move(calls), drives.bound);

  SelectedBins selected;
  for (size_t i = 0; i < answers.size(); ++i) {
    if (!answers[i]) {
      selected.allAnswered = false;
      continue;
    }
    if (!*answers[i]) return std::nullopt;  // the letter no longer names its drive
    for (TrashBin& bin : **answers[i]) {
      // The home trash belongs to the drive that holds it.
      if (i == 0 && letter) {
        std::optional<Drive> holder = table.ForNativePath(bin.path);
        if (!holder || holder->letter != chosen.front().letter) continue;
      }
      if (!Holds(selected.bins, bin)) selected.bins.push_back(std::move(bin));
    }
  }
  return selected;
}

class SizeCounter : public trash::TreeVisitor {
 public:
  void Item(int, const std::string&, const struct stat& status) override {
    if (S_ISREG(status.st_mode)) bytes = AddSizes(bytes, status.st_size);
  }
  int64_t bytes = 0;
};

// Removes a trash's items, and the record of each trashed item as soon as it is gone, so that
// a walk stopped anywhere leaves no record without its item.
class Remover : public trash::TreeVisitor {
 public:
  explicit Remover(int infoFd) : infoFd_(infoFd) {}

  void Item(int dirFd, const std::string& name, const struct stat&) override {
    Removed(::unlinkat(dirFd, name.c_str(), 0) == 0, name);
  }
  // Our own folders made read-only would keep their contents; as root nothing needs this.
  void EnterFolder(int dirFd, const std::string& name, const struct stat& status) override {
    ++depth_;
    if (status.st_uid == ::geteuid() && (status.st_mode & S_IRWXU) != S_IRWXU) {
      ::fchmodat(dirFd, name.c_str(), (status.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    }
  }
  void LeaveFolder(int dirFd, const std::string& name) override {
    --depth_;
    Removed(::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) == 0, name);
  }
  bool complete = true;

 private:
  void Removed(bool removed, const std::string& name) {
    if (!removed) {
      complete = false;
    } else if (depth_ == 0) {  // a trashed item itself, straight in files/
      ::unlinkat(infoFd_, (name + ".trashinfo").c_str(), 0);
    }
  }

  int infoFd_;
  int depth_ = 0;  // of the folder the walk is in, below files/
};

bool EmptyBin(const TrashBin& bin, const TrashDrives& drives) {
  // A file system mounted on files/ or info/ is not this trash's: its files are not to be
  // removed, and records must not be dropped for items it merely hides.
  if (IsMountRoot(bin.files.get()) || IsMountRoot(bin.info.get())) return false;
  Remover remover(bin.info.get());
  const bool walked = trash::WalkTree(bin.files.get(), remover, drives.cancel, drives.progress);
  // The records that a killed call left without their items, or any whose removal failed.
  const trash::RecordSweep records =
      trash::RemoveRecordsWithoutItems(bin, std::chrono::seconds(0), drives.cancel, drives.progress);
  const bool recordsRemoved = records.complete && !records.itemsLeft;
  // The folder sizes cache describes items that are gone now.
  const bool cacheRemoved = ::unlinkat(bin.folder.get(), "directorysizes", 0) == 0 || errno == ENOENT;
  return walked && remover.complete && recordsRemoved && cacheRemoved;
}

}  // namespace

TrashUsage MeasureTrash(std::optional<char> letter, const TrashDrives& drives) {
  TrashUsage usage;
  std::optional<SelectedBins> selected = SelectBins(letter, drives);
  if (!selected) return usage;
  for (const TrashBin& bin : selected->bins) {
    int64_t items = 0;
    const auto count = [&](const char*) {
      drives.progress.Report();
      ++items;
      return !drives.cancel.cancelled();
    };
    if (!trash::ForEachEntry(bin.files.get(), count)) continue;
    SizeCounter counter;
    trash::WalkTree(bin.files.get(), counter, drives.cancel, drives.progress);
    usage.itemCount += items;
    usage.totalBytes = AddSizes(usage.totalBytes, counter.bytes);
  }
  return usage;
}

bool EmptyTrash(std::optional<char> letter, const TrashDrives& drives) {
  std::optional<SelectedBins> selected = SelectBins(letter, drives);
  if (!selected) return false;
  // A drive that did not answer may still hold items.
  bool complete = selected->allAnswered;
  for (const TrashBin& bin : selected->bins) complete = EmptyBin(bin, drives) && complete;
  return complete;
}

TrashUsage MeasureTrash(std::optional<char> letter) { return MeasureTrash(letter, TrashDrives()); }

bool EmptyTrash(std::optional<char> letter) { return EmptyTrash(letter, TrashDrives()); }

}  // namespace volmera_host::platform
