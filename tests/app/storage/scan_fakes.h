// Stand-ins for the host's two channels, as the storage tests drive them: the method channel
// answers each call through the scheduler, the event channel delivers whatever the test sends
// to the current listener.
#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <map>
#include <ostream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <QFontDatabase>

#include "app/core/state/scheduler.h"
#include "app/features/storage/scan_provider.h"
#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"
#include "app/services/preferences_store.h"
#include "engine/app_client.h"
#include "engine/standard_codec.h"

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace volmera::testing {

// Replies kept back while `holding`, so that a test can deliver them in any order.
struct HeldReplies {
  bool holding = false;
  std::vector<std::function<void()>> replies;
  void deliver(size_t index) { scheduler().post(replies.at(index)); }
};

class FakeMethodChannel final : public engine::MethodChannelClient {
 public:
  using Handler = std::function<engine::MethodReply(const engine::EncodableValue& arguments)>;

  struct Call {
    std::string method;
    engine::EncodableValue arguments;
  };

  explicit FakeMethodChannel(std::shared_ptr<std::vector<Call>> calls,
                             std::shared_ptr<std::map<std::string, Handler>> handlers,
                             std::shared_ptr<HeldReplies> held = std::make_shared<HeldReplies>())
      : calls_(std::move(calls)), handlers_(std::move(handlers)), held_(std::move(held)) {}

  void InvokeMethod(const std::string& method, const engine::EncodableValue& arguments,
                    std::function<void(engine::MethodReply)> onReply) override {
    calls_->push_back({method, arguments});
    engine::MethodReply reply{engine::MethodReply::Kind::kSuccess, engine::EncodableValue(), "", "", {}};
    if (auto it = handlers_->find(method); it != handlers_->end()) reply = it->second(arguments);
    std::function<void()> answer = [onReply = std::move(onReply), reply] { onReply(reply); };
    if (held_->holding) {
      held_->replies.push_back(std::move(answer));
    } else {
      scheduler().post(std::move(answer));
    }
  }

 private:
  std::shared_ptr<std::vector<Call>> calls_;
  std::shared_ptr<std::map<std::string, Handler>> handlers_;
  std::shared_ptr<HeldReplies> held_;
};

inline engine::MethodReply successReply(engine::EncodableValue value) {
  return {engine::MethodReply::Kind::kSuccess, std::move(value), "", "", {}};
}

// The host's answer to a recyclePaths call with `arguments`: every path moves but those that
// `refused` names, each freeing `bytesEach`, and the answer names the moved ones.
inline engine::MethodReply recycleReply(const engine::EncodableValue& arguments,
                                        const std::function<bool(const std::string&)>& refused, int64_t bytesEach) {
  engine::EncodableList moved;
  int64_t failed = 0;
  for (const auto& path : std::get<engine::EncodableList>(*std::get<engine::EncodableMap>(arguments).Find("paths"))) {
    if (refused(std::get<std::string>(path))) {
      ++failed;
    } else {
      moved.push_back(path);
    }
  }
  const auto count = static_cast<int64_t>(moved.size());
  return successReply(engine::EncodableMap{{"successCount", count},
                                           {"failedCount", failed},
                                           {"freedBytes", count * bytesEach},
                                           {"movedPaths", std::move(moved)}});
}

inline engine::MethodReply errorReply(std::string code, std::string message) {
  return {engine::MethodReply::Kind::kError, {}, std::move(code), std::move(message), {}};
}

class FakeEventChannel final : public engine::EventChannelClient {
 public:
  void Listen(EventHandler onEvent, ErrorHandler onError) override {
    ++listens;
    onEvent_ = std::move(onEvent);
    onEncodedEvent_ = nullptr;
    onError_ = std::move(onError);
  }
  void ListenEncoded(EncodedEventHandler onEvent, ErrorHandler onError) override {
    ++listens;
    onEvent_ = nullptr;
    onEncodedEvent_ = std::move(onEvent);
    onError_ = std::move(onError);
  }
  void Cancel() override {
    onEvent_ = nullptr;
    onEncodedEvent_ = nullptr;
    onError_ = nullptr;
  }
  HeldBytesReporter MakeHeldBytesReporter() override {
    return [held = held_, fail = failNextReport_](size_t bytes) {
      if (fail->exchange(false)) throw std::bad_alloc();
      held->store(bytes);
    };
  }
  // The next report of the bytes held fails, as one out of memory would.
  void failNextHeldReport() { failNextReport_->store(true); }

  bool listening() const { return onEvent_ || onEncodedEvent_; }
  // The handler may cancel, which drops the stored one: each is called as a copy.
  void send(const engine::EncodableValue& event) {
    if (onEvent_) {
      auto handler = onEvent_;
      handler(event);
    } else if (onEncodedEvent_) {
      auto handler = onEncodedEvent_;
      handler(engine::EncodeValue(event));
    }
  }
  // The bytes the listener last said it holds.
  size_t heldBytes() const { return held_->load(); }
  void fail(const std::string& code, const std::string& message) {
    if (onError_) {
      auto handler = onError_;
      handler(code, message);
    }
  }

  int listens = 0;

 private:
  EventHandler onEvent_;
  EncodedEventHandler onEncodedEvent_;
  ErrorHandler onError_;
  std::shared_ptr<std::atomic<size_t>> held_ = std::make_shared<std::atomic<size_t>>(0);
  std::shared_ptr<std::atomic<bool>> failNextReport_ = std::make_shared<std::atomic<bool>>(false);
};

// A bridge and an activity history of their own, with a store file in the test's scratch folder.
struct ScanServices {
  explicit ScanServices(const std::filesystem::path& storeFile)
      : calls(std::make_shared<std::vector<FakeMethodChannel::Call>>()),
        handlers(std::make_shared<std::map<std::string, FakeMethodChannel::Handler>>()),
        held(std::make_shared<HeldReplies>()),
        bridge(std::make_unique<FakeMethodChannel>(calls, handlers, held)),
        activity([storeFile] { return std::make_shared<PreferencesStore>(storeFile); }),
        events(std::make_shared<FakeEventChannel>()) {}

  int callsOf(const std::string& method) const {
    int count = 0;
    for (const auto& call : *calls) count += call.method == method ? 1 : 0;
    return count;
  }

  std::shared_ptr<std::vector<FakeMethodChannel::Call>> calls;
  std::shared_ptr<std::map<std::string, FakeMethodChannel::Handler>> handlers;
  std::shared_ptr<HeldReplies> held;
  NativeBridgeService bridge;
  ActivityService activity;
  std::shared_ptr<FakeEventChannel> events;
};

// For tests that build real screens: the app's scheduler, the process-wide bridge channel and
// the scan channel go to the test's fakes while it lives, and back when it goes. Declare it
// before the screens and scopes it serves, so they are gone before it undoes the routing.
class ScreenTestHost {
 public:
  ScreenTestHost(ScanServices& services, Scheduler& scheduler) : previous_(setScheduler(&scheduler)) {
    QFontDatabase::addApplicationFont(
        "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
    NativeBridgeService::instance().setChannel(std::make_unique<FakeMethodChannel>(services.calls, services.handlers));
    setScanEventChannel(services.events);
  }
  ~ScreenTestHost() {
    setScanEventChannel(nullptr);
    NativeBridgeService::instance().setChannel(nullptr);
    setScheduler(previous_);
  }
  ScreenTestHost(const ScreenTestHost&) = delete;
  ScreenTestHost& operator=(const ScreenTestHost&) = delete;

 private:
  Scheduler* previous_;
};

}  // namespace volmera::testing
