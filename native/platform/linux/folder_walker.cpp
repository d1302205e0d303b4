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
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/saturating_size.h"

namespace volmera_host::platform {
namespace {

// Large enough that most folders come in one read.
constexpr size_t kReadBufferSize = 32 * 1024;
constexpr size_t kNoItem = static_cast<size_t>(-1);
constexpr unsigned kStatusFields = STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME;
// A thread takes its share of the read-ahead budget in blocks, and the visitor gives back what
// it took in blocks, so that neither needs the lock for every item.
constexpr size_t kCreditItems = 64;
constexpr size_t kCreditBytes = 8 * 1024;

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
  uint16_t nameLength = 0;  // a name has at most 255 bytes
  WalkEntryKind kind = WalkEntryKind::kFile;
  bool hasStatus = false;
  int64_t sizeBytes = 0;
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
                     .modifiedTime = item.modifiedTime,
                     .mode = item.mode,
                     .owner = item.owner,
                     .device = item.device,
                     .inode = item.inode,
                     .folderFd = folderFd};
  }
};
using SharedListing = std::shared_ptr<const Listing>;

// Asked before each item is kept: false stops the reading.
class ItemGate {
 public:
  virtual ~ItemGate() = default;
  virtual bool Admit(size_t bytes, Listing& listing) = 0;
};

class ListingReader {
 public:
  ListingReader(const WalkOptions& options)
      : options_(options),
        read_(options.readEntries ? options.readEntries : ReadEntries(SystemReadEntries)),
        buffer_(std::make_unique_for_overwrite<char[]>(kReadBufferSize)) {}

