/*
 * Decodes each call of the app on a channel name and pairs it with a result object that encodes
 * the answer into the messenger's reply. Both go to the registered handler. The result sends
 * exactly one answer: if it is destroyed unanswered, it sends an error.
 */
#include "engine/host/method_channel.h"

#include <utility>

#include "engine/standard_codec.h"

namespace engine {
namespace {

// Encodes the one answer of a call and queues it for the app. Usable from any thread; after
// the engine has shut down the answer is dropped.
class ChannelMethodResult : public MethodResult {
 public:
  explicit ChannelMethodResult(BinaryReply reply) : reply_(std::move(reply)) {}
  // A handler that drops its result without answering still ends the app's call, with
  // INTERNAL_ERROR.
  ~ChannelMethodResult() override {
    if (!answered()) Error("INTERNAL_ERROR", "The call was not answered");
  }

 protected:
  void SuccessInternal(const EncodableValue& value) override { reply_(EncodeSuccessEnvelope(value)); }
  void MovedSuccessInternal(EncodableValue&& value) override { reply_(EncodeSuccessEnvelope(std::move(value))); }
  void ErrorInternal(const std::string& code, const std::string& message,
                     const EncodableValue& details) override {
    reply_(EncodeErrorEnvelope(code, message, details));
  }
  // An empty message tells the app the method is not implemented.
  void NotImplementedInternal() override { reply_(BinaryMessage()); }

 private:
  BinaryReply reply_;
};

}  // namespace

MethodChannel::MethodChannel(BinaryMessenger* messenger, std::string name)
    : messenger_(*messenger), name_(std::move(name)) {}

MethodChannel::~MethodChannel() { SetMethodCallHandler(nullptr); }

void MethodChannel::SetMethodCallHandler(MethodCallHandler handler) {
  sequence_.checkCalledOnValidSequence();
  if (!handler) {
    messenger_.ClearMessageHandler(name_, registration_);
    // Back to 0, the value for no registration, which the destructor's null handler relies on.
    registration_ = 0;
    return;
  }
  registration_ = messenger_.SetMessageHandler(
      name_, [handler = std::move(handler)](BinaryMessage message, BinaryReply reply) {
        Decoded<MethodCall> call = DecodeMethodCall(message);
        // Created before decoding, so that even a malformed call is answered through the result.
        auto result = std::make_unique<ChannelMethodResult>(std::move(reply));
        if (!call) {
          result->Error("MALFORMED_CALL", call.error);
          return;
        }
        handler(*call.value, std::move(result));
      });
}

}  // namespace engine
