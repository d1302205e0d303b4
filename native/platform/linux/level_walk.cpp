#include "native/platform/level_walk.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "native/platform/linux/file_descriptor.h"
#include "native/platform/linux/mount_root.h"
#include "native/platform/linux/walk_primitives.h"
#include "native/platform/saturating_size.h"

namespace volmera_host::platform {
namespace {

constexpr size_t kReadBufferSize = 32 * 1024;
// Items listed or examined between two looks at the cancel token: a few hundred microseconds.
constexpr size_t kItemsPerLook = 256;
constexpr unsigned kStatusFields =
    STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_SIZE | STATX_MTIME | STATX_BLOCKS | STATX_NLINK;
constexpr uint32_t kNoParent = UINT32_MAX;

// Every folder the walk found, the root first (number 0): its parent's number and its name,
// which is all it takes to open it. Kept in blocks that never move, so that a tree of millions
// of folders grows the store without copying what it holds or leaving the old copy behind.
class FolderStore {
 public:
  FolderStore() { Add(kNoParent, {}); }

  uint32_t Add(uint32_t parent, std::string_view name) {
    if (count_ % kFoldersPerBlock == 0) folderBlocks_.push_back(std::make_unique_for_overwrite<Folder[]>(kFoldersPerBlock));
    if (nameBlocks_.empty() || kNameBlockBytes - nameUsed_ < name.size()) {
      nameBlocks_.push_back(std::make_unique_for_overwrite<char[]>(kNameBlockBytes));
      nameUsed_ = 0;
    }
    char* stored = nameBlocks_.back().get() + nameUsed_;
    if (!name.empty()) std::memcpy(stored, name.data(), name.size());
    nameUsed_ += name.size();
    folderBlocks_.back()[count_ % kFoldersPerBlock] = {
        .parent = parent, .nameLength = static_cast<uint8_t>(name.size()), .name = stored};
    return count_++;
  }

  uint32_t parent(uint32_t id) const { return at(id).parent; }
  std::string_view name(uint32_t id) const { return {at(id).name, at(id).nameLength}; }
  size_t memoryBytes() const {
    return folderBlocks_.size() * kFoldersPerBlock * sizeof(Folder) + nameBlocks_.size() * kNameBlockBytes;
  }

 private:
  struct Folder {
    uint32_t parent;
    uint8_t nameLength;  // a name has at most 255 bytes
    const char* name;
  };
  static constexpr uint32_t kFoldersPerBlock = 4096;
  static constexpr size_t kNameBlockBytes = 64 * 1024;

  const Folder& at(uint32_t id) const { return folderBlocks_[id / kFoldersPerBlock][id % kFoldersPerBlock]; }

  std::vector<std::unique_ptr<Folder[]>> folderBlocks_;
  std::vector<std::unique_ptr<char[]>> nameBlocks_;
  size_t nameUsed_ = 0;  // in the last name block
  uint32_t count_ = 0;
};

// The folder at `path` below the open folder `rootFd` (on `rootDevice`), opened through no link
// and no other mount.
FileDescriptor OpenBelow(int rootFd, dev_t rootDevice, const std::string& path) {
  struct open_how how {};
  how.flags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS | RESOLVE_NO_XDEV;
  const long fd = syscall(SYS_openat2, rootFd, path.c_str(), &how, sizeof how);
  if (fd >= 0) return FileDescriptor(static_cast<int>(fd));
  // Without openat2 (an older kernel, a filter that forbids it), or a path too long for one
  // call: one folder at a time, each checked to lie on the root's mount.
  if (errno != ENOSYS && errno != EPERM && errno != ENAMETOOLONG) return FileDescriptor();
  FileDescriptor at;
  for (size_t begin = 0; begin <= path.size();) {
    const size_t end = std::min(path.find('/', begin), path.size());
    const std::string name = path.substr(begin, end - begin);
    FileDescriptor next = OpenFolderAt(at.valid() ? at.get() : rootFd, name.c_str());
    dev_t device = 0;
    ino_t inode = 0;
    bool mountRoot = false;
    if (!next.valid() || !Identify(next.get(), device, inode, &mountRoot) || mountRoot || device != rootDevice) {
      return FileDescriptor();
    }
    at = std::move(next);
    begin = end + 1;
  }
  return at;
}

class LevelWalk {
 public:
  LevelWalk(int rootFd, dev_t rootDevice, const LevelWalkOptions& options, LevelVisitor& visitor)
      : rootFd_(rootFd), rootDevice_(rootDevice), options_(options), visitor_(visitor) {
    queues_.emplace_back().push_back(0);
    pending_.push_back(1);
  }