  // Lists the open folder `fd`, which lies on `device`; `gate`, when there is one, admits each
  // item.
  Listing Read(int fd, dev_t device, ItemGate* gate = nullptr) {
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
        admitted = Add(fd, device, *entry, listing, gate);
      }
      if (!admitted) {
        listing.complete = false;
        break;
      }
      if (options_.cancel.cancelled()) break;
    }
    if (listing.complete) listing.opened = true;
    return listing;
  }

 private:
  bool Add(int fd, dev_t device, const LinuxDirent64& entry, Listing& listing, ItemGate* gate) const {
    const char* name = entry.d_name;
    if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'))) return true;
    Item item;
    switch (entry.d_type) {
      case DT_REG:
      case DT_DIR:
      case DT_UNKNOWN:
        if (!Examine(fd, device, name, entry.d_type, item)) return true;  // gone since it was listed
        break;
      case DT_LNK:
        item.kind = WalkEntryKind::kLink;
        break;
      default:
        item.kind = WalkEntryKind::kSpecial;
        break;
    }
    const size_t length = std::strlen(name);
    if (gate && !gate->Admit(BytesOf(length), listing)) return false;
    item.nameOffset = listing.names.size();
    item.nameLength = static_cast<uint16_t>(length);
    listing.names.insert(listing.names.end(), name, name + length + 1);
    listing.items.push_back(item);
    return true;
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

// ---------------------------------------------------------------------------------------------
// With threads, subtrees are read on them, depth first as the walk itself would, and each
// folder's listing is handed over as a piece the moment it is read: the walk goes through the
// pieces of a subtree in the order they come, waiting at most for the one folder it needs
// next. The walk gives the threads more of the folders it has not reached whenever they have
// room, and a thread hands part of its subtree on to threads that have nothing to do, so that
// a tree of long narrow branches keeps them all busy; its stream then holds a piece that
// points to the part handed on. What the threads have read and the walk has not taken is
// counted against the read-ahead budget, and they wait at it.

struct Task;

// What became of one folder, in walk order: every folder within the depth limit that the
// reading meets has exactly one piece, and a listed folder's pieces follow it.
struct Piece {
  enum class Kind : uint8_t {
    kListed,      // then the pieces of its folders
    kUnreadable,  // could not be opened or read
    kRepeat,      // a folder listed before in this subtree (a bind mount): left out
    kHandedOn,    // read by another thread: the pieces follow in `task`'s stream
  };
  Kind kind = Kind::kUnreadable;
  SharedListing listing{};       // kListed
  std::shared_ptr<Task> task{};  // kHandedOn
  dev_t device = 0;
  ino_t inode = 0;
};

// Orders subtrees for threads as the walk reaches them.
struct EarlierInWalk {
  bool operator()(const std::shared_ptr<Task>& a, const std::shared_ptr<Task>& b) const;
};
using TaskQueue = std::multiset<std::shared_ptr<Task>, EarlierInWalk>;

// A subtree for a thread: its folder, opened and checked by the walk, and the pieces read.
struct Task {
  enum class State : uint8_t {
    kQueued,
    kRunning,
    kDone,   // every piece is in `pieces`
    kTaken,  // read by the walk itself, or given up
  };
  FileDescriptor fd;
  dev_t device = 0;
  ino_t inode = 0;
  int depth = 0;  // the folder's own
  State state = State::kQueued;
  std::atomic<bool> abandoned{false};
  bool needed = false;  // the walk waits for its next piece
  // Where it stands in the whole walk: the item indices of the folders down to it.
  std::vector<uint32_t> position;
  TaskQueue::iterator inQueue{};
  std::deque<Piece> pieces;  // read, not yet taken by the walk
};

bool EarlierInWalk::operator()(const std::shared_ptr<Task>& a, const std::shared_ptr<Task>& b) const {
  return a->position < b->position;
}

class Pool;

// One open folder of the walk, and where the walk is in it.
struct Level {
  FileDescriptor fd;  // closed while the walk is far below; none for a folder read on a thread
  dev_t device = 0;
  ino_t inode = 0;
  SharedListing listing;
  size_t next = 0;
  WalkEntry self;  // its entry in the level above
  size_t indexInParent = 0;
  int64_t bytes = 0;
  // A folder read on a thread: the stream its folders' pieces come from, and whether it is
  // that stream's first folder (done with the stream when done with it).
  std::shared_ptr<Task> source;
  bool sourceRoot = false;
  Charge owed;  // of its listing's charge, what is still to be given back
  // A folder read here: the subtrees of its folders handed to threads, by item index.
  std::vector<std::pair<size_t, std::shared_ptr<Task>>> tasks;
  size_t nextTask = 0;
  size_t splitFrom = 0;  // items before this are not handed to threads
};

class Walk {
 public:
  // Visits through `visitor`; with `pool`, hands subtrees to its threads. A thread's walk has
  // no visitor: it reads `task` into the task's stream.
  Walk(const WalkOptions& options, WalkVisitor* visitor, Pool* pool, Task* task = nullptr)
      : options_(options),
        visitor_(visitor),
        pool_(pool),
        task_(task),
        baseDepth_(task ? task->depth : 0),
        reader_(options) {}

  WalkResult Run(int rootFd);
  // Reads the subtree of the walk's task into its stream (a thread's part).
  void Record();

 private:
  bool Stopped() const {
    return options_.cancel.cancelled() || (task_ && task_->abandoned.load(std::memory_order_relaxed));
  }
  bool Recording() const { return visitor_ == nullptr; }
  bool Wants(WalkEntryKind kind) const { return (options_.kinds & (1u << static_cast<unsigned>(kind))) != 0; }
  bool WithinDepth(int depth) const { return options_.maxDepth < 0 || depth <= options_.maxDepth; }

  void Loop();
  void VisitIfWanted(const WalkEntry& entry) {
    if (!Recording() && Wants(entry.kind)) visitor_->Visit(entry);
  }
  SharedListing ReadListing(int fd, dev_t device);
  void MeetFolder(WalkEntry& entry, size_t index);
  void RecordFolder(const WalkEntry& entry, size_t index, std::shared_ptr<Task> handed);
  void GoInto(WalkEntry& entry, size_t index, std::optional<Piece> piece, std::shared_ptr<Task> handed);
  void Follow(WalkEntry& entry, size_t index, const std::shared_ptr<Task>& task);
  void ReadLive(WalkEntry& entry, size_t index, FileDescriptor fd, dev_t device, ino_t inode);
  bool OpenChild(int parentFd, const WalkEntry& entry, FileDescriptor& fd, dev_t& device, ino_t& inode) const;
  void PushLive(Level child);
  void PushStreamed(WalkEntry& entry, size_t index, Piece piece, std::shared_ptr<Task> source, bool sourceRoot);
  std::shared_ptr<Task> HandedAt(Level& level, size_t index);
  void SplitChildren(Level& level, size_t entered);
  void Unreadable(WalkEntry& entry);
  void Missing(WalkEntry& entry);
  std::optional<Piece> NextPiece(Task& source);
  void Finish(WalkEntry& entry);
  void Skip(std::optional<Piece> piece, Task& source, int depth);
  void AbandonRest(Level& level);
  void GiveBack(Charge charge);
  void GiveBackNow();
  void Climb();

  const WalkOptions& options_;
  WalkVisitor* const visitor_;
  Pool* const pool_;
  Task* const task_;
  const int baseDepth_;
  ListingReader reader_;
  std::vector<Level> levels_;
  std::set<std::pair<dev_t, ino_t>> visited_;  // folders listed, when mounts are crossed
  bool stopping_ = false;
  WalkResult result_;
  Charge givenBack_;  // taken by the visitor, not yet given back to the budget
};

// The walk's threads, the subtrees waiting for them (the one the walk needs next first) and
// the read-ahead budget. One lock guards it all, taken about once per folder.
class Pool {
 public:
  Pool(const WalkOptions& options, int threads)
      : options_(options),
        maxQueued_(kWalkQueuedPerThread * threads),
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

  // Sets aside room for this many more subtrees, to be given back through Queue. The walk
  // asks for all the room there is; a thread that reads a subtree, only for the threads that
  // have nothing to do, and only while the budget has room, so that it hands on part of its
  // own work to them alone.
  size_t Reserve(bool forIdleThreads) {
    std::lock_guard lock(mutex_);
    const size_t used = queue_.size() + reserved_;
    size_t room = threads_.empty() || used >= maxQueued_ ? 0 : maxQueued_ - used;
    if (forIdleThreads) room = !HasRoomLocked() || idle_ <= used ? 0 : std::min(room, idle_ - used);
    reserved_ += room;
    return room;
  }
  // Queues `tasks`; the threads take the one the walk reaches first first. `reserved` is the
  // room set aside for them.
  void Queue(const std::vector<std::shared_ptr<Task>>& tasks, size_t reserved) {
    {
      std::lock_guard lock(mutex_);
      reserved_ -= reserved;
      if (tasks.empty()) return;
      for (const std::shared_ptr<Task>& task : tasks) task->inQueue = queue_.insert(task);
    }
    workToDo_.notify_all();
  }

  // For the walk reaching `task`: true when a thread reads it, and its pieces are to be
  // taken; false when no thread has started on it, and the walk then reads it itself.
  bool Begin(Task& task) {
    std::lock_guard lock(mutex_);
    if (task.state != Task::State::kQueued) return true;
    queue_.erase(task.inQueue);
    task.state = Task::State::kTaken;
    return false;
  }
  // The next piece of `task`'s stream, waited for; nothing when the stream ended short (its
  // reading stopped or failed).
  std::optional<Piece> Next(Task& task) {
    std::unique_lock lock(mutex_);
    if (task.pieces.empty() && task.state == Task::State::kRunning) {
      task.needed = true;
      workToDo_.notify_all();  // a thread waiting at the budget for this very reading goes on
      pieceReady_.wait(lock, [&] { return !task.pieces.empty() || task.state != Task::State::kRunning; });
      task.needed = false;
    }
    if (task.pieces.empty()) return std::nullopt;
    Piece piece = std::move(task.pieces.front());
    task.pieces.pop_front();
    return piece;
  }
  // A thread's reading of `task` met its next folder.
  void Emit(Task& task, Piece piece) {
    {
      std::lock_guard lock(mutex_);
      if (!task.abandoned.load(std::memory_order_relaxed)) {
        task.pieces.push_back(std::move(piece));
        if (task.needed) pieceReady_.notify_all();
        return;
      }
    }
    Drop(std::move(piece));
  }

  // Room for the next item of `listing` on `task`'s thread, `bytes` of it: from the thread's
  // credit, topped up from the budget, waited for while the budget is spent. The folder the
  // walk waits for is read at once, outside the budget. False when the reading is to stop.
  bool Admit(Task& task, Charge& credit, size_t bytes, Listing& listing) {
    if (credit.items == 0 || credit.bytes < bytes) {
      std::unique_lock lock(mutex_);
      for (;;) {
        if (ending_ || task.abandoned.load(std::memory_order_relaxed) || options_.cancel.cancelRequested()) {
          return false;
        }
        if (task.needed) return true;  // not read ahead: not charged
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
        ++budgetWaiters_;
        workToDo_.wait(lock);
        --budgetWaiters_;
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
    held_.items -= std::min(held_.items, charge.items);
    held_.bytes -= std::min(held_.bytes, charge.bytes);
    if (budgetWaiters_ > 0 || idle_ > 0) workToDo_.notify_all();
  }

  // `task` is no longer wanted, nor anything handed on from within it; its reading stops.
  void Abandon(Task& task) {
    std::deque<Piece> pieces;
    {
      std::lock_guard lock(mutex_);
      if (task.state == Task::State::kQueued) queue_.erase(task.inQueue);
      if (task.state != Task::State::kRunning) task.state = Task::State::kTaken;
      task.abandoned = true;
      pieces.swap(task.pieces);
    }
    workToDo_.notify_all();
    for (Piece& piece : pieces) Drop(std::move(piece));
  }
  // A piece no one will take: what it was charged goes back, and what it hands on is given up.
  void Drop(Piece piece) {
    if (piece.listing) GiveBack(piece.listing->charged);
    if (piece.task) Abandon(*piece.task);
  }

 private:
  bool HasRoomLocked() const { return held_.items < budget_.items && held_.bytes < budget_.bytes; }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      workToDo_.wait(lock, [&] { return ending_ || (!queue_.empty() && HasRoomLocked()); });
      --idle_;
      if (ending_) return;
      std::shared_ptr<Task> task = *queue_.begin();
      queue_.erase(queue_.begin());
      task->state = Task::State::kRunning;
      lock.unlock();
      try {
        Walk(options_, nullptr, this, task.get()).Record();
      } catch (...) {
        // The stream ends short: the walk reports what it lacks as unreadable.
      }
      lock.lock();
      task->state = Task::State::kDone;
      if (task->abandoned.load(std::memory_order_relaxed)) {
        std::deque<Piece> pieces;
        pieces.swap(task->pieces);
        lock.unlock();
        for (Piece& piece : pieces) Drop(std::move(piece));
        lock.lock();
      }
      pieceReady_.notify_all();
    }
  }

  const WalkOptions& options_;
  const size_t maxQueued_;
  const Charge budget_;
  std::mutex mutex_;
  std::condition_variable workToDo_;  // a subtree queued, room in the budget, a reading needed
  std::condition_variable pieceReady_;
  TaskQueue queue_;
  size_t reserved_ = 0;  // room set aside by Reserve
  size_t idle_ = 0;      // threads waiting for a subtree
  size_t budgetWaiters_ = 0;
  Charge held_;  // read ahead, not yet taken by the walk, with the threads' unused credit
  Charge peak_;
  bool ending_ = false;
  std::vector<std::thread> threads_;
};

// A thread's reading of one folder, admitted item by item against the budget.
class BudgetGate final : public ItemGate {
 public:
  BudgetGate(Pool& pool, Task& task) : pool_(pool), task_(task) {}
  ~BudgetGate() override { pool_.GiveBack(credit_); }
  bool Admit(size_t bytes, Listing& listing) override { return pool_.Admit(task_, credit_, bytes, listing); }

 private:
  Pool& pool_;
  Task& task_;
  Charge credit_;
};

SharedListing Walk::ReadListing(int fd, dev_t device) {
  if (!Recording()) return std::make_shared<Listing>(reader_.Read(fd, device));
  BudgetGate gate(*pool_, *task_);
  return std::make_shared<Listing>(reader_.Read(fd, device, &gate));
}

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
  root.listing = ReadListing(root.fd.get(), root.device);
  if (!root.listing->opened) return {.complete = false, .rootUnreadable = true};
  if (!root.listing->complete) result_.complete = false;
  visited_.insert({root.device, root.inode});
  levels_.push_back(std::move(root));
  SplitChildren(levels_.back(), kNoItem);
  Loop();
  AbandonRest(levels_.front());
  GiveBackNow();
  // A cancel that came after the last item still counts: the caller asked to stop.
  if (options_.cancel.cancelled()) result_.cancelled = true;
  return result_;
}

