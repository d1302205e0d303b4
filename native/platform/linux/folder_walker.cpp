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
#include <memory>
#include <mutex>
#include <thread>
#include <set>
#include <system_error>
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
// With threads, whole subtrees are read on them and kept as records; the walk then goes
// through a record exactly as it would through the folders themselves. A thread hands over
// one subtree at a time, never single folders. The walk gives the threads more of the
// folders it has not reached whenever they have room, and a thread that reads a subtree
// hands part of it on to threads that have nothing to do, so that a tree of long narrow
// branches keeps them all busy; its record then points to the part handed on.

struct RecordedFolder;
struct Task;

// What became of one folder item of a recorded folder.
struct RecordedChild {
  enum class State : uint8_t { kNotListed, kListed, kUnreadable, kHandedOn };
  State state = State::kNotListed;
  std::unique_ptr<RecordedFolder> folder;  // when listed
  std::shared_ptr<Task> task;              // when handed on to another thread
};

struct RecordedFolder {
  Listing listing;
  std::vector<RecordedChild> children;  // by item index; only folder items are used
  dev_t device = 0;
  ino_t inode = 0;
};

// Orders subtrees for threads as the walk reaches them.
struct EarlierInWalk {
  bool operator()(const std::shared_ptr<Task>& a, const std::shared_ptr<Task>& b) const;
};
using TaskQueue = std::multiset<std::shared_ptr<Task>, EarlierInWalk>;

// A subtree for a thread: its folder, opened and checked by the walk.
struct Task {
  enum class State : uint8_t { kQueued, kRunning, kDone, kTaken };
  FileDescriptor fd;
  dev_t device = 0;
  ino_t inode = 0;
  int depth = 0;  // the folder's own
  State state = State::kQueued;
  bool abandoned = false;
  // Where it stands in the whole walk: the item indices of the folders down to it.
  std::vector<uint32_t> position;
  TaskQueue::iterator inQueue{};
  std::unique_ptr<RecordedFolder> record;  // when done
  size_t items = 0;                        // in the record
  bool complete = true;
};

bool EarlierInWalk::operator()(const std::shared_ptr<Task>& a, const std::shared_ptr<Task>& b) const {
  return a->position < b->position;
}

class Pool;

// One open folder of the walk, and where the walk is in it.
struct Level {
  FileDescriptor fd;  // closed while the walk is far below; none for a recorded folder
  dev_t device = 0;
  ino_t inode = 0;
  Listing listing;
  size_t next = 0;
  WalkEntry self;  // its entry in the level above
  size_t indexInParent = 0;
  int64_t bytes = 0;
  bool recorded = false;
  std::vector<RecordedChild> children;          // a recorded folder's
  std::vector<std::shared_ptr<Task>> tasks;     // by item index: subtrees handed to threads
  size_t splitFrom = 0;                         // items before this are not handed to threads
  std::unique_ptr<RecordedFolder> record;       // while recording: this folder's record
};

class Walk {
 public:
  // Visits through `visitor`; with `pool`, hands subtrees to its threads.
  // `base` is the position of the walk's root: its task's, or none for the whole walk.
  Walk(const WalkOptions& options, WalkVisitor* visitor, Pool* pool, int baseDepth,
       const std::atomic<bool>* abort, std::vector<uint32_t> base = {})
      : options_(options),
        visitor_(visitor),
        pool_(pool),
        baseDepth_(baseDepth),
        basePosition_(std::move(base)),
        abort_(abort),
        reader_(options) {}

  WalkResult Run(int rootFd);
  // Reads the subtree of `task` into a record (a thread's part).
  void Record(Task& task);

 private:
  bool Stopped() const { return options_.cancel.cancelled() || (abort_ && abort_->load(std::memory_order_relaxed)); }
  bool Recording() const { return visitor_ == nullptr; }
  bool Wants(WalkEntryKind kind) const { return (options_.kinds & (1u << static_cast<unsigned>(kind))) != 0; }
  bool WithinDepth(int depth) const { return options_.maxDepth < 0 || depth <= options_.maxDepth; }

  bool OpenRoot(FileDescriptor fd, Level& root);
  void Loop();
  void VisitIfWanted(const WalkEntry& entry) {
    if (!Recording() && Wants(entry.kind)) visitor_->Visit(entry);
  }
  void MeetFolder(WalkEntry& entry, size_t index);
  bool OpenChild(int parentFd, const WalkEntry& entry, FileDescriptor& fd, dev_t& device, ino_t& inode) const;
  void PushLive(Level child);
  void PushRecorded(WalkEntry& entry, size_t index, RecordedFolder& folder);
  void SplitChildren(Level& level, size_t entered);
  void Unreadable(WalkEntry& entry, size_t index);
  void Finish(WalkEntry& entry);
  void AbandonRest(Level& level);
  void Climb();