  // The body of every thread of the walk, the calling one's too. Nothing escapes it: a failure
  // (memory running out while a path is made or found folders are queued, too) stops the walk
  // and is thrown by WalkLevels once every thread has ended.
  void Work() noexcept {
    std::unique_lock lock(mutex_, std::defer_lock);
    try {
      auto buffer = std::make_unique_for_overwrite<char[]>(kReadBufferSize);
      std::string path;
      std::vector<char> found;       // the names of the folders the folder holds, each NUL-terminated
      std::vector<WalkEntry> files;  // examined, to visit together
      lock.lock();
      for (;;) {
        size_t depth = 0;
        changed_.wait(lock, [&] { return Ending() || pendingTotal_ == 0 || Takeable(depth); });
        if (Ending() || pendingTotal_ == 0) break;
        const uint32_t id = queues_[depth].front();
        queues_[depth].pop_front();
        try {
          PathOf(id, path);
          lock.unlock();
          found.clear();
          files.clear();
          List(id, static_cast<int>(depth), path, buffer.get(), found, files);
          lock.lock();
          Queue(id, depth + 1, found);
        } catch (...) {
          if (!lock.owns_lock()) lock.lock();
          Fail();
        }
        Finished(depth);
        DropTooDeep();
      }
    } catch (...) {
      Fail();  // the thread's own buffers could not be made
    }
    if (lock.owns_lock()) lock.unlock();
    changed_.notify_all();
  }

  LevelWalkResult Result() const {
    if (thrown_) std::rethrow_exception(thrown_);
    return {.complete = complete_.load(std::memory_order_relaxed) && !stopped_.load(std::memory_order_relaxed),
            .cancelled = options_.cancel.cancelled(),
            .rootUnreadable = rootUnreadable_,
            .queuePeakBytes = queuePeakBytes_};
  }

 private:
  bool Ending() const { return stopped_.load(std::memory_order_relaxed) || options_.cancel.cancelled(); }

  // Whether folders at `depth` are still to be listed: none at or below the depth from which
  // the visitor wants no more files.
  bool Wanted(size_t depth) const { return depth < depthLimit_.load(std::memory_order_relaxed); }

  // A folder taken from the queue is done, the walk's lock held.
  void Finished(size_t depth) {
    if (--pending_[depth] == 0) {
      while (shallowest_ + 1 < pending_.size() && pending_[shallowest_] == 0) ++shallowest_;
    }
    --pendingTotal_;
    changed_.notify_all();
  }

  // Forgets the folders queued at the depths no longer wanted.
  void DropTooDeep() {
    for (size_t depth = depthLimit_.load(std::memory_order_relaxed); depth < queues_.size(); ++depth) {
      pending_[depth] -= queues_[depth].size();
      pendingTotal_ -= queues_[depth].size();
      queues_[depth] = {};
    }
  }

  // Whether a folder may be taken, and from which depth: the shallowest level not yet done, or
  // the one below it.
  bool Takeable(size_t& depth) const {
    for (size_t d = shallowest_; d < std::min(queues_.size(), shallowest_ + 2); ++d) {
      if (!queues_[d].empty() && Wanted(d)) {
        depth = d;
        return true;
      }
    }
    return false;
  }

  // The path of folder `id` below the root, its parts joined by "/".
  void PathOf(uint32_t id, std::string& path) const {
    path.clear();
    std::vector<uint32_t> chain;
    for (uint32_t at = id; folders_.parent(at) != kNoParent; at = folders_.parent(at)) chain.push_back(at);
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      if (!path.empty()) path.push_back('/');
      path.append(folders_.name(*it));
    }
  }

