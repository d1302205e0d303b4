#include "native/platform/folder_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/saturating_size.h"

namespace volmera_host::platform {
namespace {

// Large enough that most folders come in one read.
constexpr size_t kReadBufferSize = 32 * 1024;
// Open folders kept per walk; a deeper walk closes the ones above and finds its way back
// through "..", so a tree of any depth costs no more descriptors than this.
constexpr size_t kHeldLevels = 32;
constexpr unsigned kStatusFields = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME;

struct LinuxDirent64 {
  ino64_t d_ino;
  off64_t d_off;
  unsigned short d_reclen;
  unsigned char d_type;
  char d_name[];
};

dev_t DeviceOf(const struct statx& status) { return makedev(status.stx_dev_major, status.stx_dev_minor); }

long SystemReadEntries(int fd, char* buffer, size_t size) { return syscall(SYS_getdents64, fd, buffer, size); }

// One listed item; its name lives in the listing's name store.
struct Item {
  size_t nameOffset = 0;
  size_t nameLength = 0;
  WalkEntryKind kind = WalkEntryKind::kFile;
  bool hasStatus = false;
  int64_t sizeBytes = 0;
  int64_t modifiedTime = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  dev_t device = 0;
  ino_t inode = 0;
};

// A whole folder's items, read at once: the walk then needs its descriptor only to open the
// folders in it, and may close it while it is deep below.
struct Listing {
  std::vector<Item> items;
  std::vector<char> names;  // each NUL-terminated
  bool opened = false;      // the first read worked
  bool complete = true;

  WalkEntry EntryOf(const Item& item, int depth, int folderFd) const {
    return WalkEntry{.name = std::string_view(names.data() + item.nameOffset, item.nameLength),
                     .kind = item.kind,
                     .depth = depth,
                     .hasStatus = item.hasStatus,
                     .sizeBytes = item.sizeBytes,
                     .modifiedTime = item.modifiedTime,
                     .mode = item.mode,
                     .owner = item.owner,
                     .device = item.device,
                     .inode = item.inode,
                     .folderFd = folderFd};
  }
};

class ListingReader {
 public:
  ListingReader(const WalkOptions& options)
      : options_(options),
        read_(options.readEntries ? options.readEntries : ReadEntries(SystemReadEntries)),
        buffer_(std::make_unique_for_overwrite<char[]>(kReadBufferSize)) {}

  // Lists the open folder `fd`, which lies on `device`.
  Listing Read(int fd, dev_t device) {
    Listing listing;
    for (;;) {
      const long read = read_(fd, buffer_.get(), kReadBufferSize);
      if (read <= 0) {
        listing.complete = read == 0;
        break;
      }
      for (long offset = 0; offset < read;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer_.get() + offset);
        offset += entry->d_reclen;
        Add(fd, device, *entry, listing);
      }
      listing.opened = true;
      if (options_.cancel.cancelled()) break;
    }
    if (listing.complete) listing.opened = true;
    return listing;
  }

 private:
  void Add(int fd, dev_t device, const LinuxDirent64& entry, Listing& listing) const {
    const char* name = entry.d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return;
    Item item;
    switch (entry.d_type) {
      case DT_REG:
      case DT_DIR:
      case DT_UNKNOWN:
        if (!Examine(fd, device, name, entry.d_type, item)) return;  // gone since it was listed
        break;
      case DT_LNK:
        item.kind = WalkEntryKind::kLink;
        break;
      default:
        item.kind = WalkEntryKind::kSpecial;
        break;
    }
    item.nameOffset = listing.names.size();
    item.nameLength = std::strlen(name);
    listing.names.insert(listing.names.end(), name, name + item.nameLength + 1);
    listing.items.push_back(item);
  }

