#include "native/platform/folder_walker.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <set>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/linux/walk_primitives.h"
#include "native/platform/saturating_size.h"

namespace volmera_host::platform {
namespace {

// Large enough that most folders come in one read.
constexpr size_t kReadBufferSize = 32 * 1024;
constexpr unsigned kStatusFields =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BLOCKS | STATX_NLINK;
// A thread takes its share of the read-ahead budget in blocks, and the visitor gives back what
// it took in blocks, so that neither needs the lock for every item.
constexpr size_t kCreditItems = 64;
constexpr size_t kCreditBytes = 8 * 1024;

// One listed item; its name lives in the listing's name store.
struct Item {
  size_t nameOffset = 0;
  uint16_t nameLength = 0;  // a name has at most 255 bytes
  uint16_t links = 0;
  WalkEntryKind kind = WalkEntryKind::kFile;
  bool hasStatus = false;
  unsigned char listedType = DT_UNKNOWN;  // the listing's own type
  bool left = false;       // gone since it was listed, or left unexamined: not part of the listing
  int64_t sizeBytes = 0;
  int64_t allocatedBytes = 0;
  int64_t modifiedTime = 0;
  mode_t mode = 0;
  uid_t owner = 0;
  dev_t device = 0;
  ino_t inode = 0;
};
static_assert(sizeof(Item) <= kWalkBytesPerItem);

size_t BytesOf(size_t nameLength) { return kWalkBytesPerItem + nameLength + 1; }

// What of a reading counts against the read-ahead budget.
struct Charge {
  size_t items = 0;
  size_t bytes = 0;
};

// A whole folder's items, read at once: the walk then needs its descriptor only to open the
// folders in it, and may close it while it is deep below.
struct Listing {
  std::vector<Item> items;
  std::vector<char> names;  // each NUL-terminated
  bool opened = false;      // the first read worked
  bool complete = true;
  Charge charged;           // read ahead: given back as the visitor takes the items

  WalkEntry EntryOf(const Item& item, int depth, int folderFd) const {
    return WalkEntry{.name = std::string_view(names.data() + item.nameOffset, item.nameLength),
                     .kind = item.kind,
                     .depth = depth,
                     .hasStatus = item.hasStatus,
                     .sizeBytes = item.sizeBytes,
                     .allocatedBytes = item.allocatedBytes,
                     .links = item.links,
                     .modifiedTime = item.modifiedTime,
                     .mode = item.mode,
                     .owner = item.owner,
                     .device = item.device,
                     .inode = item.inode,
                     .folderFd = folderFd};
  }
};
using SharedListing = std::shared_ptr<const Listing>;

// Reads the status of `item`, listed in the open folder `fd` on `device`; false when it is gone.
bool ExamineItem(const WalkOptions& options, int fd, dev_t device, const char* name, Item& item) {
  struct statx status {};
  // Cached attributes are good enough for sizes, and spare a network file system a round trip.
  if (statx(fd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, kStatusFields, &status) != 0) {
    if (errno == ENOENT) return false;
    // Listed but not examinable (a folder with read but no search permission): the
    // listing's own type still tells a folder from a file.
    item.kind = item.listedType == DT_DIR ? WalkEntryKind::kFolder : WalkEntryKind::kFile;
    return true;
  }
  item.hasStatus = true;
  item.mode = status.stx_mode;
  item.owner = status.stx_uid;
  item.device = DeviceOf(status);
  item.inode = status.stx_ino;
  item.modifiedTime = status.stx_mtime.tv_sec;
  item.links = LinksOf(status);
  const bool mountRoot = !options.crossMounts && IsMountRoot(status, device);
  if (S_ISREG(status.stx_mode)) {
    item.kind = mountRoot ? WalkEntryKind::kMountPoint : WalkEntryKind::kFile;
    item.sizeBytes = mountRoot ? 0 : ClampSize(status.stx_size);
    item.allocatedBytes = mountRoot ? 0 : AllocatedBytesOf(status);
  } else if (S_ISDIR(status.stx_mode)) {
    item.kind = mountRoot ? WalkEntryKind::kMountPoint : WalkEntryKind::kFolder;
    item.allocatedBytes = mountRoot ? 0 : AllocatedBytesOf(status);
  } else if (S_ISLNK(status.stx_mode)) {
    item.kind = WalkEntryKind::kLink;
  } else {
    item.kind = WalkEntryKind::kSpecial;
  }
  return true;
}

// What an examineFile threw, on whichever thread: it ends the walk as a cancel would, and
// WalkFolder throws it once every thread is done with the walk.
class Failure {
 public:
  void Catch() {
    std::lock_guard lock(mutex_);
    if (!thrown_) thrown_ = std::current_exception();
    failed_.store(true, std::memory_order_relaxed);
  }
  bool failed() const { return failed_.load(std::memory_order_relaxed); }
  void Rethrow() const {
    if (thrown_) std::rethrow_exception(thrown_);
  }

