// The messenger, both channel kinds and the app's clients, end to end over the app-module table
// (no module loaded: the test plays the app's part through AppConnection).
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>

#include "engine/app_connection.h"
#include "engine/host/binary_messenger.h"
#include "engine/host/engine_api_binding.h"
#include "engine/host/event_channel.h"
#include "engine/host/messenger_state.h"
#include "engine/host/method_channel.h"
#include "engine/standard_codec.h"
#include "test_support.h"

namespace engine {
namespace {

using engine_test::Drain;
using engine_test::ProcessUntil;

class Channels : public testing::Test {
 protected:
  void TearDown() override { state_->Shutdown(); }

  std::shared_ptr<MessengerState> state_ = MessengerState::Create();
  BinaryMessenger messenger_{state_};
  AppConnection app_{EngineApiBinding::Create(state_, {}, nullptr)->api()};
};

struct Replies {
  std::vector<MethodReply> received;
  std::function<void(MethodReply)> Collect() {
    return [this](MethodReply reply) { received.push_back(std::move(reply)); };
  }
};

TEST_F(Channels, AnswersArriveFromTheEventLoopNeverInsideTheCall) {
  bool handlerRan = false;
  MethodChannel host(&messenger_, "test/native");
  host.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    handlerRan = true;
    result->Success(EncodableMap{{"echo", call.method}, {"arguments", call.arguments}});
  });
  auto client = app_.CreateMethodChannel("test/native");
  Replies replies;
  client->InvokeMethod("getDrives", int64_t{5}, replies.Collect());
  EXPECT_FALSE(handlerRan);
  EXPECT_TRUE(replies.received.empty());

  ASSERT_TRUE(ProcessUntil([&] { return !replies.received.empty(); }));
  ASSERT_EQ(MethodReply::Kind::kSuccess, replies.received[0].kind);
  EXPECT_EQ(EncodableValue(EncodableMap{{"echo", "getDrives"}, {"arguments", int64_t{5}}}),
            replies.received[0].value);
}

TEST_F(Channels, EachCallGetsExactlyOneAnswer) {
  const struct {
    const char* name;
    std::function<void(MethodResult&)> answer;
    MethodReply::Kind expected;
    const char* code;
  } cases[] = {
      {"success then error", [](MethodResult& r) { r.Success(1); r.Error("LATE"); }, MethodReply::Kind::kSuccess, ""},
      {"error then success", [](MethodResult& r) { r.Error("FIRST", "m"); r.Success(); }, MethodReply::Kind::kError, "FIRST"},
      {"not implemented", [](MethodResult& r) { r.NotImplemented(); r.Success(); }, MethodReply::Kind::kNotImplemented, ""},
      {"never answered", [](MethodResult&) {}, MethodReply::Kind::kError, "INTERNAL_ERROR"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MethodChannel host(&messenger_, "test/native");
    host.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) { c.answer(*result); });
    auto client = app_.CreateMethodChannel("test/native");
    Replies replies;
    client->InvokeMethod("m", EncodableValue(), replies.Collect());
    ASSERT_TRUE(ProcessUntil([&] { return !replies.received.empty(); }));
    Drain();
    ASSERT_EQ(1u, replies.received.size());
    EXPECT_EQ(c.expected, replies.received[0].kind);
    EXPECT_EQ(c.code, replies.received[0].code);
  }
}

TEST_F(Channels, WorkerThreadsAnswerWithoutWaitingForTheMainThread) {
  MethodChannel host(&messenger_, "test/native");
  std::vector<std::thread> workers;
  host.SetMethodCallHandler([&](const MethodCall& call, std::unique_ptr<MethodResult> result) {
    workers.emplace_back([result = std::move(result), n = call.arguments.IntegerOr(-1)]() mutable {
      result->Success(n * 2);
    });
  });
  auto client = app_.CreateMethodChannel("test/native");
  Replies replies;
  for (int i = 0; i < 20; ++i) client->InvokeMethod("double", int64_t{i}, replies.Collect());
  ASSERT_TRUE(ProcessUntil([&] { return workers.size() == 20; }));
  // Joined while the main thread runs no loop: an answer that waited for it would hang here.
  for (std::thread& worker : workers) worker.join();
  ASSERT_TRUE(ProcessUntil([&] { return replies.received.size() == 20; }));
  int64_t sum = 0;
  for (const MethodReply& reply : replies.received) sum += reply.value.IntegerOr(0);
  EXPECT_EQ(2 * (19 * 20 / 2), sum);
}

