#include "engine/host/messenger_state.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <chrono>
#include <utility>

#if defined(__SANITIZE_THREAD__)
#include <sanitizer/tsan_interface.h>
#endif

namespace engine {
namespace {

#if defined(__SANITIZE_THREAD__)
// Qt's event queue is not built with ThreadSanitizer, so it cannot see that what the posting
// thread wrote before posting happens before the task runs: the hand-over is told here.
void HandOver(void* event) { __tsan_release(event); }
void TakeOver(void* event) { __tsan_acquire(event); }
#else
void HandOver(void*) {}
void TakeOver(void*) {}
#endif

// A turn as a posted event: Qt discards the ones still queued for an object that is deleted.
class TaskEvent : public QEvent {
 public:
  static QEvent::Type EventType() {
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
  }
  explicit TaskEvent(std::function<void()> task) : QEvent(EventType()), task_(std::move(task)) { HandOver(this); }
  // A task discarded unrun is still destroyed on the main thread.
  ~TaskEvent() override { TakeOver(this); }
  void Run() { task_(); }

 private:
  std::function<void()> task_;
};

class TaskTarget : public QObject {
 public:
  bool event(QEvent* event) override {
    TakeOver(event);
    if (event->type() != TaskEvent::EventType()) return QObject::event(event);
    ++running_;
    static_cast<TaskEvent*>(event)->Run();
    --running_;
    return true;
  }
  // A task may shut the messenger down (a call that closes the window); the target must then
  // outlive that task.
  bool running() const { return running_ > 0; }

