#include "native/services/scanner/scan_worker.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <vector>

#include "engine/channel_contract.h"
#include "engine/scan_batch_shape.h"
#include "native/platform/bounded_calls.h"
#include "native/platform/channel_path.h"
#include "native/platform/drive_root.h"
#include "native/platform/saturating_size.h"
#include "native/platform/usable_cores.h"
#include "native/services/drives/drive_info.h"
#include "native/services/scanner/hard_link_table.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
namespace scan_batch = engine::scan_batch;
using platform::WalkEntry;
using platform::WalkEntryKind;

// Room for a full batch and some slack, reserved once per batch so the list never regrows.
constexpr size_t kBatchCapacity = 1064;
// Past this the walk itself, which builds every entry, is what takes the time.
constexpr int kMaxThreads = 4;
constexpr const char* kErrorMessage = "The scan stopped because of an unexpected error.";

std::chrono::steady_clock::time_point Now(const ScanWorker::Options& options) {
  return options.now ? options.now() : std::chrono::steady_clock::now();
}

std::string Extension(std::string_view name) {
  const size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
  std::string extension(name.substr(dot + 1));
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// A name that cannot travel on the channel leaves its entry, and everything beneath it,
// without a path: the app skips such entries, and no later call could name the file anyway.
std::string ChildPath(const std::string& folder, std::string_view name, bool representable) {
  if (folder.empty() || !representable) return {};
  std::string path;
  path.reserve(folder.size() + 1 + name.size());
  path.append(folder);
  if (path.back() != '\\') path.push_back('\\');
  path.append(name);
  return path;
}

std::string EntryName(std::string_view name, bool representable) {
  return representable ? std::string(name) : std::string();
}

// Every file and folder entry carries a time; an item that could be listed but not examined
// (in a folder with read but no search permission) has none to give, and says 0.
int64_t ModifiedTime(const WalkEntry& item) { return item.hasStatus ? item.modifiedTime : int64_t{0}; }

// The batch's shape is shared with the app, which reads it straight from its bytes.
std::string Key(scan_batch::EntryField field) { return std::string(scan_batch::kEntryFields[field].key); }
std::string Key(scan_batch::EventField field) { return std::string(scan_batch::kEventFields[field].key); }

EncodableValue FileEntry(std::string path, const WalkEntry& item, int64_t size, bool representable) {
  EncodableMap entry;
  entry.Reserve(7);
  entry.Append(Key(scan_batch::kPath), std::move(path));
  entry.Append(Key(scan_batch::kName), EntryName(item.name, representable));
  entry.Append(Key(scan_batch::kSizeBytes), size);
  entry.Append(Key(scan_batch::kIsDirectory), false);
  entry.Append(Key(scan_batch::kExtension), representable ? Extension(item.name) : std::string());
  entry.Append(Key(scan_batch::kModifiedTime), ModifiedTime(item));
  entry.Append(Key(scan_batch::kIsAccessible), true);
  return entry;
}

EncodableValue FolderEntry(std::string path, const WalkEntry& item, int64_t size, bool representable) {
  EncodableMap entry;
  entry.Reserve(6);
  entry.Append(Key(scan_batch::kPath), std::move(path));
  entry.Append(Key(scan_batch::kName), EntryName(item.name, representable));
  entry.Append(Key(scan_batch::kSizeBytes), size);
  entry.Append(Key(scan_batch::kIsDirectory), true);
  entry.Append(Key(scan_batch::kModifiedTime), ModifiedTime(item));
  entry.Append(Key(scan_batch::kIsAccessible), true);
  return entry;
}

EncodableValue InaccessibleEntry(const std::string& path) {
  EncodableMap entry;
  entry.Reserve(5);
  entry.Append(Key(scan_batch::kPath), path);
  entry.Append(Key(scan_batch::kName), path.substr(path.rfind('\\') + 1));  // "" for a root, and for no path
  entry.Append(Key(scan_batch::kSizeBytes), int64_t{0});
  entry.Append(Key(scan_batch::kIsDirectory), true);
  entry.Append(Key(scan_batch::kIsAccessible), false);
  return entry;
}

}  // namespace

// The stream as the runs share it: only the open run's events pass, in the order they are
// handed over. The callback is called with the mutex held, which keeps that order; the
// plugin's sink mutex, taken inside it, comes after this one.
struct ScanWorker::Stream {
  std::mutex mutex;
  EventCallback callback;
  uint64_t openRun = 0;  // 0: none
  uint64_t lastRun = 0;
  // Apart, so that a stop may be asked from inside the callback.
  std::mutex cancelMutex;
  platform::CancelToken openRunCancel;
  // Set by each run as it ends, before its last event.
  std::atomic<size_t> linkTablePeakBytes{0};

  void CancelOpenRun() {
    std::lock_guard lock(cancelMutex);
    openRunCancel.Cancel();
  }