  const WalkOptions& options_;
  WalkVisitor* const visitor_;
  Pool* const pool_;
  const int baseDepth_;
  const std::vector<uint32_t> basePosition_;
  const std::atomic<bool>* const abort_;
  ListingReader reader_;
  std::vector<Level> levels_;
  std::set<std::pair<dev_t, ino_t>> visited_;  // folders listed, when mounts are crossed
  bool stopping_ = false;
  WalkResult result_;
  size_t recordedItems_ = 0;
};

// The walk's threads and the subtrees waiting for them, the one the walk needs next first.
class Pool {
 public:
  // Items read ahead and not yet gone through at most: the walk's threads wait beyond this.
  static constexpr size_t kMaxRecordedItems = size_t{1} << 20;

  Pool(const WalkOptions& options, int threads) : options_(options), maxQueued_(kWalkQueuedPerThread * threads) {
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
    aborting_ = true;
    workToDo_.notify_all();
    for (std::thread& thread : threads_) thread.join();
  }

  // Sets aside room for this many more subtrees, to be given back through Queue. The
  // walk asks for all the room there is; a thread that reads a subtree, only for the threads
  // that have nothing to do, so that it hands on part of its own work to them alone.
  size_t Reserve(bool forIdleThreads) {
    std::lock_guard lock(mutex_);
    const size_t used = queue_.size() + reserved_;
    size_t room = threads_.empty() || used >= maxQueued_ ? 0 : maxQueued_ - used;
    if (forIdleThreads) room = recordedItems_ >= kMaxRecordedItems || idle_ <= used ? 0 : std::min(room, idle_ - used);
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
  // The record of `task`, waited for when a thread is reading it; nothing when no thread has
  // started on it, and the walk then reads it itself.
  std::unique_ptr<RecordedFolder> Take(Task& task) {
    std::unique_lock lock(mutex_);
    if (task.state == Task::State::kQueued) {
      queue_.erase(task.inQueue);
      task.state = Task::State::kTaken;
      return nullptr;
    }
    done_.wait(lock, [&] { return task.state == Task::State::kDone; });
    task.state = Task::State::kTaken;
    recordedItems_ -= task.items;
    lock.unlock();
    workToDo_.notify_all();
    return std::move(task.record);
  }
  // `task` is no longer wanted, nor anything handed on from within it.
  void Abandon(Task& task) { Discard(Release(task)); }
  // Abandons the subtrees handed on from within the unwanted `record`.
  void Discard(std::unique_ptr<RecordedFolder> record) {
    std::vector<std::unique_ptr<RecordedFolder>> pending;
    if (record) pending.push_back(std::move(record));
    while (!pending.empty()) {
      const std::unique_ptr<RecordedFolder> folder = std::move(pending.back());
      pending.pop_back();
      for (RecordedChild& child : folder->children) {
        if (child.folder) pending.push_back(std::move(child.folder));
        if (child.task) {
          if (std::unique_ptr<RecordedFolder> inner = Release(*child.task)) pending.push_back(std::move(inner));
        }
      }
    }
  }

 private:
  // Marks `task` abandoned; its record, when it has one, for the caller to discard.
  std::unique_ptr<RecordedFolder> Release(Task& task) {
    std::lock_guard lock(mutex_);
    if (task.state == Task::State::kQueued) queue_.erase(task.inQueue);
    if (task.state == Task::State::kDone) recordedItems_ -= task.items;
    task.abandoned = true;
    if (task.state == Task::State::kRunning) return nullptr;
    task.state = Task::State::kTaken;
    return std::move(task.record);
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      workToDo_.wait(lock, [&] { return ending_ || (!queue_.empty() && recordedItems_ < kMaxRecordedItems); });
      --idle_;
      if (ending_) return;
      std::shared_ptr<Task> task = *queue_.begin();
      queue_.erase(queue_.begin());
      task->state = Task::State::kRunning;
      lock.unlock();
      try {
        Walk(options_, nullptr, this, task->depth, &aborting_, task->position).Record(*task);
      } catch (...) {
        // The walk reads it itself and meets the failure there.
        try {
          Discard(std::move(task->record));
        } catch (...) {
          task->record.reset();
        }
      }
      lock.lock();
      if (task->abandoned) {
        task->state = Task::State::kTaken;
        std::unique_ptr<RecordedFolder> record = std::move(task->record);
        lock.unlock();
        Discard(std::move(record));
        lock.lock();
        continue;
      }
      if (!task->record) {
        // Not read after all: back to the walk, as if no thread had started on it.
        task->state = Task::State::kDone;
      } else {
        task->state = Task::State::kDone;
        recordedItems_ += task->items;
      }
      done_.notify_all();
    }
  }