void Walk::Record() {
  Task& task = *task_;
  Level root;
  root.fd = std::move(task.fd);
  root.device = task.device;
  root.inode = task.inode;
  root.listing = ReadListing(root.fd.get(), root.device);
  if (!root.listing->opened) {
    pool_->Emit(task, {.kind = Piece::Kind::kUnreadable});
    return;
  }
  pool_->Emit(task, {.kind = Piece::Kind::kListed, .listing = root.listing, .device = root.device, .inode = root.inode});
  visited_.insert({root.device, root.inode});
  levels_.push_back(std::move(root));
  SplitChildren(levels_.back(), kNoItem);
  Loop();
  AbandonRest(levels_.front());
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
    const size_t index = level.next++;
    const Item& item = level.listing->items[index];
    if (level.owed.items > 0) {
      const Charge taken{1, std::min(level.owed.bytes, BytesOf(item.nameLength))};
      level.owed.items -= taken.items;
      level.owed.bytes -= taken.bytes;
      GiveBack(taken);
    }
    WalkEntry entry = level.listing->EntryOf(item, baseDepth_ + static_cast<int>(levels_.size()), level.fd.get());
    switch (item.kind) {
      case WalkEntryKind::kFile:
        level.bytes = AddSizes(level.bytes, item.sizeBytes);
        VisitIfWanted(entry);
        break;
      case WalkEntryKind::kFolder:
        if (Recording()) {
          RecordFolder(entry, index, HandedAt(level, index));
        } else {
          MeetFolder(entry, index);
        }
        break;
      default:
        VisitIfWanted(entry);
        break;
    }
  }
}

