// Loading the app module, running its entry, the first frame, registrars and shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/host/engine_view_controller.h"
#include "engine/host/method_channel.h"
#include "engine/host/screen_dpi.h"
#include "test_support.h"

namespace engine {
namespace {

using engine_test::Drain;
using engine_test::ProcessUntil;

// Reads the whole file as text. A file that was never created opens as a failed stream and reads
// as the empty string, the same as an empty file, which the detach test relies on before shutdown.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A fresh file name under the test's scratch folder for the fixture's detach report.
std::string ScratchFile(const std::string& name) {
  // Removes any leftover from an earlier run, so a test that expects the file to be absent or
  // empty starts from nothing; removing a path that does not exist does nothing.
  const std::string path = std::string(ENGINE_TEST_SCRATCH) + "/" + name;
  std::filesystem::remove(path);
  return path;
}

// The fixture's entry reads the first argument as the file its detach step writes to, and looks
// for flag words anywhere among the rest.
EngineProject FixtureProject(std::vector<std::string> arguments) {
  EngineProject project(ENGINE_FIXTURE_DATA);
  project.set_entrypoint_arguments(std::move(arguments));
  return project;
}

// The host side of the fixture's "test/channel": answers "hello" with its arguments and
// records what the fixture reports back.
struct FixtureHost {
  // Replies are sent only for "hello" and "report"; any other method gets no answer from this
  // handler.
  explicit FixtureHost(Engine* engine) : channel(engine->messenger(), "test/channel") {
    channel.SetMethodCallHandler([this](const MethodCall& call, std::unique_ptr<MethodResult> result) {
      if (call.method == "hello") {
        hello = call.arguments;
        result->Success(EncodableMap{{"greeting", "hi"}});
      } else if (call.method == "report") {
        report = call.arguments;
        result->Success();
      } else if (call.method == "exitWork") {
        // Holding the result unanswered keeps the fixture's call open, so its exit work stays
        // running until the test answers.
        exitWork = std::move(result);  // answered by the test
      }
    });
  }
  // Declared after nothing it depends on: the handler captures `this`, so the fields below must
  // stay at the same address for the channel's life.
  MethodChannel channel;
  // Arguments of the app's "hello" call; empty until the app has called.
  std::optional<EncodableValue> hello;
  // What the app sent back, which is the reply the host gave to "hello" when that call succeeded;
  // its presence marks the end of the app's start-up exchange.
  std::optional<EncodableValue> report;
  std::unique_ptr<MethodResult> exitWork;
};

// The working directory points at the scratch folder only while the relative project is built, and
// is restored before any check runs. The expectations show "data" resolved under ExecutableFolder.
// The absolute folder's trailing slash still gives a single slash before app.so.
TEST(EngineProject, ResolvesTheDataFolderAgainstTheExecutableNeverTheWorkingDirectory) {
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(ENGINE_TEST_SCRATCH);
  const EngineProject relative("data");
  std::filesystem::current_path(previous);
  EXPECT_EQ(ExecutableFolder() + "/data/app.so", relative.app_module_path());
  EXPECT_EQ(ExecutableFolder() + "/data/assets", relative.assets_path());
  EXPECT_EQ(ExecutableFolder() + "/data/icudtl.dat", relative.icu_data_path());

  const EngineProject absolute("/opt/volmera/data/");
  EXPECT_EQ("/opt/volmera/data/app.so", absolute.app_module_path());
}

// Each case captures its own stderr. The controller still builds a view though it has no engine,
// and the complaint is exactly one line that names the data folder.
TEST(Engine, AModuleThatCannotBeUsedYieldsNoEngineAndOneLineOnStderr) {
  const struct {
    const char* name;
    std::string dataFolder;
  } cases[] = {
      {"no module file", std::string(ENGINE_TEST_SCRATCH) + "/missing"},
      {"module without entry point", ENGINE_FIXTURE_NO_ENTRY_DATA},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EngineViewController controller(640, 480, EngineProject(c.dataFolder));
    const std::string complaint = testing::internal::GetCapturedStderr();
    EXPECT_EQ(nullptr, controller.engine());
    EXPECT_NE(nullptr, controller.view());
    EXPECT_EQ(1, std::count(complaint.begin(), complaint.end(), '\n')) << complaint;
    EXPECT_NE(std::string::npos, complaint.find(c.dataFolder)) << complaint;
  }
}

TEST(Engine, RunsTheEntryFromTheLoopAfterThePluginsAreRegistered) {
  const std::string report = ScratchFile("entry.txt");
  // A phrase with a space and an empty string check that arguments reach the entry unsplit and
  // with empty ones kept.
  EngineViewController controller(800, 600, FixtureProject({report, "two words", ""}));
  ASSERT_NE(nullptr, controller.engine());
  // The entry runs from the event loop, not from the constructor, so no root exists right after
  // construction.
  EXPECT_EQ(nullptr, controller.view()->root());  // nothing of the app has run yet

  // Registered after the controller exists, as the window does: the app's first call finds it.
  FixtureHost host(controller.engine());
  // The report arrives only after the host has answered "hello", so waiting for it covers the
  // whole exchange.
  ASSERT_TRUE(ProcessUntil([&] { return host.report.has_value(); }));
  EXPECT_EQ(EncodableValue(EncodableList{report, "two words", ""}), *host.hello);
  // The fixture forwards the reply's value on success, so the report equals the greeting map the
  // host sent.
  EXPECT_EQ(EncodableValue(EncodableMap{{"greeting", "hi"}}), *host.report);
  ASSERT_NE(nullptr, controller.view()->root());
  EXPECT_EQ("fixtureRoot", controller.view()->root()->objectName());
  // The app's root widget is reparented into the view's widget.
  EXPECT_EQ(controller.view()->widget(), controller.view()->root()->parentWidget());
}

TEST(Engine, ShutdownDetachesTheAppWhileItsWidgetsStillExist) {
  const std::string report = ScratchFile("detach.txt");
  auto controller = std::make_unique<EngineViewController>(800, 600, FixtureProject({report}));
  FixtureHost host(controller->engine());
  ASSERT_TRUE(ProcessUntil([&] { return host.report.has_value(); }));
  // The fixture writes its report only when detached, so the file is still empty while the app
  // runs.
  EXPECT_EQ("", ReadFile(report));
  controller.reset();
  // Destroying the controller detaches the app before its widgets are destroyed: the fixture's
  // QPointer to the root is still set.
  EXPECT_EQ("detached root=alive\n", ReadFile(report));
}

TEST(Engine, DetachingLetsTheAppsExitWorkFinishOverTheChannelsFirst) {
  const std::string report = ScratchFile("exit-work.txt");
  auto controller = std::make_unique<EngineViewController>(800, 600, FixtureProject({report, "exit-work"}));
  FixtureHost host(controller->engine());
  ASSERT_TRUE(ProcessUntil([&] { return host.report.has_value(); }));

  int done = 0;
  // The ten-minute limit is far longer than the test, so only the answer can end the exit work.
  controller->engine()->DetachApp(std::chrono::minutes(10), [&] { ++done; });
  ASSERT_TRUE(ProcessUntil([&] { return host.exitWork != nullptr; }));
  Drain();
  EXPECT_EQ(0, done);  // the work has not ended yet
  // A second DetachApp while the first is pending changes nothing: `done` ends at 1, not 101.
  controller->engine()->DetachApp(std::chrono::minutes(10), [&] { done += 100; });  // ignored

  // The answer makes the fixture write "exit work answered" and end its exit work, which lets the
  // first callback run.
  host.exitWork->Success();
  ASSERT_TRUE(ProcessUntil([&] { return done > 0; }));
  EXPECT_EQ("detached root=alive\nexit work answered\n", ReadFile(report));
  // The report still has only its two lines, so the fixture's detach step is not called again.
  controller.reset();  // detached already: not a second time
  Drain();
  EXPECT_EQ(1, done);
  EXPECT_EQ("detached root=alive\nexit work answered\n", ReadFile(report));
}

TEST(Engine, ExitWorkThatNeverEndsIsCutOffAfterTheLimit) {
  // "stuck-exit" makes the fixture begin exit work and never end it, so only the limit can finish
  // the detach.
  auto controller = std::make_unique<EngineViewController>(800, 600, FixtureProject({"", "stuck-exit"}));
  FixtureHost host(controller->engine());
  ASSERT_TRUE(ProcessUntil([&] { return host.report.has_value(); }));
  testing::internal::CaptureStderr();
  bool done = false;
  controller->engine()->DetachApp(std::chrono::milliseconds(20), [&] { done = true; });
  // Even with a 20 ms limit the callback does not run inside DetachApp; it comes later from the
  // loop.
  EXPECT_FALSE(done);
  ASSERT_TRUE(ProcessUntil([&] { return done; }));
  EXPECT_NE(std::string::npos, testing::internal::GetCapturedStderr().find("exit work did not end in time"));
}

TEST(Engine, AnEngineDestroyedWhileExitWorkRunsNeverCallsBack) {
  auto controller = std::make_unique<EngineViewController>(800, 600, FixtureProject({"", "stuck-exit"}));
  FixtureHost host(controller->engine());
  ASSERT_TRUE(ProcessUntil([&] { return host.report.has_value(); }));
  bool done = false;
  // The 1 ms limit would pass during Drain. The engine is destroyed first, and the check shows the
  // callback never fires after that.
  controller->engine()->DetachApp(std::chrono::milliseconds(1), [&] { done = true; });
  controller.reset();
  Drain();
  EXPECT_FALSE(done);
}

TEST(Engine, AnEngineGoneBeforeTheLoopRanNeverRunsTheApp) {
  const std::string report = ScratchFile("never.txt");
  auto controller = std::make_unique<EngineViewController>(800, 600, FixtureProject({report}));
  // Destroyed before any event is processed, so the entry queued for the loop never runs and the
  // report file is never created.
  controller.reset();
  Drain();
  EXPECT_FALSE(std::filesystem::exists(report));  // no entry, so no detach either
}

TEST(Engine, TheFirstFrameCallbackRunsOnceFromTheLoopWhateverTheAppDid) {
  const struct {
    const char* name;
    std::vector<std::string> arguments;
  } cases[] = {
      {"app attaches a root", {""}},
      {"app attaches no root", {"", "no-root"}},
      {"app entry throws", {"", "throw"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    testing::internal::CaptureStderr();
    EngineViewController controller(800, 600, FixtureProject(c.arguments));
    FixtureHost host(controller.engine());
    int frames = 0;
    controller.engine()->SetNextFrameCallback([&] { ++frames; });
    // A redraw before the loop has run does not call the callback at once.
    controller.ForceRedraw();
    EXPECT_EQ(0, frames);
    ASSERT_TRUE(ProcessUntil([&] { return frames > 0; }));
    // A second frame after the first does not call it again: the callback is used once.
    controller.ForceRedraw();
    Drain();
    EXPECT_EQ(1, frames);
    const std::string complaint = testing::internal::GetCapturedStderr();
    // The complaint names "fixture entry failed" exactly in the throwing case, and even then the
    // first frame still comes.
    EXPECT_EQ(c.arguments.size() > 1 && c.arguments[1] == "throw",
              complaint.find("fixture entry failed") != std::string::npos)
        << complaint;
  }
}

// Logs its name when destroyed, so the log shows the order in which a registrar releases its
// plug-ins.
class RecordingPlugin : public Plugin {
 public:
  RecordingPlugin(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  ~RecordingPlugin() override { log_->push_back(name_); }

 private:
  std::vector<std::string>* log_;
  std::string name_;
};

TEST(Engine, RegistrarsAreLookedUpByNameAndOwnTheirPlugins) {
  std::vector<std::string> destroyed;
  {
    EngineViewController controller(800, 600, FixtureProject({""}));
    Engine* engine = controller.engine();
    PluginRegistrar* first = engine->GetRegistrarForPlugin("First");
    // The same name gives back the same registrar; a different name gives another one.
    EXPECT_EQ(first, engine->GetRegistrarForPlugin("First"));
    EXPECT_NE(first, engine->GetRegistrarForPlugin("Second"));
    EXPECT_EQ("First", first->name());
    first->AddPlugin(std::make_unique<RecordingPlugin>(&destroyed, "older"));
    first->AddPlugin(std::make_unique<RecordingPlugin>(&destroyed, "newer"));
    EXPECT_TRUE(destroyed.empty());
  }
  // Plug-ins are destroyed only when the controller goes, newest first.
  EXPECT_EQ((std::vector<std::string>{"newer", "older"}), destroyed);
}

// The runner's registrar, and the channels of its plug-in, outlive the engine.
TEST(Engine, AWrappedRegistrarsPluginOutlivesTheEngine) {
  class ChannelPlugin : public Plugin {
   public:
    // Registers a handler on "test/channel" through the wrapper's messenger, so the channel's life
    // follows the plug-in and not the engine.
    explicit ChannelPlugin(BinaryMessenger* messenger) : channel(messenger, "test/channel") {
      channel.SetMethodCallHandler([](const MethodCall&, std::unique_ptr<MethodResult> result) { result->Success(); });
    }
    MethodChannel channel;
  };
  auto controller = std::make_unique<EngineViewController>(800, 600, FixtureProject({""}));
  auto wrapper = std::make_unique<PluginRegistrarWrapper>(controller->engine()->GetRegistrarForPlugin("VolmeraPlugin"));
  EXPECT_EQ("VolmeraPlugin", wrapper->name());
  wrapper->AddPlugin(std::make_unique<ChannelPlugin>(wrapper->messenger()));
  Drain();
  controller.reset();
  // After the engine is gone the messenger still exists but reports itself unavailable.
  EXPECT_FALSE(wrapper->messenger()->available());
  wrapper.reset();  // unregisters on a messenger that has shut down
}

TEST(Engine, ReloadingFontsLaysTheAppsTextOutAgain) {
  class FontWatcher : public QLabel {
   public:
    int fontChanges = 0;

   protected:
    // Counts FontChange events and still passes every event on to QLabel.
    void changeEvent(QEvent* event) override {
      if (event->type() == QEvent::FontChange) ++fontChanges;
      QLabel::changeEvent(event);
    }
  };
  // With "no-root" the app attaches nothing, so the test's own widget becomes the only root.
  EngineViewController controller(800, 600, FixtureProject({"", "no-root"}));
  auto* watcher = new FontWatcher();
  controller.view()->SetRootWidget(watcher);
  controller.engine()->ReloadSystemFonts();
  // Reloading the system fonts delivers exactly one FontChange to the root widget.
  EXPECT_EQ(1, watcher->fontChanges);
}

TEST(EngineViewController, OffersNoMessageItHandles) {
  EngineViewController controller(800, 600, FixtureProject({"", "no-root"}));
  // None of these messages gets a result here, so each one is left to the window's own procedure.
  for (UINT message : {WM_SIZE, WM_ACTIVATE, WM_FONTCHANGE, WM_DPICHANGED, WM_DESTROY}) {
    EXPECT_FALSE(controller.HandleTopLevelWindowProc(controller.view()->widget(), message, 0, 0).has_value());
  }
}

TEST(ScreenDpi, FollowsTheDevicePixelRatio) {
  // With no screen the result is the base of 96.
  EXPECT_EQ(96, GetDpiForScreen(nullptr));
  const double scale = qEnvironmentVariable("QT_SCALE_FACTOR", "1").toDouble();
  // The primary screen gives 96 times QT_SCALE_FACTOR, rounded; the factor is 1 when the variable
  // is unset.
  EXPECT_EQ(std::lround(96 * scale), GetDpiForScreen(QGuiApplication::primaryScreen()));
}

}  // namespace
}  // namespace engine