 private:
  std::mutex mutex_;
  std::exception_ptr thrown_;
  std::atomic<bool> failed_{false};
};

// Whether the walk is to stop: cancelled, or failed on one of its threads.
bool Ending(const WalkOptions& options, const Failure& failure) { return options.cancel.cancelled() || failure.failed(); }

// The examination of a listing's items, one statx each and most of a reading's time, in parts
// that any of the walk's threads may take: a folder of a hundred thousand files is then not
// examined by one thread while the others and the visitor wait for it.
class Examination {
 public:
  static constexpr size_t kPartItems = 256;

  // `abandoned`, when set, tells that nobody wants the listing any more.
  Examination(const WalkOptions& options, Failure& failure, int fd, dev_t device, Listing& listing,
              const std::atomic<bool>* abandoned)
      : options_(options), failure_(failure), fd_(fd), device_(device), listing_(listing), abandoned_(abandoned) {}

  size_t parts() const { return (listing_.items.size() + kPartItems - 1) / kPartItems; }
  void RunAll() {
    for (size_t part = 0; part < parts(); ++part) Run(part);
  }

  // Examines the items of `part`, or leaves them out when the walk is to stop. Throws nothing:
  // the part is one of many that other threads run, and what examineFile throws ends the walk.
  void Run(size_t part) noexcept {
    if (Ending(options_, failure_) || (abandoned_ && abandoned_->load(std::memory_order_relaxed))) {
      Skip(part);
      return;
    }
    try {
      for (size_t i = part * kPartItems, end = std::min(listing_.items.size(), i + kPartItems); i < end; ++i) {
        Item& item = listing_.items[i];
        const char* name = listing_.names.data() + item.nameOffset;
        if (Wanted(item, name) && !ExamineItem(options_, fd_, device_, name, item)) item.left = true;
      }
    } catch (...) {
      failure_.Catch();
      Skip(part);
    }
    options_.progress.Report();
  }
  // Leaves the items of `part` out unexamined: the listing is then incomplete.
  void Skip(size_t part) {
    for (size_t i = part * kPartItems, end = std::min(listing_.items.size(), i + kPartItems); i < end; ++i) {
      listing_.items[i].left = true;
    }
    skipped_.store(true, std::memory_order_relaxed);
  }
  // Once every part has run: the listing without the items left out.
  void Finish() {
    std::erase_if(listing_.items, [](const Item& item) { return item.left; });
    if (skipped_.load(std::memory_order_relaxed)) listing_.complete = false;
  }

 private:
  // Files, folders and items listed without a type are examined; a regular file only when the
  // walk's examineFile takes its name, and otherwise it stays a file without status. Links and
  // special items keep the kind their listing gave them.
  bool Wanted(const Item& item, const char* name) const {
    switch (item.listedType) {
      case DT_REG:
        return !options_.examineFile || options_.examineFile(std::string_view(name, item.nameLength));
      case DT_DIR:
      case DT_UNKNOWN:
        return true;
      default:
        return false;
    }
  }

  const WalkOptions& options_;
  Failure& failure_;
  const int fd_;
  const dev_t device_;
  Listing& listing_;
  const std::atomic<bool>* const abandoned_;
  std::atomic<bool> skipped_{false};
};

// What a reading on the walk's threads asks of them: room in the read-ahead budget before each
// item is kept (false stops the reading), and help with the examination.
class ReadingHelp {
 public:
  virtual ~ReadingHelp() = default;
  virtual bool Admit(size_t bytes, Listing& listing) = 0;
  virtual void Examine(Examination& examination) = 0;
  virtual const std::atomic<bool>* abandoned() const = 0;
};

class ListingReader {
 public:
  ListingReader(const WalkOptions& options, Failure& failure)
      : options_(options),
        failure_(failure),
        read_(options.readEntries ? options.readEntries : ReadEntries(SystemReadEntries)),
        buffer_(std::make_unique_for_overwrite<char[]>(kReadBufferSize)) {}

  // Lists the open folder `fd`, which lies on `device`, then examines what it holds; `help`,
  // when there is, admits each item and shares the examination out.
  Listing Read(int fd, dev_t device, ReadingHelp* help = nullptr) {
    Listing listing;
    for (;;) {
      const long read = read_(fd, buffer_.get(), kReadBufferSize);
      if (read <= 0) {
        listing.complete = read == 0;
        break;
      }
      listing.opened = true;
      bool admitted = true;
      for (long offset = 0; offset < read && admitted;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer_.get() + offset);
        offset += entry->d_reclen;
        admitted = Add(*entry, listing, help);
      }
      if (!admitted) {
        listing.complete = false;
        break;
      }
      options_.progress.Report();
      if (Ending(options_, failure_)) break;
    }
    if (listing.complete) listing.opened = true;
    Examination examination(options_, failure_, fd, device, listing, help ? help->abandoned() : nullptr);
    if (help) {
      help->Examine(examination);
    } else {
      examination.RunAll();
    }
    examination.Finish();
    return listing;
  }

