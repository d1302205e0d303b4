#include "native/services/scanner/scan_worker.h"

#include <algorithm>
#include <chrono>

#include "native/platform/bounded_calls.h"
#include "native/platform/channel_path.h"
#include "native/services/drives/drive_info.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using platform::ItemKind;
using platform::ListedItem;

// Room for a full batch and some slack, reserved once per batch so the list never regrows.
constexpr size_t kBatchCapacity = 1064;
// Past this the walk itself, which builds every entry, is what takes the time.
constexpr int kMaxReadAheadThreads = 4;
constexpr const char* kErrorMessage = "The scan stopped because of an unexpected error.";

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
int64_t ModifiedTime(const ListedItem& item) { return item.hasStatus ? item.modifiedTime : int64_t{0}; }

EncodableValue FileEntry(std::string path, const ListedItem& item, bool representable) {
  EncodableMap entry;
  entry.Reserve(7);
  entry.Append("path", std::move(path));
  entry.Append("name", EntryName(item.name, representable));
  entry.Append("sizeBytes", item.sizeBytes);
  entry.Append("isDirectory", false);
  entry.Append("extension", representable ? Extension(item.name) : std::string());
  entry.Append("modifiedTime", ModifiedTime(item));
  entry.Append("isAccessible", true);
  return entry;
}

EncodableValue FolderEntry(std::string path, const ListedItem& item, bool representable, int64_t size) {
  EncodableMap entry;
  entry.Reserve(6);
  entry.Append("path", std::move(path));
  entry.Append("name", EntryName(item.name, representable));
  entry.Append("sizeBytes", size);
  entry.Append("isDirectory", true);
  entry.Append("modifiedTime", ModifiedTime(item));
  entry.Append("isAccessible", true);
  return entry;
}

EncodableValue InaccessibleEntry(const std::string& path) {
  EncodableMap entry;
  entry.Reserve(5);
  entry.Append("path", path);
  entry.Append("name", path.substr(path.rfind('\\') + 1));  // "" for a root, and for no path
  entry.Append("sizeBytes", int64_t{0});
  entry.Append("isDirectory", true);
  entry.Append("isAccessible", false);
  return entry;
}

}  // namespace

ScanWorker::ScanWorker(EventCallback callback)
    : ScanWorker(std::move(callback), platform::DriveTable::Instance()) {}

ScanWorker::ScanWorker(EventCallback callback, platform::DriveTable drives, int readAheadThreads)
    : ScanWorker(
          std::move(callback),
          [drives = std::move(drives)](char letter, size_t headItems) mutable {
            const std::optional<platform::Drive> drive = drives.ForLetter(letter);
            return OpenedFolder::OpenRoot(drive ? &*drive : nullptr, headItems);
          },
          kDriveQueryBound, readAheadThreads) {}

ScanWorker::ScanWorker(EventCallback callback, RootOpener openRoot, std::chrono::milliseconds rootBound,
                       int readAheadThreads)
    : callback_(std::move(callback)),
      openRoot_(std::move(openRoot)),
      rootBound_(rootBound),
      readAheadThreads_(readAheadThreads) {}

ScanWorker::~ScanWorker() {
  stop_ = true;
  if (thread_.joinable()) thread_.join();
}

void ScanWorker::Start(char16_t letter) {
  // A finished run's thread is still joinable and must be joined before it is replaced.
  if (thread_.joinable()) {
    stop_ = true;
    thread_.join();
  }
  stop_ = false;
  files_ = 0;
  folders_ = 0;
  bytes_ = 0;
  std::string root{static_cast<char>(letter), ':', '\\'};
  thread_ = std::thread(&ScanWorker::Run, this, std::move(root));
}

void ScanWorker::RequestStop() { stop_ = true; }

int ScanWorker::DefaultReadAheadThreads() {
  const int cores = static_cast<int>(std::thread::hardware_concurrency());
  return std::clamp(cores - 1, 0, kMaxReadAheadThreads);
}

void ScanWorker::Run(std::string root) {
  // The scan thread must never end the process: whatever escapes the walk ends the run with
  // an "error" event instead, and a callback that throws even then is given up on.
  try {
    Walk(root);
  } catch (...) {
    try {
      Emit(EncodableMap{{"type", "error"}, {"message", kErrorMessage}});
    } catch (...) {
    }
  }
}