// A thread's reading meets a folder: its piece, and its contents read on.
void Walk::RecordFolder(const WalkEntry& entry, size_t index, std::shared_ptr<Task> handed) {
  if (!WithinDepth(entry.depth)) {
    if (handed) pool_->Abandon(*handed);
    return;
  }
  Task& task = *task_;
  if (options_.crossMounts && entry.hasStatus && visited_.contains({entry.device, entry.inode})) {
    if (handed) pool_->Abandon(*handed);
    pool_->Emit(task, {.kind = Piece::Kind::kRepeat});
    return;
  }
  Level& level = levels_.back();
  SplitChildren(level, index);
  if (handed) {
    pool_->Emit(task, {.kind = Piece::Kind::kHandedOn, .task = std::move(handed)});
    return;
  }
  Level child;
  child.indexInParent = index;
  if (!OpenChild(level.fd.get(), entry, child.fd, child.device, child.inode)) {
    pool_->Emit(task, {.kind = Piece::Kind::kUnreadable});
    return;
  }
  child.listing = ReadListing(child.fd.get(), options_.crossMounts ? child.device : levels_.front().device);
  if (!child.listing->opened) {
    pool_->Emit(task, {.kind = Piece::Kind::kUnreadable});
    return;
  }
  pool_->Emit(task,
              {.kind = Piece::Kind::kListed, .listing = child.listing, .device = child.device, .inode = child.inode});
  PushLive(std::move(child));
}