 private:
  static bool Add(const LinuxDirent64& entry, Listing& listing, ReadingHelp* help) {
    const char* name = entry.d_name;
    if (IsDotOrDotDot(name)) return true;
    Item item;
    item.listedType = entry.d_type;
    switch (entry.d_type) {
      case DT_REG:
      case DT_DIR:
      case DT_UNKNOWN:
        break;  // its examination tells its kind
      case DT_LNK:
        item.kind = WalkEntryKind::kLink;
        break;
      default:
        item.kind = WalkEntryKind::kSpecial;
        break;
    }
    const size_t length = std::strlen(name);
    if (help && !help->Admit(BytesOf(length), listing)) return false;
    item.nameOffset = listing.names.size();
    item.nameLength = static_cast<uint16_t>(length);
    listing.names.insert(listing.names.end(), name, name + length + 1);
    listing.items.push_back(item);
    return true;
  }

  const WalkOptions& options_;
  Failure& failure_;
  const ReadEntries read_;
  std::unique_ptr<char[]> buffer_;
};

// Opens the folder `entry`, listed in the open folder `parentFd`: false when it is no longer
// what was listed (another folder came to bear the name, or a mount was placed on it
// meanwhile) or, unless mounts are crossed, when another mount begins there.
bool OpenListedFolder(int parentFd, const WalkEntry& entry, const WalkOptions& options, dev_t rootDevice,
                      FileDescriptor& fd, dev_t& device, ino_t& inode) {
  fd = OpenFolderAt(parentFd, entry.name.data());
  bool mountRoot = false;
  if (!fd.valid() || !Identify(fd.get(), device, inode, &mountRoot)) return false;
  if (entry.hasStatus && (inode != entry.inode || device != entry.device)) return false;
  return options.crossMounts || (!mountRoot && device == rootDevice);
}

bool WithinDepth(const WalkOptions& options, int depth) { return options.maxDepth < 0 || depth <= options.maxDepth; }

// ---------------------------------------------------------------------------------------------
// With threads, folders are read ahead on them one folder at a time, always the one the walk
// reaches first: a folder read that holds folders nobody has taken yet is a cursor, and a
// thread takes the next folder of the cursor that comes first in the walk. The folders inside a
// folder thus go before the ones beside it, so what is read ahead is what the walk needs
// soonest, and no subtree far ahead fills the budget while the walk still has the folders
// before it to go through. What the threads have read and the walk has not taken counts
// against the budget, and they wait at it; a folder the walk reaches before any thread has
// taken it, the walk reads itself.

struct Folder;
using SharedFolder = std::shared_ptr<Folder>;
using SharedDescriptor = std::shared_ptr<const FileDescriptor>;

// Orders cursors by the place in the walk of the next folder they give out.
struct EarlierCursor {
  bool operator()(const SharedFolder& a, const SharedFolder& b) const;
};
using CursorSet = std::set<SharedFolder, EarlierCursor>;

// A folder given out to be read, on a thread or by the walk, or the walk's root.
struct Folder {
  // Read: what it was charged is the pool's to give back; taken: the walk's, which goes into it.
  enum class State : uint8_t { kReading, kRead, kTaken, kUnreadable, kDropped };

  // Fixed when it is given out.
  SharedFolder parent;             // none for the root
  uint32_t item = 0;               // in the parent's listing
  int depth = 0;                   // its own: the root's is 0
  std::vector<uint32_t> position;  // the item indices from the root down to it: its place in the walk
  // Written by its reading before it is told read, then fixed.
  SharedListing listing;
  dev_t device = 0;
  ino_t inode = 0;
  std::vector<uint32_t> folders;  // the items of its listing that are folders to read
  std::atomic<bool> dropped{false};

  // Guarded by the pool's mutex.
  State state = State::kReading;
  bool needed = false;  // the walk waits for its reading
  SharedDescriptor fd;  // while it is a cursor, unless closed to spare descriptors
  // Its folders, in order, as far as they were given out or passed over: none for one passed
  // over, or dropped.
  std::vector<SharedFolder> children;
  bool cursor = false;
  CursorSet::iterator cursorAt{};