TEST_F(Channels, UnhandledOrMalformedCallsGetAnAnswer) {
  MethodChannel host(&messenger_, "test/native");
  host.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(); });

  Replies noHandler;
  app_.CreateMethodChannel("test/nobody")->InvokeMethod("m", EncodableValue(), noHandler.Collect());

  // The channel's handler, once removed, answers nothing any more: the call finds no handler.
  MethodChannel removed(&messenger_, "test/removed");
  removed.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(); });
  removed.SetMethodCallHandler(nullptr);
  Replies afterRemoval;
  app_.CreateMethodChannel("test/removed")->InvokeMethod("m", EncodableValue(), afterRemoval.Collect());

  std::vector<ByteBuffer> rawReplies;
  const VolmeraEngineApi* api = EngineApiBinding::Create(state_, {}, nullptr)->api();
  const uint8_t garbage[] = {6, 200};
  api->send(api->context, "test/native", garbage, sizeof garbage,
            [](void* user, const uint8_t* reply, size_t size) {
              static_cast<std::vector<ByteBuffer>*>(user)->emplace_back(reply, reply + size);
            },
            &rawReplies);

  ASSERT_TRUE(ProcessUntil([&] {
    return !noHandler.received.empty() && !afterRemoval.received.empty() && !rawReplies.empty();
  }));
  EXPECT_EQ(MethodReply::Kind::kNotImplemented, noHandler.received[0].kind);
  EXPECT_EQ(MethodReply::Kind::kNotImplemented, afterRemoval.received[0].kind);
  Decoded<MethodReply> malformed = DecodeEnvelope(rawReplies[0]);
  ASSERT_TRUE(malformed);
  EXPECT_EQ(MethodReply::Kind::kError, malformed.value->kind);
  EXPECT_EQ("MALFORMED_CALL", malformed.value->code);
}

TEST_F(Channels, AStaleChannelCannotRemoveItsSuccessorsHandler) {
  auto first = std::make_unique<MethodChannel>(&messenger_, "test/native");
  first->SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(1); });
  MethodChannel second(&messenger_, "test/native");
  second.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(2); });
  first.reset();
  Replies replies;
  app_.CreateMethodChannel("test/native")->InvokeMethod("m", EncodableValue(), replies.Collect());
  ASSERT_TRUE(ProcessUntil([&] { return !replies.received.empty(); }));
  EXPECT_EQ(EncodableValue(2), replies.received[0].value);
}

// Answers given, and calls made, after shutdown are dropped; the app's waiting calls are
// released without an answer (the sanitizer run checks that nothing leaks or dangles).
TEST_F(Channels, AfterShutdownEverythingIsDropped) {
  MethodChannel host(&messenger_, "test/native");
  std::vector<std::unique_ptr<MethodResult>> held;
  host.SetMethodCallHandler([&](const MethodCall&, std::unique_ptr<MethodResult> result) {
    held.push_back(std::move(result));
  });
  auto client = app_.CreateMethodChannel("test/native");
  Replies replies;
  client->InvokeMethod("answeredLate", EncodableValue(), replies.Collect());
  ASSERT_TRUE(ProcessUntil([&] { return held.size() == 1; }));
  client->InvokeMethod("neverDelivered", EncodableValue(), replies.Collect());

  state_->Shutdown();
  EXPECT_FALSE(messenger_.available());
  held[0]->Success(1);
  held.clear();  // destroying a result after shutdown answers nothing either
  client->InvokeMethod("afterShutdown", EncodableValue(), replies.Collect());
  host.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(); });
  messenger_.Send("test/native", ByteBuffer{1, 2, 3});
  Drain();
  EXPECT_TRUE(replies.received.empty());
}

// ---- Event channels ----

struct EventLog {
  std::vector<EncodableValue> events;
  std::vector<std::string> errors;
  EventChannelClient::EventHandler OnEvent() {
    return [this](const EncodableValue& event) { events.push_back(event); };
  }
  EventChannelClient::ErrorHandler OnError() {
    return [this](const std::string& code, const std::string&) { errors.push_back(code); };
  }
};