  // False when the item is gone.
  bool Examine(int fd, dev_t device, const char* name, unsigned char type, Item& item) const {
    struct statx status {};
    // Cached attributes are good enough for sizes, and spare a network file system a round trip.
    if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, kStatusFields, &status) != 0) {
      if (errno == ENOENT) return false;
      // Listed but not examinable (a folder with read but no search permission): the
      // listing's own type still tells a folder from a file.
      item.kind = type == DT_DIR ? WalkEntryKind::kFolder : WalkEntryKind::kFile;
      return true;
    }
    item.hasStatus = true;
    item.mode = status.stx_mode;
    item.owner = status.stx_uid;
    item.device = DeviceOf(status);
    item.inode = status.stx_ino;
    item.modifiedTime = status.stx_mtime.tv_sec;
    const bool mountRoot = !options_.crossMounts && IsMountRoot(status, device);
    if (S_ISREG(status.stx_mode)) {
      item.kind = mountRoot ? WalkEntryKind::kMountPoint : WalkEntryKind::kFile;
      item.sizeBytes = mountRoot ? 0 : ClampSize(status.stx_size);
    } else if (S_ISDIR(status.stx_mode)) {
      item.kind = mountRoot ? WalkEntryKind::kMountPoint : WalkEntryKind::kFolder;
    } else if (S_ISLNK(status.stx_mode)) {
      item.kind = WalkEntryKind::kLink;
    } else {
      item.kind = WalkEntryKind::kSpecial;
    }
    return true;
  }

  const WalkOptions& options_;
  const ReadEntries read_;
  std::unique_ptr<char[]> buffer_;
};

// One open folder of the walk, and where the walk is in it.
struct Level {
  FileDescriptor fd;  // closed while the walk is far below
  dev_t device = 0;
  ino_t inode = 0;
  Listing listing;
  size_t next = 0;
  WalkEntry self;  // its entry in the level above
  int64_t bytes = 0;
};