  uint32_t NextFolder() const { return folders[children.size()]; }
  WalkEntry Entry() const { return parent->listing->EntryOf(parent->listing->items[item], depth, -1); }
};

bool EarlierCursor::operator()(const SharedFolder& a, const SharedFolder& b) const {
  // The place of a cursor's next folder: its own position, then the folder's item index.
  auto at = [](const Folder& folder, size_t i) {
    return i < folder.position.size() ? folder.position[i] : folder.NextFolder();
  };
  const size_t aSize = a->position.size() + 1;
  const size_t bSize = b->position.size() + 1;
  for (size_t i = 0; i < std::min(aSize, bSize); ++i) {
    const uint32_t x = at(*a, i);
    const uint32_t y = at(*b, i);
    if (x != y) return x < y;
  }
  return aSize < bSize;
}

// The walk's threads, the cursors and the read-ahead budget. One lock guards it all, taken
// about twice per folder.
class Pool {
 public:
  Pool(const WalkOptions& options, Failure& failure, int threads)
      : options_(options),
        failure_(failure),
        budget_{std::max<size_t>(options.readAheadItems, 1), std::max<size_t>(options.readAheadBytes, BytesOf(255))} {
    try {
      for (int i = 0; i < threads; ++i) threads_.emplace_back(&Pool::Work, this);
    } catch (const std::system_error&) {
      // Fewer threads only read less ahead; with none the walk reads everything itself.
    }
  }
  ~Pool() {
    {
      std::lock_guard lock(mutex_);
      ending_ = true;
    }
    workToDo_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  Charge Peak() {
    std::lock_guard lock(mutex_);
    return peak_;
  }

  // The root, listed by the walk: its folders are given out from now on.
  SharedFolder Root(FileDescriptor fd, SharedListing listing, dev_t device, ino_t inode) {
    auto root = std::make_shared<Folder>();
    root->listing = std::move(listing);
    root->device = device;
    root->inode = inode;
    root->folders = FoldersToRead(*root);
    {
      std::lock_guard lock(mutex_);
      root->state = Folder::State::kTaken;
      rootDevice_ = device;
      rootFd_ = std::make_shared<const FileDescriptor>(std::move(fd));
      if (!root->folders.empty()) AddCursorLocked(root, rootFd_);
    }
    return root;
  }

  // The folder `ordinal` of `parent`, which the walk goes into: the one a thread took, or,
  // when none did, a new one that the walk is to read itself (`ours`), with `parent`'s
  // descriptor when it is still open. None when it is not a folder to read.
  struct Claimed {
    SharedFolder folder;
    bool ours = false;
    SharedDescriptor parentFd;
  };
  Claimed Claim(const SharedFolder& parent, size_t ordinal) {
    std::lock_guard lock(mutex_);
    if (ordinal < parent->children.size()) return {.folder = parent->children[ordinal], .ours = false, .parentFd = nullptr};
    if (ordinal >= parent->folders.size()) return {};
    Claimed claimed{.folder = nullptr, .ours = true, .parentFd = parent->fd};
    claimed.folder = TakeLocked(parent, ordinal, true);
    return claimed;
  }
  // The walk does not go into the folder `ordinal` of `parent`: what was read of it goes.
  void PassOver(const SharedFolder& parent, size_t ordinal) {
    std::vector<SharedFolder> released;
    std::lock_guard lock(mutex_);
    if (ordinal < parent->children.size()) {
      if (parent->children[ordinal]) DropLocked(std::move(parent->children[ordinal]), released);
    } else if (ordinal < parent->folders.size()) {
      TakeLocked(parent, ordinal, false);
    }
  }
  // The walk is done with `folder`, or turned it down: whatever of it is still read ahead goes.
  void Drop(SharedFolder folder) {
    std::vector<SharedFolder> released;
    std::lock_guard lock(mutex_);
    DropLocked(std::move(folder), released);
  }

  // Waits for the reading of `folder` to end; how it ended. A folder read is the walk's from
  // then on (taken), and so is what it was charged.
  Folder::State Await(Folder& folder) {
    std::unique_lock lock(mutex_);
    if (folder.state == Folder::State::kReading) {
      folder.needed = true;
      workToDo_.notify_all();  // a thread waiting at the budget in this very reading goes on
      while (folder.state == Folder::State::kReading) {
        if (jobs_.empty()) {
          pieceReady_.wait(lock);
        } else {
          RunPartLocked(*jobs_.front(), lock);
        }
      }
    }
    if (folder.state == Folder::State::kRead) folder.state = Folder::State::kTaken;
    return folder.state;
  }

  // Reads `folder` with `reader`, from `parentFd` when it is there; `ahead` charges what is
  // read to the budget.
  void Read(const SharedFolder& folder, SharedDescriptor parentFd, ListingReader& reader, bool ahead) {
    if (!parentFd) parentFd = DescriptorOf(folder->parent);
    FileDescriptor fd;
    std::shared_ptr<Listing> listing;
    if (parentFd && OpenListedFolder(parentFd->get(), folder->Entry(), options_, rootDevice_, fd, folder->device,
                                     folder->inode)) {
      const dev_t device = options_.crossMounts ? folder->device : rootDevice_;
      Help help(*this, *folder, ahead);
      listing = std::make_shared<Listing>(reader.Read(fd.get(), device, &help));
    }
    const bool read = listing && listing->opened;
    if (read) {
      folder->listing = listing;
      folder->folders = FoldersToRead(*folder);
    }
    std::lock_guard lock(mutex_);
    if (folder->state == Folder::State::kDropped) {
      if (listing) GiveBackLocked(listing->charged);
      return;
    }
    folder->state = read ? Folder::State::kRead : Folder::State::kUnreadable;
    if (read && !folder->folders.empty()) AddCursorLocked(folder, std::make_shared<const FileDescriptor>(std::move(fd)));
    if (folder->needed) pieceReady_.notify_all();
  }

  // Room for the next item of `listing` in `folder`'s reading, `bytes` of it: from the thread's
  // credit, topped up from the budget, waited for while the budget is spent. The folder the
  // walk waits for is read at once, outside the budget. False when the reading is to stop.
  bool Admit(Folder& folder, Charge& credit, size_t bytes, Listing& listing) {
    if (credit.items == 0 || credit.bytes < bytes) {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (ending_ || folder.dropped.load(std::memory_order_relaxed) || Ending(options_, failure_)) {
          return false;
        }
        if (folder.needed) return true;  // not read ahead: not charged
        const Charge free{budget_.items - std::min(budget_.items, held_.items),
                          budget_.bytes - std::min(budget_.bytes, held_.bytes)};
        const Charge need{credit.items == 0 ? size_t{1} : 0, bytes > credit.bytes ? bytes - credit.bytes : 0};
        if (free.items >= need.items && free.bytes >= need.bytes) {
          const Charge taken{
              std::max(need.items, std::min(free.items, kCreditItems - std::min(kCreditItems, credit.items))),
              std::max(need.bytes, std::min(free.bytes, kCreditBytes - std::min(kCreditBytes, credit.bytes)))};
          credit.items += taken.items;
          credit.bytes += taken.bytes;
          held_.items += taken.items;
          held_.bytes += taken.bytes;
          peak_.items = std::max(peak_.items, held_.items);
          peak_.bytes = std::max(peak_.bytes, held_.bytes);
          break;
        }
        workToDo_.wait(lock);
      }
    }
    credit.items -= 1;
    credit.bytes -= bytes;
    listing.charged.items += 1;
    listing.charged.bytes += bytes;
    return true;
  }
  // Gives back to the budget what the walk took, or a thread's unused credit.
  void GiveBack(Charge charge) {
    if (charge.items == 0 && charge.bytes == 0) return;
    std::lock_guard lock(mutex_);
    GiveBackLocked(charge);
  }