  const WalkOptions& options_;
  const size_t maxQueued_;
  std::mutex mutex_;
  std::condition_variable workToDo_;
  std::condition_variable done_;
  TaskQueue queue_;
  size_t reserved_ = 0;  // room set aside by Reserve
  size_t idle_ = 0;      // threads waiting for a subtree
  size_t recordedItems_ = 0;
  bool ending_ = false;
  std::atomic<bool> aborting_{false};
  std::vector<std::thread> threads_;
};

bool Walk::OpenRoot(FileDescriptor fd, Level& root) {
  root.fd = std::move(fd);
  if (!root.fd.valid() || !Identify(root.fd.get(), root.device, root.inode)) return false;
  root.listing = reader_.Read(root.fd.get(), root.device);
  recordedItems_ += root.listing.items.size();
  if (!root.listing.complete) result_.complete = false;
  visited_.insert({root.device, root.inode});
  return true;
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
  if (!OpenRoot(ReopenFolder(rootFd), root)) return {.complete = false};
  levels_.push_back(std::move(root));
  SplitChildren(levels_.back(), kNoItem);
  Loop();
  AbandonRest(levels_.front());
  // A cancel that came after the last item still counts: the caller asked to stop.
  if (options_.cancel.cancelled()) result_.cancelled = true;
  return result_;
}

void Walk::Record(Task& task) {
  Level root;
  root.record = std::make_unique<RecordedFolder>();
  if (OpenRoot(std::move(task.fd), root)) {
    root.record->device = root.device;
    root.record->inode = root.inode;
    levels_.push_back(std::move(root));
    SplitChildren(levels_.back(), kNoItem);
    Loop();
    Level& top = levels_.front();
    AbandonRest(top);
    top.children.resize(top.listing.items.size());
    top.record->children = std::move(top.children);
    top.record->listing = std::move(top.listing);
    task.record = std::move(top.record);
  } else {
    task.record = std::move(root.record);  // a listing that was never opened: unreadable
  }
  task.items = recordedItems_;
  task.complete = result_.complete;
}

