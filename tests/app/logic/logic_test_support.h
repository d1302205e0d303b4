// The pieces the feature-logic tests share: a method channel whose calls the test answers by
// hand (or not at all), and a fixture with the manual scheduler and clock, a private
// preferences file, an activity history and a bridge on that channel.
#pragma once

#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"
#include "engine/app_client.h"
#include "services_test_support.h"

// Test failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace volmera::testing {

class ManualChannel final : public engine::MethodChannelClient {
 public:
  struct Call {
    std::string method;
    engine::EncodableValue arguments;
    std::function<void(engine::MethodReply)> onReply;
    bool answered = false;

    void reply(engine::MethodReply answer) {
      answered = true;
      std::exchange(onReply, nullptr)(std::move(answer));
    }
    void succeed(engine::EncodableValue value = {}) {
      reply({engine::MethodReply::Kind::kSuccess, std::move(value), "", "", {}});
    }
    void fail(std::string code = "NATIVE_ERROR") {
      reply({engine::MethodReply::Kind::kError, {}, std::move(code), "Native failure.", {}});
    }
    // The argument map's value under `key` (null when absent).
    engine::EncodableValue argument(std::string_view key) const {
      const auto* map = arguments.As<engine::EncodableMap>();
      const engine::EncodableValue* value = map ? map->Find(key) : nullptr;
      return value ? *value : engine::EncodableValue();
    }
  };

  explicit ManualChannel(std::shared_ptr<std::vector<std::shared_ptr<Call>>> calls) : calls_(std::move(calls)) {}

  void InvokeMethod(const std::string& method, const engine::EncodableValue& arguments,
                    std::function<void(engine::MethodReply)> onReply) override {
    calls_->push_back(std::make_shared<Call>(Call{method, arguments, std::move(onReply)}));
  }

 private:
  std::shared_ptr<std::vector<std::shared_ptr<Call>>> calls_;
};

// The texts of a channel list value, such as the category ids a call sent.
inline std::vector<std::string> texts(const engine::EncodableValue& list) {
  std::vector<std::string> result;
  for (const engine::EncodableValue& value : std::get<engine::EncodableList>(list)) {
    result.push_back(std::get<std::string>(value));
  }
  return result;
}

class LogicTest : public ServiceTest {
 protected:
  LogicTest() { await(activity.initialize()); }

  // The calls made so far, oldest first.
  const std::vector<std::shared_ptr<ManualChannel::Call>>& calls() const { return *calls_; }
  std::vector<std::string> methods() const {
    std::vector<std::string> names;
    for (const auto& call : *calls_) names.push_back(call->method);
    return names;
  }
  // The newest call, which must be of `method` and still unanswered.
  ManualChannel::Call& pending(const std::string& method) {
    if (calls_->empty()) throw std::logic_error("no call was made");
    ManualChannel::Call& call = *calls_->back();
    EXPECT_EQ(call.method, method);
    EXPECT_FALSE(call.answered);
    return call;
  }

  std::filesystem::path preferencesFile = folder / "shared_preferences.json";
  std::shared_ptr<std::vector<std::shared_ptr<ManualChannel::Call>>> calls_ =
      std::make_shared<std::vector<std::shared_ptr<ManualChannel::Call>>>();
  NativeBridgeService bridge{std::make_unique<ManualChannel>(calls_)};
  ActivityService activity{[this] { return std::make_shared<PreferencesStore>(preferencesFile); }};
  LogCapture logs;
};

}  // namespace volmera::testing