 private:
  // A reading of one folder on the walk's threads: read ahead, admitted item by item against the
  // budget; its examination shared out.
  class Help final : public ReadingHelp {
   public:
    Help(Pool& pool, Folder& folder, bool ahead) : pool_(pool), folder_(folder), ahead_(ahead) {}
    ~Help() override { pool_.GiveBack(credit_); }
    bool Admit(size_t bytes, Listing& listing) override {
      return !ahead_ || pool_.Admit(folder_, credit_, bytes, listing);
    }
    void Examine(Examination& examination) override { pool_.Examine(examination); }
    const std::atomic<bool>* abandoned() const override { return &folder_.dropped; }

   private:
    Pool& pool_;
    Folder& folder_;
    const bool ahead_;
    Charge credit_;
  };

  // An examination given out in parts: the next part to give, and how many have run.
  struct Job {
    Examination* examination;
    size_t parts;
    size_t next = 0;
    size_t done = 0;
  };

  // Runs the examination, its parts shared with the threads and with the walk while it waits.
  void Examine(Examination& examination) {
    Job job{.examination = &examination, .parts = examination.parts()};
    if (job.parts < 2) {
      examination.RunAll();
      return;
    }
    std::unique_lock lock(mutex_);
    jobs_.push_back(&job);
    workToDo_.notify_all();
    pieceReady_.notify_all();
    while (job.next < job.parts) RunPartLocked(job, lock);
    partsDone_.wait(lock, [&] { return job.done == job.parts; });
  }

  // Runs the next part of `job`, outside the lock, which is held before and after.
  void RunPartLocked(Job& job, std::unique_lock<std::mutex>& lock) {
    const size_t part = job.next++;
    if (job.next == job.parts) jobs_.erase(std::find(jobs_.begin(), jobs_.end(), &job));
    const bool skip = ending_;
    lock.unlock();
    if (skip) {
      job.examination->Skip(part);
    } else {
      job.examination->Run(part);
    }
    lock.lock();
    if (++job.done == job.parts) partsDone_.notify_all();
  }

  bool HasRoomLocked() const { return held_.items < budget_.items && held_.bytes < budget_.bytes; }

  void GiveBackLocked(Charge charge) {
    held_.items -= std::min(held_.items, charge.items);
    held_.bytes -= std::min(held_.bytes, charge.bytes);
    workToDo_.notify_all();
  }

  // The items of `folder`'s listing that are folders to read: none below the depth limit, nor
  // in a folder that is one of those above it again (a bind mount of one, when mounts are
  // crossed), which the walk leaves out.
  std::vector<uint32_t> FoldersToRead(const Folder& folder) const {
    std::vector<uint32_t> folders;
    if (!WithinDepth(options_, folder.depth + 1)) return folders;
    if (options_.crossMounts) {
      for (const Folder* above = folder.parent.get(); above; above = above->parent.get()) {
        if (above->device == folder.device && above->inode == folder.inode) return folders;
      }
    }
    const std::vector<Item>& items = folder.listing->items;
    for (size_t i = 0; i < items.size(); ++i) {
      if (items[i].kind == WalkEntryKind::kFolder) folders.push_back(static_cast<uint32_t>(i));
    }
    return folders;
  }