// The host's end as the native plugin uses it: one sink, guarded by the plugin's own mutex.
class FakeStreamOwner {
 public:
  explicit FakeStreamOwner(BinaryMessenger* messenger) : channel_(messenger, "test/scan") {
    channel_.SetStreamHandler(StreamHandler{
        [this](const EncodableValue&, std::unique_ptr<EventSink> sink) -> std::optional<StreamHandlerError> {
          std::lock_guard lock(mutex_);
          ++listens;
          if (failListen) return StreamHandlerError{"LISTEN_FAILED", "no", EncodableValue()};
          if (!greeting.IsNull()) sink->Success(greeting);
          sink_ = std::move(sink);
          return std::nullopt;
        },
        [this](const EncodableValue&) -> std::optional<StreamHandlerError> {
          std::lock_guard lock(mutex_);
          ++cancels;
          sink_.reset();
          return std::nullopt;
        }});
  }

  void Send(const EncodableValue& event) {
    std::lock_guard lock(mutex_);
    if (sink_) sink_->Success(event);
  }
  std::shared_ptr<EventSink> TakeSink() {
    std::lock_guard lock(mutex_);
    return std::move(sink_);
  }
  // As the plugin waits: outside its mutex, which listen and cancel take on the main thread.
  void AwaitRoom(size_t maxBytes, const std::function<bool()>& stopped) {
    std::shared_ptr<EventSink> sink;
    {
      std::lock_guard lock(mutex_);
      sink = sink_;
    }
    if (sink) sink->AwaitRoom(maxBytes, stopped);
  }
  bool listening() {
    std::lock_guard lock(mutex_);
    return sink_ != nullptr;
  }

  int listens = 0;
  int cancels = 0;
  bool failListen = false;
  EncodableValue greeting;  // sent from inside listen when set

 private:
  EventChannel channel_;
  std::mutex mutex_;
  std::shared_ptr<EventSink> sink_;
};

TEST_F(Channels, EventsFlowWhileSubscribed) {
  FakeStreamOwner owner(&messenger_);
  owner.greeting = "sent inside listen";
  auto stream = app_.CreateEventChannel("test/scan");
  EventLog log;
  stream->Listen(log.OnEvent(), log.OnError());
  owner.Send(1);  // nobody listens on the host yet: dropped
  ASSERT_TRUE(ProcessUntil([&] { return owner.listening(); }));
  for (int i = 2; i <= 4; ++i) owner.Send(i);
  ASSERT_TRUE(ProcessUntil([&] { return log.events.size() == 4; }));
  EXPECT_EQ((std::vector<EncodableValue>{"sent inside listen", 2, 3, 4}), log.events);

  stream->Cancel();
  owner.Send(5);  // queued on the host before the cancel is handled: must not reach the app
  ASSERT_TRUE(ProcessUntil([&] { return owner.cancels == 1; }));
  owner.Send(6);
  Drain();
  EXPECT_EQ(4u, log.events.size());
  EXPECT_TRUE(log.errors.empty());
}

// A flood of events, as a drive scan sends its batches: the event loop's other work gets its
// turn after at most one turn of deliveries, and every event still arrives, in order.
TEST_F(Channels, AFloodOfEventsLeavesTheEventLoopItsTurns) {
  FakeStreamOwner owner(&messenger_);
  auto stream = app_.CreateEventChannel("test/scan");
  EventLog log;
  stream->Listen(log.OnEvent(), log.OnError());
  ASSERT_TRUE(ProcessUntil([&] { return owner.listening(); }));
  constexpr int kEvents = 10 * static_cast<int>(MessengerState::kTasksPerTurn);
  for (int i = 0; i < kEvents; ++i) owner.Send(i);
  std::vector<size_t> deliveredAtOtherWork;
  std::function<void()> otherWork = [&] {
    deliveredAtOtherWork.push_back(log.events.size());
    if (log.events.size() < static_cast<size_t>(kEvents)) QMetaObject::invokeMethod(qApp, otherWork, Qt::QueuedConnection);
  };
  QMetaObject::invokeMethod(qApp, otherWork, Qt::QueuedConnection);
  ASSERT_TRUE(ProcessUntil([&] { return log.events.size() == static_cast<size_t>(kEvents); }));
  Drain();

  ASSERT_GE(deliveredAtOtherWork.size(), 2u);
  size_t before = 0;
  for (const size_t delivered : deliveredAtOtherWork) {
    EXPECT_LE(delivered - before, MessengerState::kTasksPerTurn);
    before = delivered;
  }
  for (int i = 0; i < kEvents; ++i) EXPECT_EQ(log.events[static_cast<size_t>(i)], EncodableValue(i)) << i;
}