  void Queue(uint32_t parent, size_t depth, const std::vector<char>& found) {
    if (found.empty() || !Wanted(depth)) return;
    if (queues_.size() <= depth) {
      queues_.resize(depth + 1);
      pending_.resize(depth + 1, 0);
    }
    for (size_t at = 0; at < found.size();) {
      const size_t length = std::strlen(found.data() + at);
      queues_[depth].push_back(folders_.Add(parent, std::string_view(found.data() + at, length)));
      ++pending_[depth];
      ++pendingTotal_;
      ++queued_;
      at += length + 1;
    }
    const size_t bytes = folders_.memoryBytes() + queued_ * sizeof(uint32_t);
    queuePeakBytes_ = std::max(queuePeakBytes_, bytes);
  }

  void Fail() {
    std::lock_guard lock(visitorMutex_);
    RecordFailure();
  }

  // Keeps the exception being handled and stops the walk; the visitor's lock is held.
  void RecordFailure() {
    if (!thrown_) thrown_ = std::current_exception();
    stopped_.store(true, std::memory_order_relaxed);
  }

  // Calls the visitor, its lock held. What it throws stops the walk before the lock is let go,
  // so no thread calls it again after a failure; false then.
  template <typename Call>
  bool CallVisitor(const Call& call) {
    try {
      return call();
    } catch (...) {
      RecordFailure();
      return false;
    }
  }

  // Lists the folder `id` at `path`, visits the files it holds and gathers its folders.
  void List(uint32_t id, int depth, const std::string& path, char* buffer, std::vector<char>& found,
            std::vector<WalkEntry>& files) {
    FileDescriptor fd = id == 0 ? FileDescriptor(openat(rootFd_, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC))
                                : OpenBelow(rootFd_, rootDevice_, path);
    // One query tells what the folder is, and what the visitor is told of it.
    struct statx status {};
    if (!fd.valid() ||
        statx(fd.get(), "", AT_EMPTY_PATH, STATX_TYPE | STATX_MODE | STATX_UID | STATX_INO | STATX_MTIME, &status) != 0) {
      NotListed(id);
      return;
    }
    const dev_t device = DeviceOf(status);
    const bool mountRoot =
        (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT) && (status.stx_attributes & STATX_ATTR_MOUNT_ROOT);
    if (id != 0 && (mountRoot || device != rootDevice_)) {
      NotListed(id);
      return;
    }
    if (id != 0) {
      // Its name ends its path: the name store is the queue's, and other threads add to it.
      const size_t slash = path.rfind('/');
      const WalkEntry folder{.name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1),
                             .kind = WalkEntryKind::kFolder,
                             .depth = depth,
                             .hasStatus = true,
                             .modifiedTime = status.stx_mtime.tv_sec,
                             .mode = status.stx_mode,
                             .owner = status.stx_uid,
                             .device = device,
                             .inode = status.stx_ino};
      std::lock_guard lock(visitorMutex_);
      if (Ending() || !CallVisitor([&] { return visitor_.Enter(folder, path); })) return;
    }
    options_.progress.Report();
    size_t items = 0;
    for (;;) {
      const long read = SystemReadEntries(fd.get(), buffer, kReadBufferSize);
      if (read <= 0) {
        if (read < 0) NotListed(id);
        return;
      }
      for (long offset = 0; offset < read;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
        offset += entry->d_reclen;
        if (IsDotOrDotDot(entry->d_name)) continue;
        if (++items % kItemsPerLook == 0) {
          options_.progress.Report();
          if (Ending() || !Wanted(static_cast<size_t>(depth))) {
            complete_.store(false, std::memory_order_relaxed);
            return;
          }
        }
        Take(*entry, fd.get(), device, depth + 1, found, files);
      }
      VisitAll(files, path);  // while their names are still in the buffer
    }
  }

  // Visits the files examined, at one take of the visitor's lock. A file the visitor turns down
  // ends the listing of every folder whose files lie as deep or deeper.
  void VisitAll(std::vector<WalkEntry>& files, const std::string& path) {
    if (files.empty()) return;
    std::lock_guard lock(visitorMutex_);
    for (const WalkEntry& file : files) {
      const auto folderDepth = static_cast<size_t>(file.depth - 1);
      if (Ending() || !Wanted(folderDepth)) break;
      if (!CallVisitor([&] { return visitor_.Visit(file, path); })) {
        if (!stopped_.load(std::memory_order_relaxed)) {
          depthLimit_.store(folderDepth, std::memory_order_relaxed);  // deeper than before it could not be
          complete_.store(false, std::memory_order_relaxed);
        }
        break;
      }
    }
    files.clear();
  }