  // Gives out the folders of `parent` up to `ordinal`, those before it untaken passed over,
  // and, with `make`, the one at `ordinal` to be read.
  SharedFolder TakeLocked(const SharedFolder& parent, size_t ordinal, bool make) {
    SharedDescriptor fd = parent->fd;
    RemoveCursorLocked(*parent);
    parent->children.resize(ordinal);
    SharedFolder child;
    if (make) {
      child = std::make_shared<Folder>();
      child->parent = parent;
      child->item = parent->folders[ordinal];
      child->depth = parent->depth + 1;
      child->position = parent->position;
      child->position.push_back(child->item);
    }
    parent->children.push_back(child);
    if (parent->children.size() < parent->folders.size()) AddCursorLocked(parent, std::move(fd));
    return child;
  }

  void AddCursorLocked(const SharedFolder& folder, SharedDescriptor fd) {
    folder->cursorAt = cursors_.insert(folder).first;
    folder->cursor = true;
    if (fd) {
      folder->fd = std::move(fd);
      ++openCursors_;
    }
    // Past the bound, the cursors the walk reaches last give up their descriptors first; they
    // are opened again from the folders above them when their turn comes.
    for (auto it = cursors_.rbegin(); openCursors_ > kWalkOpenAhead && it != cursors_.rend(); ++it) {
      if (!(*it)->fd) continue;
      (*it)->fd.reset();
      --openCursors_;
    }
    workToDo_.notify_all();
  }
  void RemoveCursorLocked(Folder& folder) {
    if (!folder.cursor) return;
    cursors_.erase(folder.cursorAt);
    folder.cursor = false;
    if (folder.fd) {
      folder.fd.reset();
      --openCursors_;
    }
  }

  // `folder` and everything read beneath it go; what they were charged comes back. The
  // folders are handed to `released`, to be destroyed outside the lock.
  void DropLocked(SharedFolder folder, std::vector<SharedFolder>& released) {
    std::vector<SharedFolder> dropping{std::move(folder)};
    while (!dropping.empty()) {
      SharedFolder next = std::move(dropping.back());
      dropping.pop_back();
      if (next->state == Folder::State::kDropped) continue;
      if (next->state == Folder::State::kRead) GiveBackLocked(next->listing->charged);
      next->state = Folder::State::kDropped;
      next->dropped = true;
      RemoveCursorLocked(*next);
      for (SharedFolder& child : next->children) {
        if (child) dropping.push_back(std::move(child));
      }
      next->children.clear();
      released.push_back(std::move(next));
    }
  }

  // An open descriptor of the folder `folder`, read before: its own, or opened again from the
  // nearest folder above it that is still open, checking at each step that it is the one read.
  SharedDescriptor DescriptorOf(const SharedFolder& folder) {
    std::vector<Folder*> down;
    SharedDescriptor fd;
    {
      std::lock_guard lock(mutex_);
      for (Folder* at = folder.get(); !fd; at = at->parent.get()) {
        if (at->fd) {
          fd = at->fd;
        } else if (!at->parent) {
          fd = rootFd_;
        } else {
          down.push_back(at);
        }
      }
    }
    for (auto it = down.rbegin(); it != down.rend(); ++it) {
      FileDescriptor next;
      dev_t device = 0;
      ino_t inode = 0;
      if (!OpenListedFolder(fd->get(), (*it)->Entry(), options_, rootDevice_, next, device, inode) ||
          device != (*it)->device || inode != (*it)->inode) {
        return nullptr;
      }
      fd = std::make_shared<const FileDescriptor>(std::move(next));
    }
    std::lock_guard lock(mutex_);
    if (folder->cursor && !folder->fd) {
      folder->fd = fd;
      ++openCursors_;
    }
    return fd;
  }

  void Work() {
    ListingReader reader(options_, failure_);
    std::unique_lock lock(mutex_);
    for (;;) {
      workToDo_.wait(lock, [&] { return ending_ || !jobs_.empty() || (!cursors_.empty() && HasRoomLocked()); });
      if (ending_) return;
      if (!jobs_.empty()) {
        RunPartLocked(*jobs_.front(), lock);
        continue;
      }
      const SharedFolder parent = *cursors_.begin();
      SharedDescriptor parentFd = parent->fd;
      SharedFolder folder = TakeLocked(parent, parent->children.size(), true);
      lock.unlock();
      Read(folder, std::move(parentFd), reader, true);
      folder.reset();
      lock.lock();
    }
  }

