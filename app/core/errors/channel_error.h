// Failures of one call on a method channel, as the app sees them. An error reply of the host
// and a call that no handler answered are distinct kinds: the bridge handles only the first.
#pragma once

#include <stdexcept>
#include <string>

#include "engine/encodable_value.h"

namespace volmera {

// The host answered the call with an error reply: a code, a message and optional details.
class ChannelError : public std::runtime_error {
 public:
  ChannelError(std::string code, std::string message, engine::EncodableValue details = {});

  const std::string& code() const { return code_; }
  const std::string& message() const { return message_; }
  const engine::EncodableValue& details() const { return details_; }

 private:
  std::string code_;
  std::string message_;
  engine::EncodableValue details_;
};

// No handler on the host's side answered the call (an empty reply).
class ChannelNotImplementedError : public std::runtime_error {
 public:
  explicit ChannelNotImplementedError(const std::string& method);
};

// A channel value as short readable text: null, true, 42, "text", [a, b], {k: v}.
std::string describeChannelValue(const engine::EncodableValue& value);

}  // namespace volmera