  // Callers hold `mutex`. A sink that throws loses that event only.
  void SendLocked(const EncodableValue& event) {
    if (!callback) return;
    try {
      callback(event);
    } catch (...) {
    }
  }
  void CloseOpenRunLocked() {
    if (openRun == 0) return;
    CancelOpenRun();
    openRun = 0;
    SendLocked(EncodableMap{{"type", "cancelled"}});
  }
  // From a run's job: dropped unless `run` is the open run. A callback that throws is the
  // run's failure, and leaves the run open even on a closing event, so that Fail still ends it.
  void Emit(uint64_t run, const EncodableValue& event, bool closing) {
    std::lock_guard lock(mutex);
    if (run != openRun || !callback) return;
    callback(event);
    if (closing) openRun = 0;
  }
  // Ends `run` with "error"; the run is closed even when the callback refuses that too.
  void Fail(uint64_t run) {
    std::lock_guard lock(mutex);
    if (run != openRun) return;
    openRun = 0;
    SendLocked(EncodableMap{{"type", "error"}, {"message", kErrorMessage}});
  }
};

// One run's own state, on its job.
struct ScanWorker::Run {
  uint64_t id = 0;
  platform::CancelToken cancel{};
  std::string root;
  RootOpener openRoot;
  Options options;
  std::chrono::steady_clock::time_point began{};  // read before "started" is sent
  int64_t files = 0;
  int64_t folders = 0;
  int64_t bytes = 0;
};

namespace {

// Turns the walk into the stream's entries, in batches. Sizes are what the disk holds, as du
// counts it: a file's allocated blocks, by the first of its names in the walk's order (which is
// the same on every walk of the same tree, with threads or without), and a folder's own blocks
// with what was counted beneath it. The total is what the root's items hold, as the map shows
// the drive: the root folder's own few blocks have no entry to show them in.
class ScanVisitor : public platform::WalkVisitor {
 public:
  using Send = std::function<void(EncodableList& batch)>;

  ScanVisitor(std::string root, int64_t& files, int64_t& folders, int64_t& bytes, Send send)
      : files_(files), folders_(folders), bytes_(bytes), send_(std::move(send)) {
    paths_.push_back(std::move(root));
    sizes_.push_back(0);
    batch_.reserve(kBatchCapacity);
  }

  void Visit(const WalkEntry& entry) override {
    const bool representable = platform::IsRepresentableName(entry.name);
    if (entry.kind == WalkEntryKind::kFolder) {
      bytes_ = platform::AddSizes(bytes_, entry.allocatedBytes);
      const int64_t size = platform::AddSizes(leftSize_, entry.allocatedBytes);
      sizes_.back() = platform::AddSizes(sizes_.back(), size);
      Add(FolderEntry(std::move(left_), entry, size, representable));
      return;
    }
    ++files_;
    const int64_t size = links_.FirstName(entry.device, entry.inode, entry.links) ? entry.allocatedBytes : 0;
    bytes_ = platform::AddSizes(bytes_, size);
    sizes_.back() = platform::AddSizes(sizes_.back(), size);
    Add(FileEntry(ChildPath(paths_.back(), entry.name, representable), entry, size, representable));
  }
  bool Enter(const WalkEntry& folder) override {
    ++folders_;
    paths_.push_back(ChildPath(paths_.back(), folder.name, platform::IsRepresentableName(folder.name)));
    sizes_.push_back(0);
    return true;
  }
  void Unreadable(const WalkEntry&) override { Add(InaccessibleEntry(paths_.back())); }
  // The folder's own entry follows at once (post-order), with this path and what it holds.
  void Leave(const WalkEntry&) override {
    left_ = std::move(paths_.back());
    paths_.pop_back();
    leftSize_ = sizes_.back();
    sizes_.pop_back();
  }
  size_t linkTablePeakBytes() const { return links_.peakBytes(); }

  void Add(EncodableValue entry) {
    batch_.push_back(std::move(entry));
    if (batch_.size() >= kScanBatchSize) Flush();
  }
  void Flush() {
    if (batch_.empty()) return;
    send_(batch_);
    batch_.clear();
    batch_.reserve(kBatchCapacity);
  }

 private:
  int64_t& files_;
  int64_t& folders_;
  int64_t& bytes_;
  const Send send_;
  std::vector<std::string> paths_;  // channel paths of the open folders, the root first
  std::vector<int64_t> sizes_;      // what was counted in each of them so far
  std::string left_;
  int64_t leftSize_ = 0;
  HardLinkTable links_;
  EncodableList batch_;
};

}  // namespace

ScanWorker::ScanWorker(EventCallback callback, RoomWaiter awaitRoom)
    : ScanWorker(std::move(callback), platform::DriveTable::Instance(), DefaultThreads(), std::move(awaitRoom)) {}

ScanWorker::ScanWorker(EventCallback callback, platform::DriveTable drives, int threads, RoomWaiter awaitRoom)
    : ScanWorker(
          std::move(callback),
          [drives = std::move(drives)](char letter) mutable {
            const std::optional<platform::Drive> drive = drives.ForLetter(letter);
            return drive ? platform::OpenDriveRoot(*drive) : platform::FileDescriptor();
          },
          Options{.threads = threads, .rootBound = kDriveQueryBound, .awaitRoom = std::move(awaitRoom)}) {}

