// The drive scanner: each run walks one drive as a job of its own and streams "started",
// "batch" and "completed"/"cancelled" events through the callback given at construction. A
// run that fails unexpectedly (out of memory, a callback that throws) ends with "error".
//
// Nothing here waits for a run: a new Start, a stop and the destruction return at once. The
// order of the stream is still certain: Start itself closes the run before it with
// "cancelled" and opens the new one with "started", and whatever the old run still sends
// afterwards is dropped, so two runs never mix on the stream.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/encodable_value.h"
#include "native/platform/drive_table.h"
#include "native/platform/folder_walker.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/services/jobs/job_registry.h"

namespace volmera_host {

inline constexpr size_t kScanBatchSize = 1000;
inline constexpr int kScanMaxDepth = 64;
// The scan's events sent and not yet taken by their receiver, encoded, at most (about 100,000
// entries): a drive read faster than the app merges it waits for the app instead of piling up.
inline constexpr size_t kScanBacklogBytes = size_t{16} << 20;

class ScanWorker {
 public:
  using EventCallback = std::function<void(const engine::EncodableValue& event)>;
  // Checks that `letter` names a drive and opens its root; an invalid descriptor when it does
  // not. May block for as long as the drive does (a network mount whose server is gone), so it
  // runs on a helper thread the run can give up on, and must own whatever it uses.
  using RootOpener = std::function<platform::FileDescriptor(char letter)>;
  // Waits, on a run's thread and outside every lock of the stream, while the events sent
  // before are more than their receiver has room for; returns at once when `stopped` says so.
  using RoomWaiter = std::function<void(const std::function<bool()>& stopped)>;

  struct Options {
    // Threads that read folders ahead of the walk.
    int threads = DefaultThreads();
    // A root that has not opened within this bound is a drive that is not ready.
    std::chrono::milliseconds rootBound{};
    // Stands in for the system's directory reads (tests: a drive that stops answering).
    platform::ReadEntries readEntries{};
    // Stands in for the monotonic clock that times each run (none: the steady clock).
    std::function<std::chrono::steady_clock::time_point()> now{};
    // Asked before each batch (none: every batch is sent at once).
    RoomWaiter awaitRoom{};
  };

  // Scans the drives of the process-wide drive table.
  explicit ScanWorker(EventCallback callback, RoomWaiter awaitRoom = {});
  // Scans the drives of `drives` (a test's own table).
  ScanWorker(EventCallback callback, platform::DriveTable drives, int threads = DefaultThreads(),
             RoomWaiter awaitRoom = {});
  // Opens each run's root with `openRoot`.
  ScanWorker(EventCallback callback, RootOpener openRoot, Options options);
  // Ends a run still going with "cancelled" and returns at once; the run's job drops the rest.
  ~ScanWorker();
  ScanWorker(const ScanWorker&) = delete;
  ScanWorker& operator=(const ScanWorker&) = delete;

  // `letter` is 'A' to 'Z', already validated. Ends a run still going with "cancelled", sends
  // the new run's "started" and starts its job. Throws std::system_error when no thread can be
  // started. Not from inside the callback.
  void Start(char16_t letter);
  // Asks the current run to stop; returns at once. Also from inside the callback.
  void RequestStop();
  // The most the table of files with several names took, in bytes, in the last run that
  // ended; known before that run's last event is sent.
  size_t LinkTablePeakBytes() const;

  // The threads for this process: what the cores it may use allow besides the scan's own, up to
  // the point where more stop paying.
  static int DefaultThreads();

 private:
  struct Stream;
  struct Run;

  static void Walk(const std::shared_ptr<Stream>& stream, const std::shared_ptr<Run>& run);

  const std::shared_ptr<Stream> stream_;
  const RootOpener openRoot_;
  const Options options_;
  JobRegistry jobs_;
};

}  // namespace volmera_host
