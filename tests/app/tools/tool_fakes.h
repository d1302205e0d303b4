// The method channel as the tool tests drive it: each call either gets the reply of the
// handler set for its method, answered through the scheduler, or, for a method the test holds,
// waits until the test answers it, so replies can arrive in any order.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/state/scheduler.h"
#include "app/services/activity_service.h"
#include "app/services/native_bridge_service.h"
#include "app/services/preferences_store.h"
#include "app/services/recycle_service.h"
#include "engine/app_client.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace volmera::testing {

struct ChannelLog {
  using Handler = std::function<engine::MethodReply(const engine::EncodableMap& arguments)>;
  struct Call {
    std::string method;
    engine::EncodableMap arguments;
    std::function<void(engine::MethodReply)> onReply;  // empty once answered
  };

  std::map<std::string, Handler> handlers;
  std::set<std::string> held;  // methods whose calls wait for answer()
  std::vector<Call> calls;

  std::vector<const Call*> callsOf(const std::string& method) const {
    std::vector<const Call*> found;
    for (const Call& call : calls) {
      if (call.method == method) found.push_back(&call);
    }
    return found;
  }
  // Answers the `index`-th call of `method` (counted over all its calls so far).
  void answer(const std::string& method, size_t index, engine::MethodReply reply) {
    size_t seen = 0;
    for (Call& call : calls) {
      if (call.method != method || seen++ != index) continue;
      ASSERT_TRUE(call.onReply) << method << " #" << index << " was answered already";
      scheduler().post([onReply = std::exchange(call.onReply, nullptr), reply] { onReply(reply); });
      return;
    }
    FAIL() << "no call #" << index << " of " << method;
  }
};

class FakeToolChannel final : public engine::MethodChannelClient {
 public:
  explicit FakeToolChannel(std::shared_ptr<ChannelLog> log) : log_(std::move(log)) {}

  void InvokeMethod(const std::string& method, const engine::EncodableValue& arguments,
                    std::function<void(engine::MethodReply)> onReply) override {
    const auto* map = arguments.As<engine::EncodableMap>();
    log_->calls.push_back({method, map ? *map : engine::EncodableMap{}, nullptr});
    if (log_->held.count(method)) {
      log_->calls.back().onReply = std::move(onReply);
      return;
    }
    engine::MethodReply reply{engine::MethodReply::Kind::kSuccess, engine::EncodableValue(), "", "", {}};
    if (auto it = log_->handlers.find(method); it != log_->handlers.end()) {
      reply = it->second(map ? *map : engine::EncodableMap{});
    }
    scheduler().post([onReply = std::move(onReply), reply] { onReply(reply); });
  }

 private:
  std::shared_ptr<ChannelLog> log_;
};

inline engine::MethodReply success(engine::EncodableValue value) {
  return {engine::MethodReply::Kind::kSuccess, std::move(value), "", "", {}};
}

inline engine::MethodReply failure(std::string code, std::string message) {
  return {engine::MethodReply::Kind::kError, {}, std::move(code), std::move(message), {}};
}

// A recyclePaths answer as the native side gives it for one path.
inline engine::EncodableMap recycleAnswer(int successCount, int failedCount, int64_t freedBytes) {
  return engine::EncodableMap{{"successCount", int32_t{successCount}},
                              {"failedCount", int32_t{failedCount}},
                              {"freedBytes", freedBytes}};
}

// A bridge over the fake channel and an activity history in the test's own scratch file.
struct ToolServices {
  explicit ToolServices(const std::filesystem::path& storeFile)
      : log(std::make_shared<ChannelLog>()),
        bridge(std::make_unique<FakeToolChannel>(log)),
        activity([storeFile] { return std::make_shared<PreferencesStore>(storeFile); }),
        recycler(bridge, activity) {}

  // recyclePaths moves every path except those in `refused`, 100 bytes each, and names them.
  void recycleRefusing(std::set<std::string> refused) {
    log->handlers["recyclePaths"] = [refused](const engine::EncodableMap& arguments) {
      engine::EncodableList moved;
      int failed = 0;
      for (const auto& path : std::get<engine::EncodableList>(*arguments.Find("paths"))) {
        if (refused.count(std::get<std::string>(path))) {
          ++failed;
        } else {
          moved.push_back(path);
        }
      }
      engine::EncodableMap answer = recycleAnswer(static_cast<int>(moved.size()), failed, 100 * int64_t(moved.size()));
      answer.Set("movedPaths", std::move(moved));
      return success(std::move(answer));
    };
  }
  // The paths of every recyclePaths call, in order.
  std::vector<std::string> recycledPaths() const {
    std::vector<std::string> paths;
    for (const auto* call : log->callsOf("recyclePaths")) {
      for (const auto& path : std::get<engine::EncodableList>(*call->arguments.Find("paths"))) {
        paths.push_back(std::get<std::string>(path));
      }
    }
    return paths;
  }

  std::shared_ptr<ChannelLog> log;
  NativeBridgeService bridge;
  ActivityService activity;
  RecycleService recycler;
};

// A fixture with the manual scheduler installed and the services over a scratch store.
class ToolTest : public ::testing::Test {
 protected:
  ToolTest() : previous_(setScheduler(&manual)) {}
  // Calls still held are dropped and what that wakes runs here, on the manual scheduler: left
  // for later, it would reach the Qt event loop while the process ends.
  ~ToolTest() override {
    services.log->calls.clear();
    manual.runPending();
    setScheduler(previous_);
  }

  static std::filesystem::path storeFile() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::filesystem::path folder =
        std::filesystem::path(VOLMERA_TEST_SCRATCH) / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder / "preferences.json";
  }

  ManualScheduler manual;
  ToolServices services{storeFile()};

 private:
  Scheduler* previous_;
};

}  // namespace volmera::testing
