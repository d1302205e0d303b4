/*
 * Builds the native method channel and the scan event channel in the constructor. Method calls go
 * to DispatchMethodCall, and the stream's listen and cancel set or clear the ScanSink that the
 * ScanWorker's sends and waits pass through. Jobs reach the main thread by posting to the
 * messenger's state. The destructor stops the scan and clears the sink before the worker and
 * channels go.
 */
#include "native/plugin/volmera_plugin.h"

#include <utility>

#include "engine/channel_contract.h"
#include "engine/host/messenger_state.h"
#include "native/plugin/method_dispatch.h"
#include "native/services/scanner/scan_worker.h"

namespace volmera_host {

void VolmeraPlugin::Register(engine::PluginRegistrar* registrar) {
  registrar->AddPlugin(std::make_unique<VolmeraPlugin>(registrar));
}

VolmeraPlugin::VolmeraPlugin(engine::PluginRegistrar* registrar)
    : registrar_(registrar),
      services_(BuiltServices()),
      jobs_(MainThreadLane([state = registrar->messenger()->state()](std::function<void()> task) {
        state->Post(std::move(task));
      })) {
  method_channel_ = std::make_unique<engine::MethodChannel>(registrar_->messenger(), engine::channel::kNative);
  method_channel_->SetMethodCallHandler(
      [this](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
        DispatchCall(call, std::move(result));
      });

  event_channel_ = std::make_unique<engine::EventChannel>(registrar_->messenger(), engine::channel::kScan);
  engine::StreamHandler handler;
  handler.onListen = [this](const engine::EncodableValue& arguments, std::unique_ptr<engine::EventSink> sink) {
    return OnScanStreamListen(arguments, std::move(sink));
  };
  handler.onCancel = [this](const engine::EncodableValue& arguments) { return OnScanStreamCancel(arguments); };
  event_channel_->SetStreamHandler(std::move(handler));

  // Both callbacks hold their own share of scan_sink_, so a scan thread that outlives the plugin
  // still has a live ScanSink, cleared by the destructor.
  scan_worker_ = std::make_unique<ScanWorker>(
      [sink = scan_sink_](const engine::EncodableValue& event) { sink->Send(event); },
      [sink = scan_sink_](const std::function<bool()>& stopped) { sink->AwaitRoom(stopped); });
}

VolmeraPlugin::~VolmeraPlugin() {
  // Stop first, then clear the sink, so events of the ending run reach no listener.
  scan_worker_->RequestStop();
  scan_sink_->Set(nullptr);
  // The ending run's job finishes on its own; what it still sends finds no sink.
  scan_worker_.reset();
  event_channel_.reset();
  method_channel_.reset();
}

void VolmeraPlugin::DispatchCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
  // All three handlers check that they run on the same sequence, the main thread.
  sequence_.checkCalledOnValidSequence();
  DispatchMethodCall(call, std::move(result), *scan_worker_, services_, jobs_);
}

std::optional<engine::StreamHandlerError> VolmeraPlugin::OnScanStreamListen(const engine::EncodableValue&,
                                                                            std::unique_ptr<engine::EventSink> sink) {
  sequence_.checkCalledOnValidSequence();
  // A new listen replaces any earlier sink, so only the latest listener gets events.
  scan_sink_->Set(std::move(sink));
  return std::nullopt;
}

std::optional<engine::StreamHandlerError> VolmeraPlugin::OnScanStreamCancel(const engine::EncodableValue&) {
  sequence_.checkCalledOnValidSequence();
  scan_sink_->Set(nullptr);
  return std::nullopt;
}

}  // namespace volmera_host