ScanWorker::ScanWorker(EventCallback callback, RootOpener openRoot, Options options)
    : stream_(std::make_shared<Stream>()), openRoot_(std::move(openRoot)), options_(std::move(options)) {
  stream_->callback = std::move(callback);
}

ScanWorker::~ScanWorker() {
  std::lock_guard lock(stream_->mutex);
  stream_->CloseOpenRunLocked();
  // The callback may refer to what goes with the worker; a job still ending sends nothing.
  stream_->callback = nullptr;
}

void ScanWorker::Start(char16_t letter) {
  auto run = std::make_shared<Run>(
      Run{.root = {static_cast<char>(letter), ':', '\\'}, .openRoot = openRoot_, .options = options_});
  std::lock_guard lock(stream_->mutex);
  run->began = Now(run->options);
  stream_->CloseOpenRunLocked();
  run->id = ++stream_->lastRun;
  // Opened before the job can send anything: its first event waits for this lock, and so
  // comes after "started".
  stream_->openRun = run->id;
  {
    std::lock_guard cancelLock(stream_->cancelMutex);
    stream_->openRunCancel = run->cancel;
  }
  try {
    jobs_.Start(engine::channel::method::kStartScan, [stream = stream_, run](const JobContext&) { Walk(stream, run); });
  } catch (...) {
    stream_->openRun = 0;
    throw;
  }
  stream_->SendLocked(EncodableMap{{"type", "started"}, {"root", run->root}});
}

// The token of a run that has ended is harmless to cancel.
void ScanWorker::RequestStop() { stream_->CancelOpenRun(); }

size_t ScanWorker::LinkTablePeakBytes() const { return stream_->linkTablePeakBytes.load(std::memory_order_relaxed); }

int ScanWorker::DefaultThreads() {
  return std::clamp(platform::UsableCores() - 1, 0, kMaxThreads);
}

void ScanWorker::Walk(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Run>& run) {
  // The job must never end the process: whatever escapes the walk ends the run with an
  // "error" event instead, and a callback that throws even then is given up on.
  try {
    ScanVisitor visitor(run->root, run->files, run->folders, run->bytes, [&](EncodableList& batch) {
      EncodableMap event;
      event.Reserve(scan_batch::kEventFieldCount);
      event.Append(Key(scan_batch::kType), std::string(scan_batch::kBatchType));
      event.Append(Key(scan_batch::kEntries), std::move(batch));  // the batch starts afresh, so no copy
      event.Append(Key(scan_batch::kFilesScanned), run->files);
      event.Append(Key(scan_batch::kFoldersScanned), run->folders);
      event.Append(Key(scan_batch::kTotalBytes), run->bytes);
      // A receiver that falls behind holds the walk here, not the events in memory.
      if (run->options.awaitRoom) run->options.awaitRoom([&run] { return run->cancel.cancelled(); });
      stream->Emit(run->id, EncodableValue(std::move(event)), false);
    });

    // The root's check and opening may hang on a drive that does not answer: bounded, and a
    // root that did not answer is a drive that is not ready.
    std::vector<platform::BoundedCall<platform::FileDescriptor>> calls;
    calls.push_back({.key = "scan root " + run->root.substr(0, 1),
                     .call = [openRoot = run->openRoot, letter = run->root[0]] { return openRoot(letter); }});
    platform::FileDescriptor root =
        std::move(platform::RunBounded(std::move(calls), run->options.rootBound).front()).value_or(platform::FileDescriptor());
    if (root.valid()) {
      const platform::WalkOptions options{.maxDepth = kScanMaxDepth,
                                          .kinds = platform::kWalkFiles | platform::kWalkFolders,
                                          .order = platform::WalkOrder::kPostOrder,
                                          .cancel = run->cancel,
                                          .threads = run->options.threads,
                                          .readEntries = run->options.readEntries};
      // A root that opens but cannot be listed is as unreadable as one that does not open.
      if (platform::WalkFolder(root.get(), options, visitor).rootUnreadable) visitor.Add(InaccessibleEntry(run->root));
    } else {
      visitor.Add(InaccessibleEntry(run->root));
    }
    visitor.Flush();
    stream->linkTablePeakBytes.store(visitor.linkTablePeakBytes(), std::memory_order_relaxed);

    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(Now(run->options) - run->began);
    if (run->cancel.cancelled()) {
      stream->Emit(run->id, EncodableMap{{"type", "cancelled"}}, true);
      return;
    }
    stream->Emit(run->id,
                 EncodableMap{{"type", "completed"},
                              {"totalFiles", run->files},
                              {"totalFolders", run->folders},
                              {"totalBytes", run->bytes},
                              {"durationMs", static_cast<int64_t>(elapsed.count())}},
                 true);
  } catch (...) {
    stream->Fail(run->id);
  }
}

}  // namespace volmera_host
