// The state every channel, reply and sink shares: the handlers of both sides, the app's calls
// waiting for an answer, the open streams, and the queue onto the main thread.
//
// One mutex guards it all; no handler or callback ever runs while it is held, and nothing is
// delivered inside the call that sends it: every delivery is a task on the main event loop.
// Callers that hold a lock of their own (a plugin's sink mutex) take it before this one.
//
// The tasks wait in one queue, in the order they were sent, and run in turns of the event
// loop: a turn runs at most kTasksPerTurn of them, or what kTurnBudget allows, and then lets
// the loop's other work (timers, input, painting) go first. A worker that sends faster than the
// app takes its messages (a drive scan's batches) thus never holds the loop for long.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "engine/app_module.h"
#include "engine/host/binary_messenger.h"

class QObject;

namespace engine {

class MessengerState : public std::enable_shared_from_this<MessengerState> {
 public:
  static constexpr size_t kTasksPerTurn = 16;
  static constexpr std::chrono::milliseconds kTurnBudget{1};

  // Create on the main thread: deliveries run on the thread that creates the state.
  static std::shared_ptr<MessengerState> Create();
  ~MessengerState();
  MessengerState(const MessengerState&) = delete;
  MessengerState& operator=(const MessengerState&) = delete;

  // ---- The app's side (through VolmeraEngineApi) ----
  void SendFromApp(std::string channel, BinaryMessage message, VolmeraReplyCallback reply, void* replyUserData);
  void SetAppHandler(const std::string& channel, VolmeraMessageCallback handler, void* handlerUserData);
  // Any thread: what the app holds of `channel`'s messages, counted by AwaitStreamRoom.
  void SetAppHeldBytes(const std::string& channel, size_t bytes);

  // ---- The host's side (through BinaryMessenger and BinaryReply) ----
  uint64_t SetHostHandler(const std::string& channel, BinaryMessageHandler handler);
  void ClearHostHandler(const std::string& channel, uint64_t registrationId);
  void Reply(uint64_t replyId, BinaryMessage reply);
  void SendToApp(const std::string& channel, BinaryMessage message);
  uint64_t OpenStream(const std::string& channel);
  void CloseStream(const std::string& channel, uint64_t streamId);
  void SendOnStream(const std::string& channel, uint64_t streamId, BinaryMessage message);
  // A worker thread, never the main one: waits while what was sent on the stream and not yet
  // delivered, with what the app holds of the channel's messages, takes more than `maxBytes`, and once it waits, until that is down to half, so that
  // a worker ahead of the app goes on once per many deliveries rather than after each (every
  // wake-up costs the main thread a system call). Returns then, when the stream is closed or
  // the state shuts down, or when `stopped` says so (asked every kRoomPoll).
  void AwaitStreamRoom(const std::string& channel, uint64_t streamId, size_t maxBytes,
                       const std::function<bool()>& stopped);
  static constexpr std::chrono::milliseconds kRoomPoll{20};

  // Runs `task` on the main thread from the event loop, unless the state shuts down first.
  void Post(std::function<void()> task);

  bool available() const;

  // Main thread. Marks the state unavailable; from then on everything above is dropped.
  // Queued deliveries are discarded, every call of the app still waiting is told that no answer
  // will come (its reply callback gets NULL), and the handlers are released.
  void Shutdown();

 private:
  MessengerState() = default;

  struct HostHandler {
    uint64_t registrationId;
    std::shared_ptr<const BinaryMessageHandler> handler;
  };
  struct AppHandler {
    VolmeraMessageCallback handler;
    void* userData;
  };
  struct PendingReply {
    VolmeraReplyCallback reply;
    void* userData;
  };

  // Callers hold mutex_.
  void PostLocked(std::function<void()> task);
  void PostTurnLocked();
  // Main thread: runs the queued tasks of one turn.
  void RunTurn();
  // What waits for the app on `channel`'s stream: not yet delivered, or held by the app.
  size_t BacklogLocked(const std::string& channel, size_t queued) const;
  // `streamId` 0: not on a stream.
  void PostToAppLocked(const std::string& channel, BinaryMessage message, uint64_t streamId);
  void DeliverToHost(const std::string& channel, BinaryMessage message, uint64_t replyId);
  void DeliverReply(uint64_t replyId, BinaryMessage reply);
  void DeliverToApp(const std::string& channel, BinaryMessage message, uint64_t streamId);

  mutable std::mutex mutex_;
  bool available_ = true;
  QObject* target_ = nullptr;  // lives on the main thread; the turns are posted to it
  std::deque<std::function<void()>> tasks_;
  bool turnPosted_ = false;  // a turn is queued on the event loop and has not begun
  uint64_t nextId_ = 1;
  std::unordered_map<std::string, HostHandler> hostHandlers_;
  std::unordered_map<std::string, AppHandler> appHandlers_;
  std::unordered_map<uint64_t, PendingReply> pendingReplies_;
  std::unordered_map<std::string, uint64_t> openStreams_;
  struct StreamBacklog {
    size_t queued = 0;                // sent, not yet delivered
    std::optional<size_t> resumeAt;  // a worker waits for `queued` to fall to this
  };
  std::unordered_map<uint64_t, StreamBacklog> streamBacklogs_;  // by open stream
  std::unordered_map<std::string, size_t> appHeldBytes_;  // by channel, as the app last said
  std::condition_variable streamDrained_;
};

}  // namespace engine