  // One item of a listing: a folder to queue, a file to examine and visit, or nothing.
  void Take(const LinuxDirent64& entry, int fd, dev_t device, int depth, std::vector<char>& found,
            std::vector<WalkEntry>& files) {
    const std::string_view name(entry.d_name);
    if (entry.d_type == DT_DIR) {
      found.insert(found.end(), name.begin(), name.end());
      found.push_back('\0');
      return;
    }
    if (entry.d_type != DT_REG && entry.d_type != DT_UNKNOWN) return;  // links and special items
    if (entry.d_type == DT_REG && options_.examineFile && !options_.examineFile(name)) return;
    struct statx status {};
    if (statx(fd, entry.d_name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | AT_STATX_DONT_SYNC, kStatusFields, &status) != 0 ||
        IsMountRoot(status, device)) {
      return;
    }
    if (S_ISDIR(status.stx_mode)) {
      found.insert(found.end(), name.begin(), name.end());
      found.push_back('\0');
      return;
    }
    if (!S_ISREG(status.stx_mode)) return;
    if (entry.d_type == DT_UNKNOWN && options_.examineFile && !options_.examineFile(name)) return;
    files.push_back({.name = name,
                     .kind = WalkEntryKind::kFile,
                     .depth = depth,
                     .hasStatus = true,
                     .sizeBytes = ClampSize(status.stx_size),
                     .allocatedBytes = AllocatedBytesOf(status),
                     .links = LinksOf(status),
                     .modifiedTime = status.stx_mtime.tv_sec,
                     .mode = status.stx_mode,
                     .owner = status.stx_uid,
                     .device = DeviceOf(status),
                     .inode = status.stx_ino});
  }

  void NotListed(uint32_t id) {
    complete_.store(false, std::memory_order_relaxed);
    if (id == 0) rootUnreadable_ = true;
  }

  const int rootFd_;
  const dev_t rootDevice_;
  const LevelWalkOptions& options_;
  LevelVisitor& visitor_;

  std::mutex mutex_;  // guards what follows, down to the visitor's lock
  std::condition_variable changed_;  // a folder queued or done, or the walk ending
  FolderStore folders_;
  std::vector<std::deque<uint32_t>> queues_;  // by depth: the folders still to list
  std::vector<size_t> pending_;               // by depth: folders queued or being listed
  size_t pendingTotal_ = 1;
  size_t shallowest_ = 0;  // the shallowest depth with folders pending
  size_t queued_ = 0;
  size_t queuePeakBytes_ = 0;

  std::mutex visitorMutex_;  // one visitor call at a time; guards thrown_
  std::exception_ptr thrown_;
  std::atomic<bool> stopped_{false};  // a call threw, or the walk failed
  // The depth of folders from which none is listed: their files are no longer wanted. Lowered
  // only, the visitor's lock held.
  std::atomic<size_t> depthLimit_{SIZE_MAX};
  std::atomic<bool> complete_{true};
  bool rootUnreadable_ = false;  // written by the one thread that lists the root, before any other starts
};

}  // namespace

LevelWalkResult WalkLevels(int rootFd, const LevelWalkOptions& options, LevelVisitor& visitor) {
  dev_t rootDevice = 0;
  ino_t rootInode = 0;
  if (!Identify(rootFd, rootDevice, rootInode)) return {.complete = false, .rootUnreadable = true};
  LevelWalk walk(rootFd, rootDevice, options, visitor);
  std::vector<std::thread> threads;
  try {
    for (int i = 0; i < options.threads; ++i) threads.emplace_back(&LevelWalk::Work, &walk);
  } catch (...) {
    // Fewer threads (none could be made, or memory ran out) only list fewer folders at once.
  }
  walk.Work();
  for (std::thread& thread : threads) thread.join();
  return walk.Result();
}

}  // namespace volmera_host::platform
