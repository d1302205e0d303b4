// Shared pieces of the service tests: a private folder per test, a manual scheduler and clock,
// and a capture of the log records.
#pragma once

#include <QDateTime>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/core/logging/logger.h"
#include "app/core/state/clock.h"
#include "app/core/state/future.h"
#include "app/core/state/scheduler.h"
#include "app/services/preferences_store.h"
#include "engine/app_client.h"

namespace volmera::testing {

// A fresh folder below $TMPDIR (which ctest points into the build folder).
inline std::filesystem::path makePrivateFolder() {
  const char* tmp = std::getenv("TMPDIR");
  if (tmp == nullptr || *tmp != '/') throw std::runtime_error("TMPDIR must be a private absolute folder");
  std::string pattern = std::string(tmp) + "/services-XXXXXX";
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

inline std::string readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// Every record made while it lives.
class LogCapture {
 public:
  LogCapture() : subscription_(Logger::onRecord([this](const LogRecord& r) { records.push_back(r); })) {}
  std::vector<LogRecord> records;

 private:
  Subscription subscription_;
};

// Records every call and answers each, later, through the scheduler (as the engine does).
class FakeChannel : public engine::MethodChannelClient {
 public:
  struct Call {
    std::string method;
    engine::EncodableValue arguments;
  };
  std::vector<Call> calls;
  engine::MethodReply reply;

  void InvokeMethod(const std::string& method, const engine::EncodableValue& arguments,
                    std::function<void(engine::MethodReply)> onReply) override {
    calls.push_back({method, arguments});
    scheduler().post([onReply = std::move(onReply), answer = reply] { onReply(answer); });
  }
};

// A test with a manual scheduler, a manual clock and its own folder.
class ServiceTest : public ::testing::Test {
 protected:
  ServiceTest() {
    setScheduler(&scheduler);
    setClock(&clock);
  }

  // A store on `file` whose writes await() waits for.
  std::shared_ptr<PreferencesStore> openStore(const std::filesystem::path& file) {
    auto store = std::make_shared<PreferencesStore>(file);
    opened_.push_back(store);
    return store;
  }

  // Waits for the writes of the stores opened so far, runs everything pending (a failed write's
  // report too), then gives the future's value (or throws its error).
  template <typename T>
  decltype(auto) await(const Future<T>& future) {
    for (const auto& opened : opened_) {
      if (auto store = opened.lock()) store->flush();
    }
    scheduler.runPending();
    EXPECT_TRUE(future.isReady());
    return future.value();
  }

  static QDateTime local(int year, int month, int day, int hour = 12, int minute = 0, int second = 0) {
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second));
  }

  ManualScheduler scheduler;
  ManualClock clock{local(2024, 3, 15)};
  std::filesystem::path folder = makePrivateFolder();

 private:
  std::vector<std::weak_ptr<PreferencesStore>> opened_;
};

}  // namespace volmera::testing
