#include "native/plugin/volmera_plugin.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app_module.h"
#include "engine/channel_contract.h"
#include "engine/host/binary_messenger.h"
#include "engine/host/engine_api_binding.h"
#include "engine/host/messenger_state.h"
#include "engine/standard_codec.h"
#include "tests/native/plugin/test_drives.h"
#include "tests/native/support/disk_usage.h"
#include "tests/support/patience.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

bool WaitFor(const std::function<bool()>& done, int timeoutMs = volmera_test::kPatienceMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done() && timer.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

void Pump(int ms) {
  QElapsedTimer timer;
  timer.start();
  while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The app's side, spoken in raw messages through the module table: it sees every message the
// host sends on the scan channel, whatever subscription it belongs to.
class RawApp {
 public:
  explicit RawApp(const VolmeraEngineApi* api) : api_(api) {
    api_->set_message_handler(api_->context, engine::channel::kScan, &RawApp::OnScanMessage, this);
  }
  ~RawApp() { api_->set_message_handler(api_->context, engine::channel::kScan, nullptr, nullptr); }

  MethodReply Call(const char* channel, const std::string& method, const EncodableValue& arguments = {}) {
    struct Pending {
      bool done = false;
      std::vector<uint8_t> bytes;
    } pending;
    const engine::ByteBuffer message = engine::EncodeMethodCall(method, arguments);
    api_->send(
        api_->context, channel, message.data(), message.size(),
        [](void* userData, const uint8_t* reply, size_t size) {
          auto* p = static_cast<Pending*>(userData);
          if (reply != nullptr) p->bytes.assign(reply, reply + size);
          p->done = true;
        },
        &pending);
    EXPECT_TRUE(WaitFor([&] { return pending.done; })) << method << " got no reply";
    engine::Decoded<MethodReply> reply = engine::DecodeEnvelope(pending.bytes);
    EXPECT_TRUE(reply) << reply.error;
    return reply.value.value_or(MethodReply{});
  }
  MethodReply Native(const std::string& method, const EncodableValue& arguments = {}) {
    return Call(engine::channel::kNative, method, arguments);
  }
  void Listen() { EXPECT_EQ(Call(engine::channel::kScan, "listen").kind, MethodReply::Kind::kSuccess); }
  void Cancel() { EXPECT_EQ(Call(engine::channel::kScan, "cancel").kind, MethodReply::Kind::kSuccess); }

  std::vector<std::string> Types() const {
    std::vector<std::string> types;
    for (const EncodableValue& event : events) {
      types.push_back(*event.As<EncodableMap>()->Find("type")->As<std::string>());
    }
    return types;
  }
  bool Saw(const std::string& type) const {
    for (const std::string& t : Types()) {
      if (t == type) return true;
    }
    return false;
  }

  std::vector<EncodableValue> events;

 private:
  static void OnScanMessage(void* userData, const uint8_t* message, size_t size) {
    auto* self = static_cast<RawApp*>(userData);
    engine::Decoded<MethodReply> event = engine::DecodeEnvelope(engine::ByteView(message, size));
    ASSERT_TRUE(event && event.value->kind == MethodReply::Kind::kSuccess) << "only success events are sent";
    self->events.push_back(event.value->value);
  }

  const VolmeraEngineApi* api_;
};

class VolmeraPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_ = engine::MessengerState::Create();
    registrar_ = std::make_unique<engine::PluginRegistrar>("VolmeraPlugin", engine::BinaryMessenger(state_));
    VolmeraPlugin::Register(registrar_.get());
    binding_ = engine::EngineApiBinding::Create(state_, {}, [](QWidget*) {});
    app_ = std::make_unique<RawApp>(binding_->api());
  }
  void TearDown() override {
    registrar_.reset();
    app_.reset();
    state_->Shutdown();
  }

  void StartScan(const char* letter) {
    MethodReply reply = app_->Native("startScan", EncodableMap{{"driveLetter", letter}});
    EXPECT_EQ(reply.kind, MethodReply::Kind::kSuccess);
    EXPECT_EQ(reply.value, EncodableValue(true));
  }

  std::shared_ptr<engine::MessengerState> state_;
  std::unique_ptr<engine::PluginRegistrar> registrar_;
  engine::EngineApiBinding* binding_ = nullptr;
  std::unique_ptr<RawApp> app_;
};