void Walk::MeetFolder(WalkEntry& entry, size_t index) {
  Level& level = levels_.back();
  std::shared_ptr<Task> handed = level.source ? nullptr : HandedAt(level, index);
  // A folder read on a thread has its piece, which tells whether it was met before there.
  std::optional<Piece> piece;
  const bool streamed = level.source && WithinDepth(entry.depth);
  if (streamed) piece = NextPiece(*level.source);
  const bool repeat = (options_.crossMounts && entry.hasStatus && visited_.contains({entry.device, entry.inode})) ||
                      (piece && piece->kind == Piece::Kind::kRepeat);
  if (repeat) {
    if (streamed) Skip(std::move(piece), *level.source, entry.depth);
    if (handed) pool_->Abandon(*handed);
    return;
  }
  if (options_.order == WalkOrder::kPreOrder) VisitIfWanted(entry);
  const bool wanted = visitor_->Enter(entry);
  if (!wanted || !WithinDepth(entry.depth) || Stopped()) {
    if (Stopped()) {
      if (piece) pool_->Drop(std::move(*piece));  // the rest of its stream goes with its first folder
    } else if (streamed) {
      Skip(std::move(piece), *level.source, entry.depth);
    }
    if (handed) pool_->Abandon(*handed);
    Finish(entry);
    return;
  }
  SplitChildren(levels_.back(), index);
  GoInto(entry, index, std::move(piece), std::move(handed));
}