  const WalkOptions& options_;
  Failure& failure_;
  const Charge budget_;
  std::mutex mutex_;
  std::condition_variable workToDo_;  // a cursor added, room in the budget, a reading needed, a job
  std::condition_variable pieceReady_;  // a needed reading ended, a job
  std::condition_variable partsDone_;   // every part of a job has run
  std::vector<Job*> jobs_;              // examinations with parts to give, oldest first
  CursorSet cursors_;
  size_t openCursors_ = 0;  // cursors holding their descriptor
  dev_t rootDevice_ = 0;
  SharedDescriptor rootFd_;
  Charge held_;  // read ahead, not yet taken by the walk, with the threads' unused credit
  Charge peak_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// One open folder of the walk, and where the walk is in it.
struct Level {
  FileDescriptor fd;  // closed while the walk is far below; none in a walk with threads
  dev_t device = 0;
  ino_t inode = 0;
  SharedListing listing;
  size_t next = 0;
  WalkEntry self;  // its entry in the level above
  int64_t bytes = 0;
  // With threads: the folder as the pool knows it, how many of its folders the walk has met,
  // and of its listing's charge what is still to be given back.
  SharedFolder folder;
  size_t foldersMet = 0;
  Charge owed;
};

class Walk {
 public:
  // Visits through `visitor`; with `pool`, folders are read ahead on its threads.
  Walk(const WalkOptions& options, Failure& failure, WalkVisitor& visitor, Pool* pool)
      : options_(options), failure_(failure), visitor_(visitor), pool_(pool), reader_(options, failure) {}
  // However the walk ended (a visitor may throw), what the pool read for it goes: its folders
  // hold each other (a folder its parent, and its children) until they are dropped.
  ~Walk() {
    if (pool_ && !levels_.empty()) pool_->Drop(std::move(levels_.front().folder));
  }

  WalkResult Run(int rootFd);

 private:
  bool Stopped() const { return Ending(options_, failure_); }
  bool Wants(WalkEntryKind kind) const { return (options_.kinds & (1u << static_cast<unsigned>(kind))) != 0; }
  dev_t ListedDevice(dev_t device) const { return options_.crossMounts ? device : levels_.front().device; }

  void Loop();
  void VisitIfWanted(const WalkEntry& entry) {
    if (Wants(entry.kind)) visitor_.Visit(entry);
  }
  void MeetFolder(WalkEntry& entry);
  void PassOver(size_t ordinal);
  void ReadHere(WalkEntry& entry);
  void TakeRead(WalkEntry& entry, size_t ordinal);
  void Push(Level child);
  void Unreadable(WalkEntry& entry);
  void Finish(WalkEntry& entry);
  void GiveBack(Charge charge);
  void GiveBackNow();
  void Climb();