// A worker that sends faster than the app takes its events waits for room: it is never more
// than the bound ahead of the app, and every event still arrives, in order. A stop, or the
// engine's shutdown, ends the wait while the app takes nothing.
TEST_F(Channels, AWorkerWaitsForRoomWhileTheAppFallsBehind) {
  FakeStreamOwner owner(&messenger_);
  auto stream = app_.CreateEventChannel("test/scan");
  EventLog log;
  std::atomic<int> sent{0};
  size_t mostAhead = 0;  // sent and not yet delivered, seen at each delivery
  stream->Listen(
      [&](const EncodableValue& event) {
        log.events.push_back(event);
        mostAhead = std::max(mostAhead, static_cast<size_t>(sent.load()) - log.events.size());
      },
      log.OnError());
  ASSERT_TRUE(ProcessUntil([&] { return owner.listening(); }));
  const std::string payload(1000, 'x');
  constexpr size_t kRoom = 4000;    // room for about four events
  constexpr size_t kMostAhead = 6;  // those, the one sent after the wait and the one on its way
  constexpr int kEvents = 40;
  std::atomic<bool> stop{false};
  auto sendAll = [&](int count) {
    return std::thread([&, count] {
      for (int i = 0; i < count; ++i) {
        owner.AwaitRoom(kRoom, [&] { return stop.load(); });
        if (stop) return;
        ++sent;  // before it goes: the app may take it before this thread runs on
        owner.Send(EncodableMap{{"i", i}, {"payload", payload}});
      }
    });
  };

  std::thread worker = sendAll(kEvents);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the app takes nothing meanwhile
  EXPECT_LE(static_cast<size_t>(sent.load()), kMostAhead);
  ASSERT_TRUE(ProcessUntil([&] { return log.events.size() == static_cast<size_t>(kEvents); }));
  worker.join();
  EXPECT_LE(mostAhead, kMostAhead);
  for (int i = 0; i < kEvents; ++i) {
    EXPECT_EQ(*log.events[static_cast<size_t>(i)].As<EncodableMap>()->Find("i"), EncodableValue(i));
  }

  // The app takes nothing from here on; a wait that did not end would hang at the join.
  sent = 0;
  worker = sendAll(kEvents);
  while (sent.load() < 4) std::this_thread::yield();  // the backlog fills: the worker waits
  stop = true;
  worker.join();
  EXPECT_LT(sent.load(), kEvents);

  stop = false;
  worker = sendAll(kEvents);  // waits at once: the backlog is still there
  state_->Shutdown();
  worker.join();
}

// A listener that keeps its events to work through them elsewhere gets them undecoded and says
// what it still holds: the worker waits while that fills the room, though every event has been
// delivered, and goes on once the listener says it is done with them.
TEST_F(Channels, WhatTheAppHoldsCountsAgainstTheRoom) {
  FakeStreamOwner owner(&messenger_);
  auto stream = app_.CreateEventChannel("test/scan");
  const EventChannelClient::HeldBytesReporter reportHeld = stream->MakeHeldBytesReporter();
  std::vector<EncodableValue> kept;
  size_t held = 0;
  stream->ListenEncoded(
      [&](std::span<const uint8_t> event) {
        Decoded<EncodableValue> decoded = DecodeValue(event);
        ASSERT_TRUE(decoded) << decoded.error;
        kept.push_back(std::move(*decoded.value));
        held += event.size();
        reportHeld(held);
      },
      [](const std::string&, const std::string&) {});
  ASSERT_TRUE(ProcessUntil([&] { return owner.listening(); }));
  const std::string payload(1000, 'x');
  constexpr size_t kRoom = 4000;
  constexpr int kEvents = 20;
  std::atomic<int> sent{0};
  std::thread worker([&] {
    for (int i = 0; i < kEvents; ++i) {
      owner.AwaitRoom(kRoom, nullptr);
      ++sent;
      owner.Send(EncodableMap{{"i", i}, {"payload", payload}});
    }
  });
  ASSERT_TRUE(ProcessUntil([&] { return sent.load() >= 4 && kept.size() == static_cast<size_t>(sent.load()); }));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));  // all delivered, none finished with
  Drain();
  EXPECT_LE(sent.load(), 6) << "held events leave no room";
  EXPECT_EQ(kept.size(), static_cast<size_t>(sent.load()));

  // Done with each as it comes from here on: the worker sends the rest.
  ASSERT_TRUE(ProcessUntil([&] {
    held = 0;
    reportHeld(0);
    return kept.size() == static_cast<size_t>(kEvents);
  }));
  worker.join();
  for (int i = 0; i < kEvents; ++i) {
    EXPECT_EQ(*kept[static_cast<size_t>(i)].As<EncodableMap>()->Find("i"), EncodableValue(i));
  }
}

