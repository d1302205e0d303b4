// The host's end of the byte channels to the app module.
//
// Threads: handlers run on the main thread, from the event loop. Send, the stream functions and
// BinaryReply may be used from any thread: they queue and return, they never wait for the main
// thread. Every object made from a messenger shares its state, which outlives the engine: once
// the engine has shut down, sends, replies and handler changes are dropped.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class MessengerState;
using BinaryMessage = std::vector<uint8_t>;

// The answer slot of one message from the app. The first call answers; later calls are ignored.
// Destroyed unanswered, it answers with an empty reply so that the app is never left waiting.
class BinaryReply {
 public:
  BinaryReply(std::shared_ptr<MessengerState> state, uint64_t replyId);
  BinaryReply(BinaryReply&& other) noexcept;
  BinaryReply& operator=(BinaryReply&& other) noexcept;
  ~BinaryReply();

  void operator()(BinaryMessage reply);

 private:
  std::shared_ptr<MessengerState> state_;
  uint64_t replyId_ = 0;  // 0 once answered
};

using BinaryMessageHandler = std::function<void(BinaryMessage message, BinaryReply reply)>;

class BinaryMessenger {
 public:
  explicit BinaryMessenger(std::shared_ptr<MessengerState> state);

  // Installs the handler of `channel`, replacing any other; answers a registration id for
  // ClearMessageHandler. A message to a channel without a handler gets an empty reply.
  uint64_t SetMessageHandler(const std::string& channel, BinaryMessageHandler handler);
  // Removes the handler of `channel` if it is still the one registered under `registrationId`.
  void ClearMessageHandler(const std::string& channel, uint64_t registrationId);

  // One-way message to the app's handler of `channel`.
  void Send(const std::string& channel, BinaryMessage message);

  // A stream is the one current run of events on a channel. Opening a stream ends the channel's
  // earlier one; a send on a stream that is no longer current is dropped, so a stale sink can
  // never reach the app's next subscription.
  uint64_t OpenStream(const std::string& channel);
  void CloseStream(const std::string& channel, uint64_t streamId);
  void SendOnStream(const std::string& channel, uint64_t streamId, BinaryMessage message);
  // From a worker thread: waits while the stream's messages not yet delivered take more than
  // `maxBytes`, until the stream closes, the engine shuts down or `stopped` says so.
  void AwaitStreamRoom(const std::string& channel, uint64_t streamId, size_t maxBytes,
                       const std::function<bool()>& stopped) const;

  // False once the engine has shut down.
  bool available() const;

  const std::shared_ptr<MessengerState>& state() const { return state_; }

 private:
  std::shared_ptr<MessengerState> state_;
};

}  // namespace engine
