// The drive scanner: walks one drive on its own thread and streams "started", "batch" and
// "completed"/"cancelled" events through the callback given at construction.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>

#include "engine/encodable_value.h"
#include "native/services/string_utils.h"

namespace volmera_host {

inline constexpr size_t kScanBatchSize = 1000;
inline constexpr int kScanMaxDepth = 64;

class ScanWorker {
 public:
  using EventCallback = std::function<void(const engine::EncodableValue& event)>;

  explicit ScanWorker(EventCallback callback);
  // Stops a running scan and waits for its thread to end.
  ~ScanWorker();
  ScanWorker(const ScanWorker&) = delete;
  ScanWorker& operator=(const ScanWorker&) = delete;

  // `letter` is 'A' to 'Z', already validated. Stops and waits for a run still going, then
  // starts a new scan thread. Throws std::system_error when no thread can be started.
  void Start(char16_t letter);
  // Sets the stop flag and returns at once.
  void RequestStop();

 private:
  // (the implementation's own members follow)
  EventCallback callback_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> files_{0};
  std::atomic<int64_t> folders_{0};
  std::atomic<int64_t> bytes_{0};
};

}  // namespace volmera_host
