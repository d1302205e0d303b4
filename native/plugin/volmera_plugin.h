// The executable's end of the app's two channels: engine::channel::kNative, whose every call
// goes to the method dispatcher, and engine::channel::kScan, which streams the drive scanner's
// events to whoever listens in the app. Its handlers run on the main thread, from the event loop.
#pragma once

#include <memory>
#include <optional>

#include "engine/encodable_value.h"
#include "engine/host/event_channel.h"
#include "engine/host/method_channel.h"
#include "engine/host/plugin_registrar.h"
#include "engine/method_call.h"
#include "engine/method_result.h"
#include "engine/sequence_checker.h"
#include "native/plugin/native_services.h"
#include "native/plugin/scan_sink.h"
#include "native/services/jobs/job_registry.h"

namespace volmera_host {

class ScanWorker;

class VolmeraPlugin : public engine::Plugin {
 public:
  // Creates the plugin and hands it to `registrar`, which owns it from then on.
  static void Register(engine::PluginRegistrar* registrar);

  explicit VolmeraPlugin(engine::PluginRegistrar* registrar);
  // Stops a running scan and drops the listener before the channels go. It never waits for the
  // scan: the ending run's job finishes on its own, and what it still sends reaches no sink.
  ~VolmeraPlugin() override;
  VolmeraPlugin(const VolmeraPlugin&) = delete;
  VolmeraPlugin& operator=(const VolmeraPlugin&) = delete;

 private:
  void DispatchCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result);
  std::optional<engine::StreamHandlerError> OnScanStreamListen(const engine::EncodableValue& arguments,
                                                               std::unique_ptr<engine::EventSink> sink);
  std::optional<engine::StreamHandlerError> OnScanStreamCancel(const engine::EncodableValue& arguments);


  engine::PluginRegistrar* registrar_;  // not owned; only the constructor reads it
  const NativeServices services_;
  std::unique_ptr<engine::MethodChannel> method_channel_;
  std::unique_ptr<engine::EventChannel> event_channel_;
  // Shared with the scan thread's waits for room, which may outlast the plugin.
  const std::shared_ptr<ScanSink> scan_sink_ = std::make_shared<ScanSink>();
  // Every worker method's job; going, it cancels those still running.
  JobRegistry jobs_;
  std::unique_ptr<ScanWorker> scan_worker_;
  engine::SequenceChecker sequence_;
};

}  // namespace volmera_host
