// The app module's end of the channels. The app reaches the host only through these two
// interfaces; values are encoded on the app's side and cross as bytes. Every callback runs on
// the UI thread, from the event loop, never inside the call that caused it.
#pragma once

#include <functional>
#include <string>

#include "engine/encodable_value.h"

namespace engine {

// The host's answer to one method call.
struct MethodReply {
  enum class Kind { kSuccess, kError, kNotImplemented };
  Kind kind = Kind::kNotImplemented;
  EncodableValue value;    // kSuccess
  std::string code;        // kError
  std::string message;     // kError
  EncodableValue details;  // kError
};

class MethodChannelClient {
 public:
  virtual ~MethodChannelClient() = default;
  // Sends one call; `onReply` runs once with the host's answer.
  virtual void InvokeMethod(const std::string& method, const EncodableValue& arguments,
                            std::function<void(MethodReply)> onReply) = 0;
};

class EventChannelClient {
 public:
  using EventHandler = std::function<void(const EncodableValue& event)>;
  using ErrorHandler = std::function<void(const std::string& code, const std::string& message)>;
  virtual ~EventChannelClient() = default;
  // Subscribes; a subscription that is already active is cancelled first.
  virtual void Listen(EventHandler onEvent, ErrorHandler onError) = 0;
  // Ends the subscription; events still queued for it are not delivered.
  virtual void Cancel() = 0;
};

}  // namespace engine