 private:
  int running_ = 0;
};

// A non-null pointer for empty replies: NULL tells the app that no answer will come.
const uint8_t kEmptyReply[1] = {0};

const uint8_t* BytesOf(const BinaryMessage& message) { return message.empty() ? kEmptyReply : message.data(); }

}  // namespace

std::shared_ptr<MessengerState> MessengerState::Create() {
  std::shared_ptr<MessengerState> state(new MessengerState());
  state->target_ = new TaskTarget();
  return state;
}

MessengerState::~MessengerState() {
  // The engine always shuts the state down on the main thread. Should that not have happened,
  // the last owner may be any thread, so the target is handed back to its own thread.
  if (target_ != nullptr) target_->deleteLater();
}

bool MessengerState::available() const {
  std::lock_guard lock(mutex_);
  return available_;
}

void MessengerState::PostLocked(std::function<void()> task) {
  if (!available_) return;
  tasks_.push_back(std::move(task));
  if (!turnPosted_) PostTurnLocked();
}

void MessengerState::PostTurnLocked() {
  turnPosted_ = true;
  QCoreApplication::postEvent(target_, new TaskEvent([self = shared_from_this()] { self->RunTurn(); }));
}

// The next turn is queued before each task runs while more wait, so that a task which runs an
// event loop of its own still sees the tasks after it delivered, in order.
void MessengerState::RunTurn() {
  const auto began = std::chrono::steady_clock::now();
  {
    std::lock_guard lock(mutex_);
    turnPosted_ = false;
  }
  for (size_t ran = 0;; ++ran) {
    std::function<void()> task;
    {
      std::lock_guard lock(mutex_);
      if (!available_ || tasks_.empty()) return;
      if (ran == kTasksPerTurn || (ran > 0 && std::chrono::steady_clock::now() - began >= kTurnBudget)) {
        if (!turnPosted_) PostTurnLocked();
        return;
      }
      task = std::move(tasks_.front());
      tasks_.pop_front();
      if (!tasks_.empty() && !turnPosted_) PostTurnLocked();
    }
    task();
  }
}

void MessengerState::Post(std::function<void()> task) {
  std::lock_guard lock(mutex_);
  PostLocked([self = shared_from_this(), task = std::move(task)] {
    if (self->available()) task();
  });
}

// ---- App to host ----

void MessengerState::SendFromApp(std::string channel, BinaryMessage message, VolmeraReplyCallback reply,
                                 void* replyUserData) {
  std::unique_lock lock(mutex_);
  if (!available_) {
    lock.unlock();
    if (reply != nullptr) reply(replyUserData, nullptr, 0);
    return;
  }
  const uint64_t replyId = nextId_++;
  pendingReplies_.emplace(replyId, PendingReply{reply, replyUserData});
  PostLocked([self = shared_from_this(), channel = std::move(channel), message = std::move(message),
              replyId]() mutable { self->DeliverToHost(channel, std::move(message), replyId); });
}

void MessengerState::DeliverToHost(const std::string& channel, BinaryMessage message, uint64_t replyId) {
  std::shared_ptr<const BinaryMessageHandler> handler;
  {
    std::lock_guard lock(mutex_);
    if (!available_) return;
    if (auto it = hostHandlers_.find(channel); it != hostHandlers_.end()) handler = it->second.handler;
  }
  BinaryReply reply(shared_from_this(), replyId);
  if (handler == nullptr) return;  // the reply answers empty when it goes out of scope
  (*handler)(std::move(message), std::move(reply));
}

void MessengerState::Reply(uint64_t replyId, BinaryMessage reply) {
  std::lock_guard lock(mutex_);
  if (!pendingReplies_.contains(replyId)) return;
  PostLocked([self = shared_from_this(), replyId, reply = std::move(reply)]() mutable {
    self->DeliverReply(replyId, std::move(reply));
  });
}

void MessengerState::DeliverReply(uint64_t replyId, BinaryMessage reply) {
  PendingReply pending{};
  {
    std::lock_guard lock(mutex_);
    if (!available_) return;
    auto it = pendingReplies_.find(replyId);
    if (it == pendingReplies_.end()) return;
    pending = it->second;
    pendingReplies_.erase(it);
  }
  if (pending.reply != nullptr) pending.reply(pending.userData, BytesOf(reply), reply.size());
}

// ---- Host to app ----

void MessengerState::SetAppHandler(const std::string& channel, VolmeraMessageCallback handler,
                                   void* handlerUserData) {
  std::lock_guard lock(mutex_);
  if (!available_) return;
  if (handler == nullptr) {
    appHandlers_.erase(channel);
  } else {
    appHandlers_[channel] = AppHandler{handler, handlerUserData};
  }
}

void MessengerState::PostToAppLocked(const std::string& channel, BinaryMessage message, uint64_t streamId) {
  PostLocked([self = shared_from_this(), channel, message = std::move(message), streamId]() mutable {
    self->DeliverToApp(channel, std::move(message), streamId);
  });
}

void MessengerState::SendToApp(const std::string& channel, BinaryMessage message) {
  std::lock_guard lock(mutex_);
  PostToAppLocked(channel, std::move(message), 0);
}

void MessengerState::DeliverToApp(const std::string& channel, BinaryMessage message, uint64_t streamId) {
  AppHandler target{};
  {
    std::lock_guard lock(mutex_);
    if (!available_) return;
    // Taken off the stream's backlog as it is handed over: the app holds it from here.
    if (auto backlog = streamBacklogs_.find(streamId); backlog != streamBacklogs_.end()) {
      StreamBacklog& b = backlog->second;
      b.queued -= std::min(b.queued, message.size());
      if (b.resumeAt && BacklogLocked(channel, b.queued) <= *b.resumeAt) streamDrained_.notify_all();
    }
    auto it = appHandlers_.find(channel);
    if (it == appHandlers_.end()) return;
    target = it->second;
  }
  target.handler(target.userData, BytesOf(message), message.size());
}

void MessengerState::SetAppHeldBytes(const std::string& channel, size_t bytes) {
  std::lock_guard lock(mutex_);
  if (!available_) return;
  if (bytes == 0) {
    appHeldBytes_.erase(channel);
  } else {
    appHeldBytes_[channel] = bytes;
  }
  const auto open = openStreams_.find(channel);
  if (open == openStreams_.end()) return;
  const auto backlog = streamBacklogs_.find(open->second);
  if (backlog == streamBacklogs_.end()) return;
  const StreamBacklog& b = backlog->second;
  if (b.resumeAt && BacklogLocked(channel, b.queued) <= *b.resumeAt) streamDrained_.notify_all();
}

size_t MessengerState::BacklogLocked(const std::string& channel, size_t queued) const {
  const auto held = appHeldBytes_.find(channel);
  return queued + (held == appHeldBytes_.end() ? 0 : held->second);
}

uint64_t MessengerState::OpenStream(const std::string& channel) {
  std::lock_guard lock(mutex_);
  const uint64_t streamId = nextId_++;
  if (!available_) return streamId;
  if (auto it = openStreams_.find(channel); it != openStreams_.end()) streamBacklogs_.erase(it->second);
  openStreams_[channel] = streamId;
  streamBacklogs_[streamId] = {};
  streamDrained_.notify_all();
  return streamId;
}

void MessengerState::CloseStream(const std::string& channel, uint64_t streamId) {
  std::lock_guard lock(mutex_);
  if (auto it = openStreams_.find(channel); it != openStreams_.end() && it->second == streamId) {
    openStreams_.erase(it);
    streamBacklogs_.erase(streamId);
    streamDrained_.notify_all();
  }
}

void MessengerState::SendOnStream(const std::string& channel, uint64_t streamId, BinaryMessage message) {
  // Checked and posted under one lock: once CloseStream has returned, no event of that stream
  // can be queued behind what the channel sends next.
  std::lock_guard lock(mutex_);
  auto it = openStreams_.find(channel);
  if (it == openStreams_.end() || it->second != streamId) return;
  streamBacklogs_[streamId].queued += message.size();
  PostToAppLocked(channel, std::move(message), streamId);
}

void MessengerState::AwaitStreamRoom(const std::string& channel, uint64_t streamId, size_t maxBytes,
                                     const std::function<bool()>& stopped) {
  std::unique_lock lock(mutex_);
  for (size_t limit = maxBytes;; limit = maxBytes / 2) {
    const auto backlog = streamBacklogs_.find(streamId);
    const auto open = openStreams_.find(channel);
    if (!available_ || backlog == streamBacklogs_.end() || open == openStreams_.end() || open->second != streamId) {
      return;
    }
    if (BacklogLocked(channel, backlog->second.queued) <= limit) {
      backlog->second.resumeAt.reset();
      return;
    }
    backlog->second.resumeAt = maxBytes / 2;
    lock.unlock();
    if (stopped && stopped()) {
      lock.lock();
      if (auto b = streamBacklogs_.find(streamId); b != streamBacklogs_.end()) b->second.resumeAt.reset();
      return;
    }
    lock.lock();
    streamDrained_.wait_for(lock, kRoomPoll);
  }
}

// ---- Host handlers ----

uint64_t MessengerState::SetHostHandler(const std::string& channel, BinaryMessageHandler handler) {
  std::shared_ptr<const BinaryMessageHandler> replaced;  // released outside the lock
  std::lock_guard lock(mutex_);
  const uint64_t registrationId = nextId_++;
  if (!available_) return registrationId;
  HostHandler& slot = hostHandlers_[channel];
  replaced = std::move(slot.handler);
  slot = HostHandler{registrationId, std::make_shared<const BinaryMessageHandler>(std::move(handler))};
  return registrationId;
}

void MessengerState::ClearHostHandler(const std::string& channel, uint64_t registrationId) {
  std::shared_ptr<const BinaryMessageHandler> removed;  // released outside the lock
  std::lock_guard lock(mutex_);
  auto it = hostHandlers_.find(channel);
  if (it == hostHandlers_.end() || it->second.registrationId != registrationId) return;
  removed = std::move(it->second.handler);
  hostHandlers_.erase(it);
}

// ---- Shutdown ----

void MessengerState::Shutdown() {
  QObject* target = nullptr;
  // Released outside the lock: what a task holds may still send as it goes.
  std::deque<std::function<void()>> tasks;
  std::unordered_map<std::string, HostHandler> hostHandlers;
  std::unordered_map<uint64_t, PendingReply> pendingReplies;
  {
    std::lock_guard lock(mutex_);
    if (!available_) return;
    available_ = false;
    target = std::exchange(target_, nullptr);
    tasks.swap(tasks_);
    turnPosted_ = false;
    hostHandlers.swap(hostHandlers_);
    pendingReplies.swap(pendingReplies_);
    appHandlers_.clear();
    openStreams_.clear();
    streamBacklogs_.clear();
    appHeldBytes_.clear();
  }
  streamDrained_.notify_all();
  // Deleting the target discards the turn still queued; from inside one of its own turns it is
  // deleted later instead, and the turns that run before then find the state unavailable.
  if (static_cast<TaskTarget*>(target)->running()) {
    target->deleteLater();
  } else {
    delete target;
  }
  for (const auto& [replyId, pending] : pendingReplies) {
    if (pending.reply != nullptr) pending.reply(pending.userData, nullptr, 0);
  }
}

}  // namespace engine
