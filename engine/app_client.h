// The app module's end of the channels. The app reaches the host only through these two
// interfaces; values are encoded on the app's side and cross as bytes. Every callback runs on
// the UI thread, from the event loop, never inside the call that caused it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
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
  // An event as the codec encoded it (a value, standard_codec.h), valid during the call.
  using EncodedEventHandler = std::function<void(std::span<const uint8_t> event)>;
  using ErrorHandler = std::function<void(const std::string& code, const std::string& message)>;
  // Says how many bytes of the channel's events the app holds; see MakeHeldBytesReporter.
  using HeldBytesReporter = std::function<void(size_t bytes)>;
  virtual ~EventChannelClient() = default;
  // Subscribes; a subscription that is already active is cancelled first.
  virtual void Listen(EventHandler onEvent, ErrorHandler onError) = 0;
  // The same, handing each event over undecoded, for a listener that decodes it elsewhere.
  virtual void ListenEncoded(EncodedEventHandler onEvent, ErrorHandler onError) = 0;
  // Ends the subscription; events still queued for it are not delivered.
  virtual void Cancel() = 0;
  // For a listener that keeps events past its handler (to work through them on a thread of its
  // own): it reports the bytes it still holds, and the host's sender waits for room counting
  // them. The reporter may be called from any thread, also after the client is gone.
  virtual HeldBytesReporter MakeHeldBytesReporter() = 0;
};

}  // namespace engine