void ScanWorker::Walk(const std::string& root) {
  const auto began = std::chrono::steady_clock::now();
  Emit(EncodableMap{{"type", "started"}, {"root", root}});

  EncodableList batch;
  batch.reserve(kBatchCapacity);
  {
    // Its threads are joined when it goes, before the run's last events.
    FolderReadAhead readAhead(readAheadThreads_);
    std::unique_ptr<OpenedFolder> opened = OpenRootWithinBound(root[0], readAhead.headItems());
    ScanDirectory(Folder{.path = root, .root = &opened}, 0, readAhead, batch);
  }
  if (!batch.empty()) SendBatch(batch);

  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
  if (stop_) {
    Emit(EncodableMap{{"type", "cancelled"}});
    return;
  }
  Emit(EncodableMap{{"type", "completed"},
                    {"totalFiles", files_.load()},
                    {"totalFolders", folders_.load()},
                    {"totalBytes", bytes_.load()},
                    {"durationMs", static_cast<int64_t>(elapsed.count())}});
}

// Start and destruction wait for the scan thread on the main thread, so the thread must not
// hang on a drive that does not answer. Only the root's check and opening are guarded: a
// drive that stops answering after that, while its listings are read, still holds the scan
// thread (and a Start or destruction waiting for it) until it answers.
std::unique_ptr<OpenedFolder> ScanWorker::OpenRootWithinBound(char letter, size_t headItems) const {
  std::vector<platform::BoundedCall<std::unique_ptr<OpenedFolder>>> calls;
  calls.push_back({.key = std::string("scan root ") + letter,
                   .call = [openRoot = openRoot_, letter, headItems] { return openRoot(letter, headItems); }});
  std::optional<std::unique_ptr<OpenedFolder>> opened =
      std::move(platform::RunBounded(std::move(calls), rootBound_).front());
  // A root that did not answer is a drive that is not ready.
  return opened && *opened ? std::move(*opened) : OpenedFolder::OpenRoot(nullptr, headItems);
}

int64_t ScanWorker::ScanDirectory(const Folder& folder, int depth, FolderReadAhead& readAhead, EncodableList& batch) {
  if (depth > kScanMaxDepth || stop_) return 0;
  const std::unique_ptr<OpenedFolder> opened =
      folder.request  ? readAhead.Take(*folder.request)
      : folder.parent ? OpenedFolder::Open(*folder.parent, *folder.item, readAhead.headItems())
                      : std::move(*folder.root);
  if (!opened->accessible()) {
    batch.push_back(InaccessibleEntry(folder.path));
    FlushBatchIfFull(batch);
    return 0;
  }
  // Folders below the depth limit are not listed, so there is nothing to read ahead for them.
  const FolderReadAhead::Requests requests =
      depth < kScanMaxDepth ? readAhead.RequestSubfolders(*opened) : FolderReadAhead::Requests();

  int64_t sum = 0;
  const std::vector<ListedItem>& head = opened->head();
  size_t index = 0;
  ListedItem later;
  while (!stop_) {
    const bool inHead = index < head.size();
    if (!inHead && !opened->NextAfterHead(later)) break;
    const ListedItem& item = inHead ? head[index] : later;
    FolderReadAhead::Request* request = inHead ? requests.For(index++) : nullptr;
    if (item.kind == ItemKind::kSkipped) continue;  // links, mount points, special files
    const bool representable = platform::IsRepresentableName(item.name);
    std::string path = ChildPath(folder.path, item.name, representable);
    if (item.kind == ItemKind::kFolder) {
      folders_.fetch_add(1, std::memory_order_relaxed);
      const int64_t size = ScanDirectory(
          Folder{.path = path, .parent = opened.get(), .item = &item, .request = request}, depth + 1, readAhead, batch);
      sum += size;
      batch.push_back(FolderEntry(std::move(path), item, representable, size));
    } else {
      sum += item.sizeBytes;
      files_.fetch_add(1, std::memory_order_relaxed);
      bytes_.fetch_add(item.sizeBytes, std::memory_order_relaxed);
      batch.push_back(FileEntry(std::move(path), item, representable));
    }
    FlushBatchIfFull(batch);
  }
  return sum;
}

void ScanWorker::FlushBatchIfFull(EncodableList& batch) {
  if (batch.size() >= kScanBatchSize) SendBatch(batch);
}

void ScanWorker::SendBatch(EncodableList& batch) {
  EncodableMap event;
  event.Reserve(5);
  event.Append("type", "batch");
  event.Append("entries", std::move(batch));  // the batch starts afresh below, so no copy
  event.Append("filesScanned", files_.load());
  event.Append("foldersScanned", folders_.load());
  event.Append("totalBytes", bytes_.load());
  Emit(EncodableValue(std::move(event)));  // handed over whole: a thousand entries are not copied
  batch.clear();
  batch.reserve(kBatchCapacity);
}

void ScanWorker::Emit(const EncodableValue& event) {
  if (callback_) callback_(event);
}

}  // namespace volmera_host
