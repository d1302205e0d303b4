// The drive scanner: walks one drive on its own thread and streams "started", "batch" and
// "completed"/"cancelled" events through the callback given at construction. A run that fails
// unexpectedly (out of memory, a callback that throws) ends with "error" instead.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "engine/encodable_value.h"
#include "native/platform/directory_listing.h"
#include "native/platform/drive_table.h"
#include "native/services/scanner/folder_read_ahead.h"
#include "native/services/scanner/opened_folder.h"
#include "native/services/string_utils.h"

namespace volmera_host {

inline constexpr size_t kScanBatchSize = 1000;
inline constexpr int kScanMaxDepth = 64;

class ScanWorker {
 public:
  using EventCallback = std::function<void(const engine::EncodableValue& event)>;
  // Checks that `letter` names a drive and opens its root, with `headItems` of its listing
  // read; a folder that cannot be opened when it does not. May block for as long as the drive
  // does (a network mount whose server is gone), so it runs on a helper thread the run can
  // give up on, and must own whatever it uses.
  using RootOpener = std::function<std::unique_ptr<OpenedFolder>(char letter, size_t headItems)>;

  // Scans the drives of the process-wide drive table.
  explicit ScanWorker(EventCallback callback);
  // Scans the drives of `drives` (a test's own table), reading folders ahead on
  // `readAheadThreads` threads besides the scan thread (0: none).
  ScanWorker(EventCallback callback, platform::DriveTable drives, int readAheadThreads = DefaultReadAheadThreads());
  // Opens each run's root with `openRoot`, and takes a root that has not opened within
  // `rootBound` for one that cannot be opened.
  ScanWorker(EventCallback callback, RootOpener openRoot, std::chrono::milliseconds rootBound,
             int readAheadThreads = DefaultReadAheadThreads());
  // Stops a running scan and waits for its thread to end.
  ~ScanWorker();
  ScanWorker(const ScanWorker&) = delete;
  ScanWorker& operator=(const ScanWorker&) = delete;

  // `letter` is 'A' to 'Z', already validated. Stops and waits for a run still going, then
  // starts a new scan thread. Throws std::system_error when no thread can be started.
  void Start(char16_t letter);
  // Sets the stop flag and returns at once.
  void RequestStop();

  // The read-ahead threads for this machine: what its cores allow besides the scan thread, up
  // to the point where more stop paying.
  static int DefaultReadAheadThreads();

 private:
  // A folder to list: the drive's root, opened before the walk, or a folder item of its
  // parent's listing, perhaps asked to be read ahead.
  struct Folder {
    std::string path;  // channel path; empty when a name on it cannot travel on the channel
    std::unique_ptr<OpenedFolder>* root = nullptr;  // taken over by the walk
    const OpenedFolder* parent = nullptr;
    const platform::ListedItem* item = nullptr;
    FolderReadAhead::Request* request = nullptr;
  };

  void Run(std::string root);
  void Walk(const std::string& root);
  std::unique_ptr<OpenedFolder> OpenRootWithinBound(char letter, size_t headItems) const;
  int64_t ScanDirectory(const Folder& folder, int depth, FolderReadAhead& readAhead, engine::EncodableList& batch);
  void FlushBatchIfFull(engine::EncodableList& batch);
  void SendBatch(engine::EncodableList& batch);
  void Emit(const engine::EncodableValue& event);

  EventCallback callback_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> files_{0};
  std::atomic<int64_t> folders_{0};
  std::atomic<int64_t> bytes_{0};
  const RootOpener openRoot_;
  const std::chrono::milliseconds rootBound_;
  const int readAheadThreads_;
};

}  // namespace volmera_host
