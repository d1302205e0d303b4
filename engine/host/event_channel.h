// The host's end of an event channel. The app subscribes with the method call "listen" and ends
// its subscription with "cancel", both on the channel's own name; the stream handler runs on the
// main thread. A "listen" while a stream is open first cancels that stream.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/encodable_value.h"
#include "engine/host/binary_messenger.h"
#include "engine/sequence_checker.h"

namespace engine {

// Sends the events of one stream to the app. Usable from any thread; it encodes and queues,
// never waits. Events of a stream that is no longer open are dropped. A worker that sends
// faster than the app takes its events may wait for room with AwaitRoom, outside any lock the
// main thread takes.
class EventSink {
 public:
  virtual ~EventSink() = default;
  EventSink(const EventSink&) = delete;
  EventSink& operator=(const EventSink&) = delete;

  void Success(const EncodableValue& event = EncodableValue()) { SuccessInternal(event); }
  void Error(const std::string& code, const std::string& message = std::string(),
             const EncodableValue& details = EncodableValue()) {
    ErrorInternal(code, message, details);
  }
  // Ends the stream; later events of this sink are dropped.
  void EndOfStream() { EndOfStreamInternal(); }
  // Waits while the events sent and not yet handed to the app take more than `maxBytes`
  // encoded; returns at once once the stream is closed, and when `stopped` says so.
  void AwaitRoom(size_t maxBytes, const std::function<bool()>& stopped) { AwaitRoomInternal(maxBytes, stopped); }

 protected:
  EventSink() = default;
  virtual void SuccessInternal(const EncodableValue& event) = 0;
  virtual void ErrorInternal(const std::string& code, const std::string& message,
                             const EncodableValue& details) = 0;
  virtual void EndOfStreamInternal() = 0;
  virtual void AwaitRoomInternal(size_t maxBytes, const std::function<bool()>& stopped) = 0;
};

struct StreamHandlerError {
  std::string code;
  std::string message;
  EncodableValue details;
};

struct StreamHandler {
  // Gets the listen arguments and the sink of the new stream.
  std::function<std::optional<StreamHandlerError>(const EncodableValue& arguments,
                                                  std::unique_ptr<EventSink> events)>
      onListen;
  std::function<std::optional<StreamHandlerError>(const EncodableValue& arguments)> onCancel;
};

class EventChannel {
 public:
  EventChannel(BinaryMessenger* messenger, std::string name);
  // Removes the channel's handler and closes an open stream without calling the handler.
  ~EventChannel();
  EventChannel(const EventChannel&) = delete;
  EventChannel& operator=(const EventChannel&) = delete;

  void SetStreamHandler(StreamHandler handler);

  const std::string& name() const { return name_; }

 private:
  struct Shared;
  BinaryMessenger messenger_;
  std::string name_;
  std::shared_ptr<Shared> shared_;
  engine::SequenceChecker sequence_;
  uint64_t registration_ = 0;
};

}  // namespace engine
