// Measuring and emptying the trashes of one drive or of all drives.
#include <dirent.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <functional>
#include <vector>

#include "native/platform/bounded_calls.h"
#include "native/platform/drive_table.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/linux/trash_age.h"
#include "native/platform/linux/trash_bins.h"
#include "native/platform/linux/trash_fs.h"
#include "native/platform/linux/trash_tree.h"
#include "native/platform/saturating_size.h"
#include "native/platform/trash.h"

namespace volmera_host::platform {
namespace {

using trash::TrashBin;

constexpr std::string_view kRecordSuffix = ".trashinfo";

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

// Calls `visit` for every entry of the folder `fd`; false when it cannot be listed.
bool ForEachEntry(int fd, const std::function<void(const char*)>& visit) {
  DIR* listing = ::fdopendir(::openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listing == nullptr) return false;
  while (const dirent* entry = ::readdir(listing)) {
    if (::strcmp(entry->d_name, ".") != 0 && ::strcmp(entry->d_name, "..") != 0) visit(entry->d_name);
  }
  ::closedir(listing);
  return true;
}

class SizeCounter : public trash::TreeVisitor {
 public:
  void Item(int, const std::string&, const struct stat& status) override {
    if (S_ISREG(status.st_mode)) bytes = AddSizes(bytes, status.st_size);
  }
  int64_t bytes = 0;
};

class Remover : public trash::TreeVisitor {
 public:
  void Item(int dirFd, const std::string& name, const struct stat&) override {
    if (::unlinkat(dirFd, name.c_str(), 0) != 0) complete = false;
  }
  // Our own folders made read-only would keep their contents; as root nothing needs this.
  void EnterFolder(int dirFd, const std::string& name, const struct stat& status) override {
    if (status.st_uid == ::geteuid() && (status.st_mode & S_IRWXU) != S_IRWXU) {
      ::fchmodat(dirFd, name.c_str(), (status.st_mode & 07777) | S_IRWXU, AT_SYMLINK_NOFOLLOW);
    }
  }
  void LeaveFolder(int dirFd, const std::string& name) override {
    if (::unlinkat(dirFd, name.c_str(), AT_REMOVEDIR) != 0) complete = false;
  }
  bool complete = true;
};

// Removes the records whose items are gone; a record of an item that stayed is kept.
bool RemoveRecords(const TrashBin& bin) {
  bool complete = true;
  const bool listed = ForEachEntry(bin.info.get(), [&](const char* name) {
    const std::string_view record(name);
    if (!record.ends_with(kRecordSuffix)) return;
    const std::string item(record.substr(0, record.size() - kRecordSuffix.size()));
    struct stat status {};
    if (::fstatat(bin.files.get(), item.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 || errno != ENOENT) {
      complete = false;
      return;
    }
    if (::unlinkat(bin.info.get(), name, 0) != 0) complete = false;
  });
  return listed && complete;
}

bool EmptyBin(const TrashBin& bin) {
  // A file system mounted on files/ or info/ is not this trash's: its files are not to be
  // removed, and records must not be dropped for items it merely hides.
  if (IsMountRoot(bin.files.get()) || IsMountRoot(bin.info.get())) return false;
  Remover remover;
  const bool walked = trash::WalkTree(bin.files.get(), remover);
  const bool recordsRemoved = RemoveRecords(bin);
  // The folder sizes cache describes items that are gone now.
  const bool cacheRemoved = ::unlinkat(bin.folder.get(), "directorysizes", 0) == 0 || errno == ENOENT;
  return walked && remover.complete && recordsRemoved && cacheRemoved;
}

// ---- Only the items trashed long enough ago ------------------------------------------------
// What runs without asking takes from the Trash only items whose records say they were trashed
// at or before a moment its caller names. An item without a readable record has no known age
// and stays, and so do the records of the items that stay.

// The names in files/ of the items trashed at or before `trashedBy`; nothing when files/
// cannot be listed.
std::optional<std::vector<std::string>> ItemsTrashedBy(const TrashBin& bin, int64_t trashedBy) {
  std::vector<std::string> items;
  const bool listed = ForEachEntry(bin.files.get(), [&](const char* name) {
    const std::optional<int64_t> trashed = trash::TrashedAt(bin.info.get(), name);
    if (trashed && *trashed <= trashedBy) items.emplace_back(name);
  });
  if (!listed) return std::nullopt;
  return items;
}

// Visits the item `name` of files/ and, for a folder, everything below it, as WalkTree visits
// the whole of files/. False when some part of it could not be visited.
bool WalkItem(const TrashBin& bin, const std::string& name, trash::TreeVisitor& visitor) {
  struct stat status {};
  if (::fstatat(bin.files.get(), name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT;
  if (!S_ISDIR(status.st_mode)) {
    visitor.Item(bin.files.get(), name, status);
    return true;
  }
  // Another file system mounted on the item is not this trash's: left alone, as the walk of
  // the whole of files/ leaves it.
  const FileDescriptor place(::openat(bin.files.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!place.valid() || IsMountRoot(place.get())) return false;
  visitor.EnterFolder(bin.files.get(), name, status);
  const FileDescriptor folder(::openat(place.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  const bool walked = folder.valid() && trash::WalkTree(folder.get(), visitor);
  visitor.LeaveFolder(bin.files.get(), name);
  return walked;
}

TrashUsage MeasureItemsTrashedBy(const TrashBin& bin, int64_t trashedBy) {
  SizeCounter counter;
  const std::vector<std::string> items = ItemsTrashedBy(bin, trashedBy).value_or(std::vector<std::string>());
  for (const std::string& item : items) WalkItem(bin, item, counter);
  return {.totalBytes = counter.bytes, .itemCount = static_cast<int64_t>(items.size())};
}

// True when every item trashed by then is gone, with its record.
bool EmptyItemsTrashedBy(const TrashBin& bin, int64_t trashedBy) {
  if (IsMountRoot(bin.files.get()) || IsMountRoot(bin.info.get())) return false;
  const std::optional<std::vector<std::string>> items = ItemsTrashedBy(bin, trashedBy);
  if (!items) return false;
  bool complete = true;
  for (const std::string& item : *items) {
    Remover remover;
    const bool walked = WalkItem(bin, item, remover);
    if (!walked || !remover.complete) {
      complete = false;
      continue;
    }
    if (::unlinkat(bin.info.get(), (item + std::string(kRecordSuffix)).c_str(), 0) != 0) complete = false;
  }
  // The folder sizes cache may describe items that are gone now.
  return (::unlinkat(bin.folder.get(), "directorysizes", 0) == 0 || errno == ENOENT) && complete;
}
// ---------------------------------------------------------------------------------------------
}  // namespace

TrashUsage MeasureTrash(std::optional<char> letter, const TrashDrives& drives, std::optional<int64_t> trashedBy) {
  TrashUsage usage;
  std::optional<SelectedBins> selected = SelectBins(letter, drives);
  if (!selected) return usage;
  for (const TrashBin& bin : selected->bins) {
    if (trashedBy) {
      const TrashUsage old = MeasureItemsTrashedBy(bin, *trashedBy);
      usage.itemCount += old.itemCount;
      usage.totalBytes = AddSizes(usage.totalBytes, old.totalBytes);
      continue;
    }
    int64_t items = 0;
    if (!ForEachEntry(bin.files.get(), [&](const char*) { ++items; })) continue;
    SizeCounter counter;
    trash::WalkTree(bin.files.get(), counter);
    usage.itemCount += items;
    usage.totalBytes = AddSizes(usage.totalBytes, counter.bytes);
  }
  return usage;
}

bool EmptyTrash(std::optional<char> letter, const TrashDrives& drives, std::optional<int64_t> trashedBy) {
  std::optional<SelectedBins> selected = SelectBins(letter, drives);
  if (!selected) return false;
  // A drive that did not answer may still hold items.
  bool complete = selected->allAnswered;
  for (const TrashBin& bin : selected->bins) {
    complete = (trashedBy ? EmptyItemsTrashedBy(bin, *trashedBy) : EmptyBin(bin)) && complete;
  }
  return complete;
}

TrashUsage MeasureTrash(std::optional<char> letter, std::optional<int64_t> trashedBy) {
  return MeasureTrash(letter, TrashDrives(), trashedBy);
}

bool EmptyTrash(std::optional<char> letter, std::optional<int64_t> trashedBy) {
  return EmptyTrash(letter, TrashDrives(), trashedBy);
}

}  // namespace volmera_host::platform