  const WalkOptions& options_;
  Failure& failure_;
  WalkVisitor& visitor_;
  Pool* const pool_;
  ListingReader reader_;
  std::vector<Level> levels_;
  std::set<std::pair<dev_t, ino_t>> visited_;  // folders listed, when mounts are crossed
  bool stopping_ = false;
  WalkResult result_;
  Charge givenBack_;  // taken by the visitor, not yet given back to the budget
};

// The caller's folder, opened afresh so that the walk does not move the caller's position in
// it; a folder that may be read but not searched cannot be opened through ".", and is then
// shared, from its start.
FileDescriptor ReopenFolder(int fd) {
  FileDescriptor fresh(openat(fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fresh.valid() || errno != EACCES) return fresh;
  fresh.Reset(fcntl(fd, F_DUPFD_CLOEXEC, 0));
  if (fresh.valid()) lseek(fresh.get(), 0, SEEK_SET);
  return fresh;
}

WalkResult Walk::Run(int rootFd) {
  Level root;
  root.fd = ReopenFolder(rootFd);
  if (!root.fd.valid() || !Identify(root.fd.get(), root.device, root.inode)) {
    return {.complete = false, .rootUnreadable = true};
  }
  root.listing = std::make_shared<Listing>(reader_.Read(root.fd.get(), root.device));
  if (!root.listing->opened) return {.complete = false, .rootUnreadable = true};
  if (!root.listing->complete) result_.complete = false;
  visited_.insert({root.device, root.inode});
  if (pool_) root.folder = pool_->Root(std::move(root.fd), root.listing, root.device, root.inode);
  levels_.push_back(std::move(root));
  Loop();
  GiveBackNow();
  // A cancel that came after the last item still counts: the caller asked to stop.
  if (options_.cancel.cancelled()) result_.cancelled = true;
  return result_;
}

void Walk::Loop() {
  while (true) {
    Level& level = levels_.back();
    if (stopping_ || level.next >= level.listing->items.size()) {
      if (levels_.size() == 1) break;
      Climb();
      continue;
    }
    if (Stopped()) {
      result_.cancelled = true;
      stopping_ = true;
      continue;
    }
    const Item& item = level.listing->items[level.next++];
    options_.progress.Report();
    if (level.owed.items > 0) {
      const Charge taken{1, std::min(level.owed.bytes, BytesOf(item.nameLength))};
      level.owed.items -= taken.items;
      level.owed.bytes -= taken.bytes;
      GiveBack(taken);
    }
    WalkEntry entry = level.listing->EntryOf(item, static_cast<int>(levels_.size()), level.fd.get());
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
}

void Walk::MeetFolder(WalkEntry& entry) {
  const size_t ordinal = levels_.back().foldersMet++;
  if (options_.crossMounts && entry.hasStatus && visited_.contains({entry.device, entry.inode})) {
    PassOver(ordinal);
    return;
  }
  if (options_.order == WalkOrder::kPreOrder) VisitIfWanted(entry);
  if (!visitor_.Enter(entry) || !WithinDepth(options_, entry.depth) || Stopped()) {
    PassOver(ordinal);
    Finish(entry);
    return;
  }
  if (pool_) {
    TakeRead(entry, ordinal);
  } else {
    ReadHere(entry);
  }
}

void Walk::PassOver(size_t ordinal) {
  if (pool_) pool_->PassOver(levels_.back().folder, ordinal);
}

// Into a folder the visitor entered, read here.
void Walk::ReadHere(WalkEntry& entry) {
  Level child;
  child.self = entry;
  if (!OpenListedFolder(levels_.back().fd.get(), entry, options_, levels_.front().device, child.fd, child.device,
                        child.inode)) {
    Unreadable(entry);
    return;
  }
  child.listing = std::make_shared<Listing>(reader_.Read(child.fd.get(), ListedDevice(child.device)));
  if (!child.listing->opened) {
    Unreadable(entry);
    return;
  }
  Push(std::move(child));
}

// Into a folder the visitor entered, in a walk with threads: as a thread read it, waited for
// while it reads, or read here when no thread has taken it.
void Walk::TakeRead(WalkEntry& entry, size_t ordinal) {
  Pool::Claimed claimed = pool_->Claim(levels_.back().folder, ordinal);
  if (!claimed.folder) {
    Unreadable(entry);
    return;
  }
  if (claimed.ours) pool_->Read(claimed.folder, std::move(claimed.parentFd), reader_, false);
  GiveBackNow();  // what a thread may be waiting for
  const Folder::State state = pool_->Await(*claimed.folder);
  if (state != Folder::State::kTaken || Stopped()) {
    if (state == Folder::State::kTaken) GiveBack(claimed.folder->listing->charged);
    pool_->Drop(std::move(claimed.folder));
    if (Stopped()) {
      Finish(entry);
    } else {
      Unreadable(entry);
    }
    return;
  }
  Level child;
  child.self = entry;
  child.device = claimed.folder->device;
  child.inode = claimed.folder->inode;
  child.listing = claimed.folder->listing;
  child.owed = child.listing->charged;
  child.folder = std::move(claimed.folder);
  Push(std::move(child));
}

void Walk::Push(Level child) {
  if (!child.listing->complete) result_.complete = false;
  if (options_.crossMounts) visited_.insert({child.device, child.inode});
  levels_.push_back(std::move(child));
  if (levels_.size() > kWalkHeldFolders) levels_[levels_.size() - 1 - kWalkHeldFolders].fd.Reset(-1);
}

void Walk::Unreadable(WalkEntry& entry) {
  result_.complete = false;
  visitor_.Unreadable(entry);
  Finish(entry);
}

// A folder met and not (or no longer) listed.
void Walk::Finish(WalkEntry& entry) {
  entry.sizeBytes = 0;
  visitor_.Leave(entry);
  if (options_.order == WalkOrder::kPostOrder) VisitIfWanted(entry);
}

void Walk::GiveBack(Charge charge) {
  givenBack_.items += charge.items;
  givenBack_.bytes += charge.bytes;
  if (givenBack_.items >= kCreditItems) GiveBackNow();
}

void Walk::GiveBackNow() {
  if (!pool_) return;
  pool_->GiveBack(givenBack_);
  givenBack_ = {};
}

// Back from the deepest open folder to the one that holds it.
void Walk::Climb() {
  Level finished = std::move(levels_.back());
  levels_.pop_back();
  if (pool_) {
    GiveBack(finished.owed);  // items left untaken after a stop
    pool_->Drop(std::move(finished.folder));
  }
  Level& parent = levels_.back();
  if (!pool_ && !parent.fd.valid()) {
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

}  // namespace

WalkResult WalkFolder(int rootFd, const WalkOptions& options, WalkVisitor& visitor) {
  Failure failure;
  WalkResult result;
  {
    std::unique_ptr<Pool> pool =
        options.threads > 0 ? std::make_unique<Pool>(options, failure, options.threads) : nullptr;
    Walk walk(options, failure, visitor, pool.get());
    result = walk.Run(rootFd);
    if (pool) {
      const Charge peak = pool->Peak();
      result.readAheadPeakItems = peak.items;
      result.readAheadPeakBytes = peak.bytes;
    }
  }  // the walk's threads are joined: none uses what examineFile threw any more
  failure.Rethrow();
  return result;
}

}  // namespace volmera_host::platform
