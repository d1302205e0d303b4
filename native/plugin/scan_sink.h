// The app's listener to the scan stream, as the scan thread reaches it. Listen, cancel and
// every event send take its mutex, so a send sees the old sink, the new one or none, and a sink
// is never destroyed during a send. A wait for room takes a share of the sink and waits without
// the mutex, which listen and cancel take on the main thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <utility>

#include "engine/encodable_value.h"
#include "engine/host/event_channel.h"
#include "native/services/scanner/scan_worker.h"

namespace volmera_host {

class ScanSink {
 public:
  void Set(std::shared_ptr<engine::EventSink> sink) {
    std::lock_guard lock(mutex_);
    sink_ = std::move(sink);
  }
  void Send(const engine::EncodableValue& event) {
    std::lock_guard lock(mutex_);
    if (sink_) sink_->Success(event);
  }
  // The scan thread, before each batch: see ScanWorker::RoomWaiter.
  void AwaitRoom(const std::function<bool()>& stopped) {
    std::shared_ptr<engine::EventSink> sink;
    {
      std::lock_guard lock(mutex_);
      sink = sink_;
    }
    if (sink) sink->AwaitRoom(kScanBacklogBytes, stopped);
  }

 private:
  std::mutex mutex_;
  std::shared_ptr<engine::EventSink> sink_;
};

}  // namespace volmera_host