// The identity of the open folder `fd`, and whether a mount begins there.
bool Identify(int fd, dev_t& device, ino_t& inode, bool* mountRoot = nullptr) {
  struct statx status {};
  if (statx(fd, "", AT_EMPTY_PATH, STATX_TYPE | STATX_INO, &status) != 0) return false;
  device = DeviceOf(status);
  inode = status.stx_ino;
  if (mountRoot) {
    *mountRoot = (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
  }
  return true;
}

class Walk {
 public:
  Walk(const WalkOptions& options, WalkVisitor& visitor) : options_(options), visitor_(visitor), reader_(options) {}

  WalkResult Run(int rootFd) {
    Level root;
    // Opened afresh, not duplicated: a duplicate would share (and move) the caller's position.
    root.fd = FileDescriptor(openat(rootFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.fd.valid() || !Identify(root.fd.get(), root.device, root.inode)) return {.complete = false};
    root.listing = reader_.Read(root.fd.get(), root.device);
    if (!root.listing.complete) result_.complete = false;
    visited_.insert({root.device, root.inode});
    levels_.push_back(std::move(root));

    while (true) {
      Level& level = levels_.back();
      if (stopping_ || level.next >= level.listing.items.size()) {
        if (levels_.size() == 1) break;
        Climb();
        continue;
      }
      if (options_.cancel.cancelled()) {
        result_.cancelled = true;
        stopping_ = true;
        continue;
      }
      const Item& item = level.listing.items[level.next++];
      WalkEntry entry = level.listing.EntryOf(item, static_cast<int>(levels_.size()), level.fd.get());
      switch (item.kind) {
        case WalkEntryKind::kFile:
          level.bytes = AddSizes(level.bytes, item.sizeBytes);
          VisitIfWanted(entry);
          break;
        case WalkEntryKind::kFolder:
          MeetFolder(entry);
          break;
        default:
          VisitIfWanted(entry);
          break;
      }
    }
    // A cancel that came after the last item still counts: the caller asked to stop.
    if (options_.cancel.cancelled()) result_.cancelled = true;
    return result_;
  }

 private:
  bool Wants(WalkEntryKind kind) const { return (options_.kinds & (1u << static_cast<unsigned>(kind))) != 0; }

  void VisitIfWanted(const WalkEntry& entry) {
    if (Wants(entry.kind)) visitor_.Visit(entry);
  }

  void MeetFolder(WalkEntry& entry) {
    if (options_.crossMounts && entry.hasStatus && visited_.contains({entry.device, entry.inode})) return;
    if (options_.order == WalkOrder::kPreOrder) VisitIfWanted(entry);
    const bool withinDepth = options_.maxDepth < 0 || entry.depth <= options_.maxDepth;
    if (!visitor_.Enter(entry) || !withinDepth || options_.cancel.cancelled()) {
      Finish(entry);
      return;
    }
    Level child;
    child.self = entry;
    child.fd = OpenFolderAt(levels_.back().fd.get(), entry.name.data());
    bool mountRoot = false;
    if (!child.fd.valid() || !Identify(child.fd.get(), child.device, child.inode, &mountRoot) ||
        !IsExpected(entry, child, mountRoot)) {
      Unreadable(entry);
      return;
    }
    child.listing = reader_.Read(child.fd.get(), options_.crossMounts ? child.device : levels_.front().device);
    if (!child.listing.opened) {
      Unreadable(entry);
      return;
    }
    if (!child.listing.complete) result_.complete = false;
    if (options_.crossMounts) visited_.insert({child.device, child.inode});
    levels_.push_back(std::move(child));
    if (levels_.size() > kHeldLevels) levels_[levels_.size() - 1 - kHeldLevels].fd.Reset(-1);
  }

  // Between the listing and the open the name may have come to name something else: another
  // folder, or a mount placed on it.
  bool IsExpected(const WalkEntry& entry, const Level& child, bool mountRoot) const {
    if (entry.hasStatus && (child.inode != entry.inode || child.device != entry.device)) return false;
    return options_.crossMounts || (!mountRoot && child.device == levels_.front().device);
  }

  void Unreadable(WalkEntry& entry) {
    result_.complete = false;
    visitor_.Unreadable(entry);
    Finish(entry);
  }

  // A folder met and not (or no longer) listed.
  void Finish(WalkEntry& entry) {
    entry.sizeBytes = 0;
    visitor_.Leave(entry);
    if (options_.order == WalkOrder::kPostOrder) VisitIfWanted(entry);
  }

  // Back from the deepest open folder to the one that holds it.
  void Climb() {
    Level finished = std::move(levels_.back());
    levels_.pop_back();
    Level& parent = levels_.back();
    if (!parent.fd.valid()) {
      FileDescriptor above(openat(finished.fd.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      dev_t device = 0;
      ino_t inode = 0;
      if (above.valid() && Identify(above.get(), device, inode) && device == parent.device && inode == parent.inode) {
        parent.fd = std::move(above);
      } else {
        // The tree was moved while the walk was in it: nothing more of it can be reached safely.
        result_.complete = false;
        stopping_ = true;
      }
    }
    WalkEntry& entry = finished.self;
    entry.sizeBytes = finished.bytes;
    entry.folderFd = parent.fd.get();
    visitor_.Leave(entry);
    if (options_.order == WalkOrder::kPostOrder) VisitIfWanted(entry);
    parent.bytes = AddSizes(parent.bytes, finished.bytes);
  }

  const WalkOptions& options_;
  WalkVisitor& visitor_;
  ListingReader reader_;
  std::vector<Level> levels_;
  std::set<std::pair<dev_t, ino_t>> visited_;  // folders listed, when mounts are crossed
  bool stopping_ = false;
  WalkResult result_;
};

}  // namespace

WalkResult WalkFolder(int rootFd, const WalkOptions& options, WalkVisitor& visitor) {
  Walk walk(options, visitor);
  return walk.Run(rootFd);
}

}  // namespace volmera_host::platform