// Into a folder the visitor entered, however it was read.
void Walk::GoInto(WalkEntry& entry, size_t index, std::optional<Piece> piece, std::shared_ptr<Task> handed) {
  Level& level = levels_.back();
  if (level.source) {
    if (!piece) {
      Missing(entry);
    } else if (piece->kind == Piece::Kind::kListed) {
      PushStreamed(entry, index, std::move(*piece), level.source, false);
    } else if (piece->kind == Piece::Kind::kHandedOn) {
      Follow(entry, index, piece->task);
    } else {
      Unreadable(entry);
    }
    return;
  }
  if (handed) {
    Follow(entry, index, handed);
    return;
  }
  FileDescriptor fd;
  dev_t device = 0;
  ino_t inode = 0;
  if (!OpenChild(level.fd.get(), entry, fd, device, inode)) {
    Unreadable(entry);
    return;
  }
  ReadLive(entry, index, std::move(fd), device, inode);
}

// Into a folder handed to a thread: its pieces as they come, or, when no thread has started
// on it yet, read here.
void Walk::Follow(WalkEntry& entry, size_t index, const std::shared_ptr<Task>& task) {
  if (!pool_->Begin(*task)) {
    ReadLive(entry, index, std::move(task->fd), task->device, task->inode);
    return;
  }
  std::optional<Piece> first = NextPiece(*task);
  if (first && first->kind == Piece::Kind::kListed) {
    PushStreamed(entry, index, std::move(*first), task, true);
    return;
  }
  pool_->Abandon(*task);
  if (first) {
    Unreadable(entry);
  } else {
    Missing(entry);
  }
}

void Walk::ReadLive(WalkEntry& entry, size_t index, FileDescriptor fd, dev_t device, ino_t inode) {
  Level child;
  child.self = entry;
  child.indexInParent = index;
  child.fd = std::move(fd);
  child.device = device;
  child.inode = inode;
  child.listing = ReadListing(child.fd.get(), options_.crossMounts ? child.device : levels_.front().device);
  if (!child.listing->opened) {
    Unreadable(entry);
    return;
  }
  if (!child.listing->complete) result_.complete = false;
  PushLive(std::move(child));
}