void Walk::Loop() {
  while (true) {
    Level& level = levels_.back();
    if (stopping_ || level.next >= level.listing.items.size()) {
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
    const Item& item = level.listing.items[index];
    WalkEntry entry = level.listing.EntryOf(item, baseDepth_ + static_cast<int>(levels_.size()), level.fd.get());
    switch (item.kind) {
      case WalkEntryKind::kFile:
        level.bytes = AddSizes(level.bytes, item.sizeBytes);
        VisitIfWanted(entry);
        break;
      case WalkEntryKind::kFolder:
        MeetFolder(entry, index);
        break;
      default:
        VisitIfWanted(entry);
        break;
    }
  }
}

void Walk::MeetFolder(WalkEntry& entry, size_t index) {
  Level& level = levels_.back();
  Task* task = index < level.tasks.size() ? level.tasks[index].get() : nullptr;
  if (options_.crossMounts && entry.hasStatus && visited_.contains({entry.device, entry.inode})) {
    if (task) pool_->Abandon(*task);
    return;
  }
  if (options_.order == WalkOrder::kPreOrder) VisitIfWanted(entry);
  const bool wanted = Recording() || visitor_->Enter(entry);
  if (!wanted || !WithinDepth(entry.depth) || Stopped()) {
    if (task) pool_->Abandon(*task);
    Finish(entry);
    return;
  }
  SplitChildren(level, index);
  if (task && Recording()) {
    // Another thread reads it: the record points there, for the walk to take it over.
    level.children.resize(level.listing.items.size());
    level.children[index] = {.state = RecordedChild::State::kHandedOn, .folder = nullptr, .task = level.tasks[index]};
    return;
  }
  if (level.recorded && !task) {
    RecordedChild& child = level.children[index];
    if (child.state == RecordedChild::State::kListed) {
      PushRecorded(entry, index, *child.folder);
    } else {
      Unreadable(entry, index);
    }
    return;
  }
  Level child;
  child.self = entry;
  child.indexInParent = index;
  if (task) {
    std::unique_ptr<RecordedFolder> record = pool_->Take(*task);
    if (record) {
      if (!task->complete) result_.complete = false;
      if (!record->listing.opened) {
        Unreadable(entry, index);
        return;
      }
      PushRecorded(entry, index, *record);
      return;
    }
    child.fd = std::move(task->fd);
    child.device = task->device;
    child.inode = task->inode;
  } else if (!OpenChild(level.fd.get(), entry, child.fd, child.device, child.inode)) {
    Unreadable(entry, index);
    return;
  }
  child.listing = reader_.Read(child.fd.get(), options_.crossMounts ? child.device : levels_.front().device);
  recordedItems_ += child.listing.items.size();
  if (!child.listing.opened) {
    Unreadable(entry, index);
    return;
  }
  if (!child.listing.complete) result_.complete = false;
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
  if (Recording()) {
    child.record = std::make_unique<RecordedFolder>();
    child.record->device = child.device;
    child.record->inode = child.inode;
  }
  levels_.push_back(std::move(child));
  if (levels_.size() > kWalkHeldFolders) levels_[levels_.size() - 1 - kWalkHeldFolders].fd.Reset(-1);
  SplitChildren(levels_.back(), kNoItem);
}

void Walk::PushRecorded(WalkEntry& entry, size_t index, RecordedFolder& folder) {
  Level child;
  child.self = entry;
  child.indexInParent = index;
  child.recorded = true;
  child.device = folder.device;
  child.inode = folder.inode;
  child.listing = std::move(folder.listing);
  child.children = std::move(folder.children);
  // What the thread handed on goes on as this walk's own subtrees for threads.
  for (size_t i = 0; i < child.children.size(); ++i) {
    if (!child.children[i].task) continue;
    if (child.tasks.empty()) child.tasks.resize(child.listing.items.size());
    child.tasks[i] = std::move(child.children[i].task);
  }
  if (!child.listing.complete) result_.complete = false;
  if (options_.crossMounts) visited_.insert({child.device, child.inode});
  levels_.push_back(std::move(child));
}

// Hands folders of a live level that come after `entered` (the one the walk goes into itself
// now; kNoItem for a level just listed, whose first folder the walk goes into first) to the
// threads while there is room. A walk that has the threads asks for all their room, and asks
// again at each folder it meets, so that threads that come free take the folders it has not
// reached; a thread reading a subtree only hands on to threads that have nothing to do.
void Walk::SplitChildren(Level& level, size_t entered) {
  if (!pool_ || level.recorded || !WithinDepth(baseDepth_ + static_cast<int>(levels_.size()))) return;
  const std::vector<Item>& items = level.listing.items;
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
  std::vector<uint32_t> position = basePosition_;
  for (size_t k = 1; k < levels_.size(); ++k) position.push_back(static_cast<uint32_t>(levels_[k].indexInParent));
  position.push_back(0);
  std::vector<std::shared_ptr<Task>> made;
  size_t i = from;
  for (; i < items.size() && made.size() < room; ++i) {
    const Item& item = items[i];
    if (item.kind != WalkEntryKind::kFolder) continue;
    const WalkEntry entry = level.listing.EntryOf(item, baseDepth_ + static_cast<int>(levels_.size()), level.fd.get());
    auto task = std::make_shared<Task>();
    // One that will not open is left for the walk, which reports it where it stands.
    if (!OpenChild(level.fd.get(), entry, task->fd, task->device, task->inode)) continue;
    task->depth = entry.depth;
    position.back() = static_cast<uint32_t>(i);
    task->position = position;
    if (level.tasks.empty()) level.tasks.resize(items.size());
    level.tasks[i] = task;
    made.push_back(std::move(task));
  }
  level.splitFrom = i;
  pool_->Queue(made, room);
}

void Walk::Unreadable(WalkEntry& entry, size_t index) {
  result_.complete = false;
  if (Recording()) {
    levels_.back().children.resize(levels_.back().listing.items.size());
    levels_.back().children[index].state = RecordedChild::State::kUnreadable;
    return;
  }
  visitor_->Unreadable(entry);
  Finish(entry);
}

// A folder met and not (or no longer) listed.
void Walk::Finish(WalkEntry& entry) {
  if (Recording()) return;
  entry.sizeBytes = 0;
  visitor_->Leave(entry);
  if (options_.order == WalkOrder::kPostOrder) VisitIfWanted(entry);
}

void Walk::AbandonRest(Level& level) {
  for (size_t i = level.next; i < level.tasks.size(); ++i) {
    if (level.tasks[i]) pool_->Abandon(*level.tasks[i]);
  }
}

// Back from the deepest open folder to the one that holds it.
void Walk::Climb() {
  Level finished = std::move(levels_.back());
  levels_.pop_back();
  AbandonRest(finished);
  if (finished.recorded && pool_) {
    // Subtrees of it left unvisited (turned down, or after a stop) may hold some handed on.
    for (RecordedChild& child : finished.children) pool_->Discard(std::move(child.folder));
  }
  Level& parent = levels_.back();
  if (!parent.fd.valid() && !parent.recorded) {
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
  if (Recording()) {
    finished.children.resize(finished.listing.items.size());
    finished.record->children = std::move(finished.children);
    finished.record->listing = std::move(finished.listing);
    parent.children.resize(parent.listing.items.size());
    parent.children[finished.indexInParent] = {RecordedChild::State::kListed, std::move(finished.record), nullptr};
    return;
  }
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
  Walk walk(options, &visitor, pool.get(), 0, nullptr);
  return walk.Run(rootFd);
}

}  // namespace volmera_host::platform