TEST_F(VolmeraPluginTest, AListenerReceivesTheWholeRunOfAScan) {
  app_->Listen();
  StartScan("d");
  ASSERT_TRUE(WaitFor([&] { return app_->Saw("completed"); }));
  const std::vector<std::string> types = app_->Types();
  ASSERT_EQ(types.size(), 3u);
  EXPECT_EQ(types, (std::vector<std::string>{"started", "batch", "completed"}));

  EXPECT_EQ(*app_->events[0].As<EncodableMap>()->Find("root"), EncodableValue("D:\\"));
  const EncodableMap& batch = *app_->events[1].As<EncodableMap>();
  EXPECT_EQ(batch.Find("entries")->As<EncodableList>()->size(), 4u);  // three files and one folder
  const EncodableMap& completed = *app_->events[2].As<EncodableMap>();
  EXPECT_EQ(*completed.Find("totalFiles"), EncodableValue(int64_t{3}));
  EXPECT_EQ(*completed.Find("totalFolders"), EncodableValue(int64_t{1}));
  // What the disk holds for the three files and the folder, as du counts it.
  const std::filesystem::path drive = testing::TestDrivesFolder() / "drive_d";
  int64_t onDisk = 0;
  for (const char* item : {"a.bin", "docs", "docs/b.txt", "docs/c.TXT"}) onDisk += volmera_test::OnDisk(drive / item);
  EXPECT_GT(onDisk, 0);
  EXPECT_EQ(*completed.Find("totalBytes"), EncodableValue(onDisk));
}

// The junk, programs and shell methods are served by the real services. Only calls that
// cannot change anything on this machine: a drive that does not exist, an empty cleanup, an
// uninstall command this program never produced, paths that name nothing.
TEST_F(VolmeraPluginTest, JunkProgramAndShellMethodsAreServed) {
  using Kind = MethodReply::Kind;
  const MethodReply categories = app_->Native("scanCleanableCategories", EncodableMap{{"driveLetter", "Q"}});
  ASSERT_EQ(categories.kind, Kind::kSuccess);
  EXPECT_EQ(categories.value.As<EncodableList>()->size(), 3u);
  const MethodReply cleanup = app_->Native("performCleanup", EncodableMap{{"categories", EncodableList{}}});
  ASSERT_EQ(cleanup.kind, Kind::kSuccess);
  EXPECT_EQ(*cleanup.value.As<EncodableMap>()->Find("errorsCount"), EncodableValue(int64_t{0}));
  EXPECT_EQ(app_->Native("getInstalledApps").kind, Kind::kSuccess);
  EXPECT_EQ(app_->Native("launchUninstaller", EncodableMap{{"command", "rm -rf /"}}).value, EncodableValue(false));
  EXPECT_EQ(app_->Native("openInExplorer", EncodableMap{{"path", "Q:\\x"}}).value, EncodableValue(true));
  const MethodReply open = app_->Native("openFile", EncodableMap{{"path", "Q:\\x"}});
  EXPECT_EQ(open.kind, Kind::kError);
  EXPECT_EQ(open.code, "OPEN_ERROR");
  EXPECT_EQ(open.message, "Failed to open file.");
  // No window to show a dialog in here.
  const MethodReply picked = app_->Native("pickFolder");
  EXPECT_EQ(picked.kind, Kind::kSuccess);
  EXPECT_TRUE(picked.value.IsNull());
  EXPECT_EQ(app_->Native("verifyAuthenticode", EncodableMap{{"path", "C:\\a.exe"}}).value, EncodableValue(false));
}