// Between the listing and the open the name may have come to name something else: another
// folder, or a mount placed on it.
bool Walk::OpenChild(int parentFd, const WalkEntry& entry, FileDescriptor& fd, dev_t& device, ino_t& inode) const {
  fd = OpenFolderAt(parentFd, entry.name.data());
  bool mountRoot = false;
  if (!fd.valid() || !Identify(fd.get(), device, inode, &mountRoot)) return false;
  if (entry.hasStatus && (inode != entry.inode || device != entry.device)) return false;
  return options_.crossMounts || (!mountRoot && device == levels_.front().device);
}

void Walk::PushLive(Level child) {
  if (options_.crossMounts) visited_.insert({child.device, child.inode});
  levels_.push_back(std::move(child));
  if (levels_.size() > kWalkHeldFolders) levels_[levels_.size() - 1 - kWalkHeldFolders].fd.Reset(-1);
  SplitChildren(levels_.back(), kNoItem);
}

void Walk::PushStreamed(WalkEntry& entry, size_t index, Piece piece, std::shared_ptr<Task> source, bool sourceRoot) {
  Level child;
  child.self = entry;
  child.indexInParent = index;
  child.device = piece.device;
  child.inode = piece.inode;
  child.listing = std::move(piece.listing);
  child.owed = child.listing->charged;
  child.source = std::move(source);
  child.sourceRoot = sourceRoot;
  if (!child.listing->complete) result_.complete = false;
  if (options_.crossMounts) visited_.insert({child.device, child.inode});
  levels_.push_back(std::move(child));
}

// The subtree handed to a thread for the folder item `index` of a level read here, if any.
std::shared_ptr<Task> Walk::HandedAt(Level& level, size_t index) {
  if (level.nextTask >= level.tasks.size() || level.tasks[level.nextTask].first != index) return nullptr;
  return std::move(level.tasks[level.nextTask++].second);
}

// Hands folders of a level read here that come after `entered` (the one the walk goes into
// itself now; kNoItem for a level just listed, whose first folder the walk goes into first) to
// the threads while there is room. A walk that has the threads asks for all their room, and
// asks again at each folder it meets, so that threads that come free take the folders it has
// not reached; a thread reading a subtree only hands on to threads that have nothing to do.
void Walk::SplitChildren(Level& level, size_t entered) {
  if (!pool_ || level.source || !WithinDepth(baseDepth_ + static_cast<int>(levels_.size()))) return;
  const std::vector<Item>& items = level.listing->items;
  size_t from = entered == kNoItem ? 0 : entered + 1;
  if (entered == kNoItem) {
    while (from < items.size() && items[from].kind != WalkEntryKind::kFolder) ++from;
    ++from;  // the first folder
  }
  from = std::max(from, level.splitFrom);
  while (from < items.size() && items[from].kind != WalkEntryKind::kFolder) ++from;
  level.splitFrom = from;
  if (from >= items.size()) return;
  const size_t room = pool_->Reserve(Recording());
  if (room == 0) return;
  std::vector<uint32_t> position = task_ ? task_->position : std::vector<uint32_t>();
  for (size_t k = 1; k < levels_.size(); ++k) position.push_back(static_cast<uint32_t>(levels_[k].indexInParent));
  position.push_back(0);
  std::vector<std::shared_ptr<Task>> made;
  size_t i = from;
  for (; i < items.size() && made.size() < room; ++i) {
    const Item& item = items[i];
    if (item.kind != WalkEntryKind::kFolder) continue;
    const WalkEntry entry = level.listing->EntryOf(item, baseDepth_ + static_cast<int>(levels_.size()), level.fd.get());
    auto task = std::make_shared<Task>();
    // One that will not open is left for the walk, which reports it where it stands.
    if (!OpenChild(level.fd.get(), entry, task->fd, task->device, task->inode)) continue;
    task->depth = entry.depth;
    position.back() = static_cast<uint32_t>(i);
    task->position = position;
    level.tasks.emplace_back(i, task);
    made.push_back(std::move(task));
  }
  level.splitFrom = i;
  pool_->Queue(made, room);
}

