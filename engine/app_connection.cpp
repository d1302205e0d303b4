#include "engine/app_connection.h"

#include <utility>

#include "engine/standard_codec.h"

namespace engine {
namespace {

// One call in flight. The engine calls Deliver exactly once, which frees it.
struct PendingCall {
  std::function<void(MethodReply)> onReply;

  static void Deliver(void* userData, const uint8_t* reply, size_t replySize) {
    std::unique_ptr<PendingCall> self(static_cast<PendingCall*>(userData));
    if (reply == nullptr || !self->onReply) return;  // the engine shut down: nobody is waiting
    Decoded<MethodReply> decoded = DecodeEnvelope(ByteView(reply, replySize));
    if (!decoded) {
      MethodReply failure;
      failure.kind = MethodReply::Kind::kError;
      failure.code = "MALFORMED_REPLY";
      failure.message = decoded.error;
      self->onReply(std::move(failure));
      return;
    }
    self->onReply(std::move(*decoded.value));
  }
};

void Send(const VolmeraEngineApi* api, const std::string& channel, const ByteBuffer& message,
          std::function<void(MethodReply)> onReply) {
  auto pending = std::make_unique<PendingCall>(PendingCall{std::move(onReply)});
  api->send(api->context, channel.c_str(), message.data(), message.size(), &PendingCall::Deliver,
            pending.release());
}

class AppMethodChannel : public MethodChannelClient {
 public:
  AppMethodChannel(const VolmeraEngineApi* api, std::string name) : api_(api), name_(std::move(name)) {}

  void InvokeMethod(const std::string& method, const EncodableValue& arguments,
                    std::function<void(MethodReply)> onReply) override {
    Send(api_, name_, EncodeMethodCall(method, arguments), std::move(onReply));
  }

 private:
  const VolmeraEngineApi* api_;
  std::string name_;
};

// The subscription state lives apart from the client object, so that a "listen" reply arriving
// after the client is gone finds nothing to touch.
//
// A subscription opens only when the host has answered its "listen": the host answers before it
// hands out the new sink, so every event queued ahead of that answer belongs to an earlier
// subscription and is dropped.
struct Subscription {
  enum class Phase { kIdle, kAwaitingListen, kOpen };
  Phase phase = Phase::kIdle;
  uint64_t generation = 0;
  // One of the two, as the listener asked.
  EventChannelClient::EventHandler onEvent;
  EventChannelClient::EncodedEventHandler onEncodedEvent;
  EventChannelClient::ErrorHandler onError;

  void End() {
    phase = Phase::kIdle;
    onEvent = nullptr;
    onEncodedEvent = nullptr;
    onError = nullptr;
  }
};

class AppEventChannel : public EventChannelClient {
 public:
  AppEventChannel(const VolmeraEngineApi* api, std::string name)
      : api_(api), name_(std::move(name)), subscription_(std::make_shared<Subscription>()) {
    // The engine passes the handler's data back only while the handler is set; the destructor
    // removes it, so the raw pointer never outlives the subscription.
    api_->set_message_handler(api_->context, name_.c_str(), &AppEventChannel::OnMessage, subscription_.get());
  }

  ~AppEventChannel() override {
    Cancel();
    api_->set_message_handler(api_->context, name_.c_str(), nullptr, nullptr);
  }

  void Listen(EventHandler onEvent, ErrorHandler onError) override {
    Subscribe(std::move(onEvent), nullptr, std::move(onError));
  }

  void ListenEncoded(EncodedEventHandler onEvent, ErrorHandler onError) override {
    Subscribe(nullptr, std::move(onEvent), std::move(onError));
  }

  void Cancel() override {
    Subscription& s = *subscription_;
    if (s.phase == Subscription::Phase::kIdle) return;
    s.End();
    ++s.generation;
    Send(api_, name_, EncodeMethodCall("cancel", EncodableValue()), nullptr);
  }

  HeldBytesReporter MakeHeldBytesReporter() override {
    // The table and the name live on, whatever becomes of this client.
    return [api = api_, channel = name_](size_t bytes) { api->set_held_bytes(api->context, channel.c_str(), bytes); };
  }

 private:
  void Subscribe(EventHandler onEvent, EncodedEventHandler onEncodedEvent, ErrorHandler onError) {
    Cancel();
    Subscription& s = *subscription_;
    s.phase = Subscription::Phase::kAwaitingListen;
    s.onEvent = std::move(onEvent);
    s.onEncodedEvent = std::move(onEncodedEvent);
    s.onError = std::move(onError);
    const uint64_t generation = ++s.generation;
    std::weak_ptr<Subscription> weak = subscription_;
    const std::string channel = name_;
    Send(api_, name_, EncodeMethodCall("listen", EncodableValue()),
         [weak, generation, channel](MethodReply reply) {
           std::shared_ptr<Subscription> s = weak.lock();
           if (!s || s->generation != generation || s->phase != Subscription::Phase::kAwaitingListen) return;
           if (reply.kind == MethodReply::Kind::kSuccess) {
             s->phase = Subscription::Phase::kOpen;
             return;
           }
           ErrorHandler onError = std::move(s->onError);
           s->End();
           if (!onError) return;
           if (reply.kind == MethodReply::Kind::kError) {
             onError(reply.code, reply.message);
           } else {
             onError("NO_STREAM_HANDLER", "Nothing on the host listens on " + channel);
           }
         });
  }

  static void OnMessage(void* userData, const uint8_t* message, size_t messageSize) {
    auto* s = static_cast<Subscription*>(userData);
    if (s->phase != Subscription::Phase::kOpen) return;
    if (messageSize == 0) {
      s->End();
      return;
    }
    const ByteView bytes(message, messageSize);
    if (s->onEncodedEvent) {
      if (const std::optional<ByteView> event = SuccessEnvelopeValue(bytes)) {
        // A handler may cancel, listen again or destroy the client: call a copy, touch nothing after.
        EncodedEventHandler onEvent = s->onEncodedEvent;
        onEvent(*event);
        return;
      }
    }
    Decoded<MethodReply> decoded = DecodeEnvelope(bytes);
    if (!decoded) {
      if (ErrorHandler onError = s->onError) onError("MALFORMED_EVENT", decoded.error);
      return;
    }
    // A handler may cancel, listen again or destroy the client: call a copy, touch nothing after.
    MethodReply& event = *decoded.value;
    if (event.kind == MethodReply::Kind::kSuccess) {
      if (EventHandler onEvent = s->onEvent) onEvent(event.value);
    } else if (ErrorHandler onError = s->onError) {
      onError(event.code, event.message);
    }
  }

  const VolmeraEngineApi* api_;
  std::string name_;
  std::shared_ptr<Subscription> subscription_;
};

}  // namespace

AppConnection::AppConnection(const VolmeraEngineApi* api) : api_(api) {}

std::vector<std::string> AppConnection::Arguments() const {
  return std::vector<std::string>(api_->arguments, api_->arguments + api_->argument_count);
}

std::unique_ptr<MethodChannelClient> AppConnection::CreateMethodChannel(const std::string& name) {
  return std::make_unique<AppMethodChannel>(api_, name);
}

std::unique_ptr<EventChannelClient> AppConnection::CreateEventChannel(const std::string& name) {
  return std::make_unique<AppEventChannel>(api_, name);
}

void AppConnection::SetRootWidget(QWidget* root) { api_->set_root_widget(api_->context, root); }

void AppConnection::BeginExitWork() { api_->begin_exit_work(api_->context); }

void AppConnection::EndExitWork() { api_->end_exit_work(api_->context); }

}  // namespace engine
