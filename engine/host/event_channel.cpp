/*
 * Connects the app's "listen" and "cancel" calls on one channel name to a StreamHandler, opening a
 * messenger stream for each subscription and handing onListen a sink that writes to it. The
 * channel and its message handler share one Shared record: the channel owns it and the handler
 * holds only a weak_ptr, so a call that arrives after the channel is destroyed gets an empty
 * answer. A "listen" first closes any open stream and calls onCancel. A "cancel" closes the stream
 * and answers with the handler's error, if it returns one.
 */
#include "engine/host/event_channel.h"

#include <utility>

#include "engine/standard_codec.h"

namespace engine {
namespace {

// Writes to the one stream id fixed at creation, so a sink kept after its stream was replaced or
// closed targets a stream that is no longer open.
class ChannelEventSink : public EventSink {
 public:
  ChannelEventSink(BinaryMessenger messenger, std::string channel, uint64_t streamId)
      : messenger_(std::move(messenger)), channel_(std::move(channel)), streamId_(streamId) {}

 protected:
  void SuccessInternal(const EncodableValue& event) override {
    messenger_.SendOnStream(channel_, streamId_, EncodeSuccessEnvelope(event));
  }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue& details) override {
    messenger_.SendOnStream(channel_, streamId_, EncodeErrorEnvelope(code, message, details));
  }
  void EndOfStreamInternal() override {
    // The empty end marker goes out while the stream is still open; closing first would get it
    // dropped like any other late event.
    messenger_.SendOnStream(channel_, streamId_, BinaryMessage());
    messenger_.CloseStream(channel_, streamId_);
  }
  void AwaitRoomInternal(size_t maxBytes, const std::function<bool()>& stopped) override {
    messenger_.AwaitStreamRoom(channel_, streamId_, maxBytes, stopped);
  }

 private:
  BinaryMessenger messenger_;
  const std::string channel_;
  const uint64_t streamId_;
};

}  // namespace

// What the message handler and the channel share; touched on the main thread only.
struct EventChannel::Shared {
  StreamHandler handler;
  uint64_t streamId = 0;  // 0 while no stream is open

  bool CloseStream(BinaryMessenger& messenger, const std::string& channel) {
    if (streamId == 0) return false;
    // Resets streamId to 0 and passes the old id, so a second close finds nothing and returns
    // false.
    messenger.CloseStream(channel, std::exchange(streamId, 0));
    return true;
  }
};

EventChannel::EventChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(*messenger), name_(std::move(name)), shared_(std::make_shared<Shared>()) {}

EventChannel::~EventChannel() {
  messenger_.ClearMessageHandler(name_, registration_);
  shared_->CloseStream(messenger_, name_);
}

void EventChannel::SetStreamHandler(StreamHandler handler) {
  sequence_.checkCalledOnValidSequence();
  shared_->handler = std::move(handler);
  // The message handler is registered only once; later calls only swap the handler it reads from
  // Shared.
  if (registration_ != 0) return;
  registration_ = messenger_.SetMessageHandler(
      name_, [messenger = messenger_, name = name_, weak = std::weak_ptr<Shared>(shared_)](
                 BinaryMessage message, BinaryReply reply) mutable {
        std::shared_ptr<Shared> shared = weak.lock();
        Decoded<MethodCall> call = DecodeMethodCall(message);
        if (!shared || !call) {
          // A call that fails to decode is answered with MALFORMED_CALL; a valid call that arrives
          // after the channel is gone gets an empty answer.
          reply(call ? BinaryMessage() : EncodeErrorEnvelope("MALFORMED_CALL", call.error, EncodableValue()));
          return;
        }
        // Copied because a handler that calls SetStreamHandler would otherwise destroy the
        // function while it runs.
        const StreamHandler handler = shared->handler;  // a handler may replace itself
        if (call.value->method == "listen") {
          // The replaced stream's onCancel gets null arguments, not those of the new listen.
          if (shared->CloseStream(messenger, name) && handler.onCancel) handler.onCancel(EncodableValue());
          shared->streamId = messenger.OpenStream(name);
          // Answered before the sink is handed out, so the answer is queued ahead of every event
          // of the new stream: the app opens its subscription on this answer.
          reply(EncodeSuccessEnvelope(EncodableValue()));
          if (!handler.onListen) return;
          auto sink = std::make_unique<ChannelEventSink>(messenger, name, shared->streamId);
          // Saved before onListen runs, so the error below goes to this stream, and it is closed
          // only if no other listen has replaced it meanwhile.
          const uint64_t streamId = shared->streamId;
          if (std::optional<StreamHandlerError> error = handler.onListen(call.value->arguments, std::move(sink))) {
            // Sent before closing so that it still reaches the app on the open stream.
            messenger.SendOnStream(name, streamId, EncodeErrorEnvelope(error->code, error->message, error->details));
            if (shared->streamId == streamId) shared->CloseStream(messenger, name);
          }
        } else if (call.value->method == "cancel") {
          // A cancel with no open stream answers NO_ACTIVE_STREAM and does not call onCancel.
          if (!shared->CloseStream(messenger, name)) {
            reply(EncodeErrorEnvelope("NO_ACTIVE_STREAM", "No active stream to cancel", EncodableValue()));
            return;
          }
          std::optional<StreamHandlerError> error;
          if (handler.onCancel) error = handler.onCancel(call.value->arguments);
          reply(error ? EncodeErrorEnvelope(error->code, error->message, error->details)
                      : EncodeSuccessEnvelope(EncodableValue()));
        } else {
          reply(BinaryMessage());  // not implemented
        }
      });
}

}  // namespace engine