TEST_F(Channels, ListeningAgainCancelsFirstAndDropsTheOldStreamsEvents) {
  FakeStreamOwner owner(&messenger_);
  auto stream = app_.CreateEventChannel("test/scan");
  EventLog first;
  stream->Listen(first.OnEvent(), first.OnError());
  ASSERT_TRUE(ProcessUntil([&] { return owner.listening(); }));
  owner.Send("old, delivered");
  ASSERT_TRUE(ProcessUntil([&] { return first.events.size() == 1; }));

  // An event of the first stream is queued, then the app subscribes again.
  owner.Send("old, queued before the second listen");
  std::shared_ptr<EventSink> staleSink = owner.TakeSink();
  EventLog second;
  stream->Listen(second.OnEvent(), second.OnError());
  ASSERT_TRUE(ProcessUntil([&] { return owner.listens == 2 && owner.listening(); }));
  EXPECT_EQ(1, owner.cancels);
  staleSink->Success("old sink, after the second listen");
  owner.Send("new");
  ASSERT_TRUE(ProcessUntil([&] { return !second.events.empty(); }));
  Drain();
  EXPECT_EQ((std::vector<EncodableValue>{"new"}), second.events);
  EXPECT_EQ(1u, first.events.size());
}

TEST_F(Channels, StreamErrorsEndsAndFailedListens) {
  FakeStreamOwner owner(&messenger_);
  auto stream = app_.CreateEventChannel("test/scan");
  EventLog log;
  stream->Listen(log.OnEvent(), log.OnError());
  ASSERT_TRUE(ProcessUntil([&] { return owner.listening(); }));
  std::shared_ptr<EventSink> sink = owner.TakeSink();
  sink->Error("SCAN_FAILED", "disk gone");
  sink->Success("after an error the stream goes on");
  sink->EndOfStream();
  sink->Success("after the end nothing arrives");
  ASSERT_TRUE(ProcessUntil([&] { return !log.errors.empty() && !log.events.empty(); }));
  Drain();
  EXPECT_EQ((std::vector<std::string>{"SCAN_FAILED"}), log.errors);
  EXPECT_EQ((std::vector<EncodableValue>{"after an error the stream goes on"}), log.events);

  owner.failListen = true;
  EventLog refused;
  stream->Listen(refused.OnEvent(), refused.OnError());
  ASSERT_TRUE(ProcessUntil([&] { return !refused.errors.empty(); }));
  EXPECT_EQ("LISTEN_FAILED", refused.errors[0]);

  auto nobody = app_.CreateEventChannel("test/nobody");
  EventLog unheard;
  nobody->Listen(unheard.OnEvent(), unheard.OnError());
  ASSERT_TRUE(ProcessUntil([&] { return !unheard.errors.empty(); }));
  EXPECT_EQ("NO_STREAM_HANDLER", unheard.errors[0]);
}

// A scan thread sends under the plugin's sink mutex while the main thread cancels, listens again
// and finally destroys the client and shuts down: no deadlock, no delivery to a gone client.
TEST_F(Channels, EventsFromAnotherThreadDuringCancelAndShutdown) {
  FakeStreamOwner owner(&messenger_);
  auto stream = app_.CreateEventChannel("test/scan");
  EventLog log;
  std::atomic<bool> stop{false};
  std::thread scanner([&] {
    for (int64_t i = 0; !stop; ++i) {
      owner.Send(EncodableMap{{"type", "progress"}, {"count", i}});
      std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
  });
  for (int round = 0; round < 20; ++round) {
    const size_t before = log.events.size();
    stream->Listen(log.OnEvent(), log.OnError());
    EXPECT_TRUE(ProcessUntil([&] { return log.events.size() > before; })) << "round " << round;
    if (round % 2 == 0) stream->Cancel();
  }
  stream.reset();
  state_->Shutdown();
  stop = true;
  scanner.join();
  const size_t delivered = log.events.size();
  Drain();
  EXPECT_EQ(delivered, log.events.size());
  EXPECT_TRUE(log.errors.empty());
}

}  // namespace
}  // namespace engine