TEST_F(VolmeraPluginTest, ListeningAgainLeavesOneListenerThatGetsEachEventOnce) {
  app_->Listen();
  app_->Listen();
  StartScan("D");
  ASSERT_TRUE(WaitFor([&] { return app_->Saw("completed"); }));
  Pump(100);
  EXPECT_EQ(app_->Types(), (std::vector<std::string>{"started", "batch", "completed"}));
}

TEST_F(VolmeraPluginTest, AfterACancelNothingIsSent) {
  app_->Listen();
  app_->Cancel();
  StartScan("D");
  // The second start closes the first run at once; the plugin's end closes the second.
  StartScan("D");
  EXPECT_EQ(app_->Native("cancelScan").value, EncodableValue(true));
  registrar_.reset();
  Pump(200);
  EXPECT_TRUE(app_->events.empty());
}

TEST_F(VolmeraPluginTest, ANewListenerGetsTheEventsFromItsListenOn) {
  app_->Listen();
  app_->Cancel();
  StartScan("Q");  // no such drive: a short run with its own root
  app_->Listen();
  StartScan("D");  // the earlier run has ended and sent everything once this answers
  auto secondRunStart = [&] {
    for (size_t i = 0; i < app_->events.size(); ++i) {
      if (*app_->events[i].As<EncodableMap>()->Find("type") == EncodableValue("started") &&
          *app_->events[i].As<EncodableMap>()->Find("root") == EncodableValue("D:\\")) {
        return i;
      }
    }
    return app_->events.size();
  };
  ASSERT_TRUE(WaitFor([&] { return app_->Saw("completed") && secondRunStart() + 3 <= app_->events.size(); }));
  Pump(100);
  const std::vector<std::string> types = app_->Types();
  const size_t start = secondRunStart();
  // Whatever of the first run reached the new listener came before the second run began.
  EXPECT_EQ(std::vector<std::string>(types.begin() + start, types.end()),
            (std::vector<std::string>{"started", "batch", "completed"}));
}

// As the app re-scans: a new subscription, then "startScan" twice in quick succession. The
// subscription must see the overtaken run close before the new run starts, and the new run
// must go on to the end.
TEST_F(VolmeraPluginTest, QuickRestartsLeaveTheNewSubscriptionWithTheWholeNewRun) {
  for (int round = 0; round < 15; ++round) {
    if (round > 0) app_->Cancel();
    app_->events.clear();
    app_->Listen();
    StartScan("E");
    StartScan("E");
    ASSERT_TRUE(WaitFor([&] { return app_->Saw("completed"); })) << "round " << round;
    Pump(20);
    std::vector<std::string> types = app_->Types();
    types.erase(std::remove(types.begin(), types.end(), "batch"), types.end());
    EXPECT_EQ(types, (std::vector<std::string>{"started", "cancelled", "started", "completed"})) << "round " << round;
    const EncodableMap& completed = *app_->events.back().As<EncodableMap>();
    EXPECT_EQ(*completed.Find("totalFiles"), EncodableValue(int64_t{4000})) << "round " << round;
  }
}

TEST_F(VolmeraPluginTest, DestroyingThePluginDuringAScanStopsItAndNothingArrivesLater) {
  app_->Listen();
  StartScan("E");
  ASSERT_TRUE(WaitFor([&] { return app_->Saw("started"); }));
  registrar_.reset();  // returns at once; the scan's job drops what it still finds
  Pump(200);
  const size_t delivered = app_->events.size();
  Pump(200);
  EXPECT_EQ(app_->events.size(), delivered) << "nothing arrives once the plugin is gone";
  const std::vector<std::string> types = app_->Types();
  EXPECT_EQ(std::count(types.begin(), types.end(), "started"), 1);
  EXPECT_LE(std::count(types.begin(), types.end(), "completed") + std::count(types.begin(), types.end(), "cancelled"),
            1);
}

}  // namespace
}  // namespace volmera_host