// A folder whose reading on a thread ended before it: stopped, or failed.
void Walk::Missing(WalkEntry& entry) {
  if (Stopped()) {
    Finish(entry);
  } else {
    Unreadable(entry);
  }
}

std::optional<Piece> Walk::NextPiece(Task& source) {
  GiveBackNow();  // what the thread may be waiting for
  return pool_->Next(source);
}

void Walk::Unreadable(WalkEntry& entry) {
  result_.complete = false;
  visitor_->Unreadable(entry);
  Finish(entry);
}

// A folder met and not (or no longer) listed.
void Walk::Finish(WalkEntry& entry) {
  entry.sizeBytes = 0;
  visitor_->Leave(entry);
  if (options_.order == WalkOrder::kPostOrder) VisitIfWanted(entry);
}

// Takes the pieces of a folder the visitor turned down (or met again) from `source`, unvisited:
// the folder's own, at `depth`, and those of every folder beneath it.
void Walk::Skip(std::optional<Piece> piece, Task& source, int depth) {
  struct Open {
    SharedListing listing;
    size_t next = 0;
    int depth = 0;  // of its items
  };
  std::vector<Open> open;
  auto drop = [&](Piece taken, int itemsDepth) {
    if (taken.listing) open.push_back({taken.listing, 0, itemsDepth});
    pool_->Drop(std::move(taken));
  };
  if (!piece) return;
  drop(std::move(*piece), depth + 1);
  while (!open.empty()) {
    Open& top = open.back();
    const std::vector<Item>& items = top.listing->items;
    while (top.next < items.size() && items[top.next].kind != WalkEntryKind::kFolder) ++top.next;
    if (top.next >= items.size()) {
      open.pop_back();
      continue;
    }
    ++top.next;
    if (!WithinDepth(top.depth)) continue;
    const int itemsDepth = top.depth + 1;
    std::optional<Piece> inner = NextPiece(source);
    if (!inner) return;  // the reading ended short: nothing more to take
    drop(std::move(*inner), itemsDepth);
  }
}

void Walk::AbandonRest(Level& level) {
  for (size_t i = level.nextTask; i < level.tasks.size(); ++i) pool_->Abandon(*level.tasks[i].second);
  level.nextTask = level.tasks.size();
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
  AbandonRest(finished);
  GiveBack(finished.owed);  // items left untaken after a stop
  if (finished.sourceRoot) pool_->Abandon(*finished.source);  // taken whole; ends it
  Level& parent = levels_.back();
  if (!parent.fd.valid() && !parent.source) {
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
  if (Recording()) return;
  WalkEntry& entry = finished.self;
  entry.sizeBytes = finished.bytes;
  entry.folderFd = parent.fd.get();
  visitor_->Leave(entry);
  if (options_.order == WalkOrder::kPostOrder) VisitIfWanted(entry);
  parent.bytes = AddSizes(parent.bytes, finished.bytes);
}

}  // namespace

WalkResult WalkFolder(int rootFd, const WalkOptions& options, WalkVisitor& visitor) {
  std::unique_ptr<Pool> pool = options.threads > 0 ? std::make_unique<Pool>(options, options.threads) : nullptr;
  Walk walk(options, &visitor, pool.get());
  WalkResult result = walk.Run(rootFd);
  if (pool) {
    const Charge peak = pool->Peak();
    result.readAheadPeakItems = peak.items;
    result.readAheadPeakBytes = peak.bytes;
  }
  return result;
}

}  // namespace volmera_host::platform
