/*
 * Checks that each NativeBridgeService operation sends the right method name and argument map over
 * a FakeChannel. It also checks how error replies are logged and mapped to app exceptions, how
 * success replies become plain values, and which failures reach the caller unchanged. The fixture
 * gives the FakeChannel to the bridge and keeps a raw pointer to it, to set the next reply and
 * read the recorded calls. Replies arrive only when the ManualScheduler runs, so every check
 * starts an operation, runs pending work, then reads the future. One table of operations, looked
 * up by name, serves both the sending test and the error test.
 */
#include <gtest/gtest.h>

#include <functional>
#include <typeinfo>

#include "app/core/errors/app_exception.h"
#include "app/core/errors/channel_error.h"
#include "app/core/errors/type_error.h"
#include "app/services/native_bridge_service.h"
#include "services_test_support.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodReply;

// These build the three kinds of reply the fake channel can return: a success with a value, an
// error with a fixed code and message, and the default kind.
MethodReply success(EncodableValue value) {
  MethodReply reply;
  reply.kind = MethodReply::Kind::kSuccess;
  reply.value = std::move(value);
  return reply;
}
MethodReply errorReply() {
  MethodReply reply;
  reply.kind = MethodReply::Kind::kError;
  reply.code = "SOME_ERROR";
  reply.message = "Native failure.";
  return reply;
}
// The default kind is what later tests expect to surface as ChannelNotImplementedError.
MethodReply notImplemented() { return MethodReply{}; }  // the default kind

using testing::FakeChannel;

class NativeBridgeTest : public testing::ServiceTest {
 protected:
  NativeBridgeTest() {
    auto fake = std::make_unique<FakeChannel>();
    // The bridge owns the channel after setChannel. The raw pointer stays usable for as long as
    // the bridge lives.
    channel = fake.get();
    bridge.setChannel(std::move(fake));
  }

  // Runs `operation` and returns how it ended: nothing, or its exception.
  std::exception_ptr run(const std::function<Future<void>(NativeBridgeService&)>& operation) {
    // The fake channel posts its reply to the scheduler, so the future cannot be ready until
    // runPending delivers it. A null result means it succeeded.
    Future<void> done = operation(bridge);
    scheduler.runPending();
    EXPECT_TRUE(done.isReady());
    return done.error();
  }

  NativeBridgeService bridge;
  FakeChannel* channel;
  // The capture collects every log record made while the fixture lives, so tests can count what
  // the bridge logged.
  testing::LogCapture logs;
};

// Wraps an operation of any result type as a Future<void> for the table.
template <typename T>
Future<void> discard(Future<T> future) {
  // Awaiting carries the operation's error into the void future and drops only the value, so
  // success and failure both survive the wrapping.
  co_await future;
}

// The method name is what the channel must receive, which can differ from the C++ name:
// findDuplicates sends startDuplicateScan.
struct Operation {
  const char* name;
  std::function<Future<void>(NativeBridgeService&)> call;
  const char* method;
  EncodableValue arguments;
};

// An empty drive letter omits the driveLetter key: scanCleanableCategories("") sends no arguments,
// and performCategoryCleanup with "" sends only the categories. searchFiles takes minSize fourth,
// maxResults fifth and an optional maxSize sixth, sent as 0 when left out. A size goes as int32
// when it fits and as int64 otherwise: 2,147,483,648 is one above the int32 maximum.
std::vector<Operation> operations() {
  using B = NativeBridgeService;
  return {
      {"getDrives", [](B& b) { return discard(b.getDrives()); }, "getDrives", {}},
      {"startScan", [](B& b) { return b.startScan("D"); }, "startScan", EncodableMap{{"driveLetter", "D"}}},
      {"cancelScan", [](B& b) { return b.cancelScan(); }, "cancelScan", {}},
      {"scanCleanableCategories(D)", [](B& b) { return discard(b.scanCleanableCategories("D")); },
       "scanCleanableCategories", EncodableMap{{"driveLetter", "D"}}},
      {"scanCleanableCategories()", [](B& b) { return discard(b.scanCleanableCategories()); },
       "scanCleanableCategories", {}},
      {"scanCleanableCategories(\"\")", [](B& b) { return discard(b.scanCleanableCategories("")); },
       "scanCleanableCategories", {}},
      {"performCategoryCleanup", [](B& b) { return discard(b.performCategoryCleanup({"temp", "logs"}, "E")); },
       "performCleanup", EncodableMap{{"categories", EncodableList{"temp", "logs"}}, {"driveLetter", "E"}}},
      {"performCategoryCleanup(\"\")", [](B& b) { return discard(b.performCategoryCleanup({"temp"}, "")); },
       "performCleanup", EncodableMap{{"categories", EncodableList{"temp"}}}},
      {"recyclePaths", [](B& b) { return discard(b.recyclePaths({"C:\\a.txt"})); }, "recyclePaths",
       EncodableMap{{"paths", EncodableList{"C:\\a.txt"}}}},
      {"findDuplicates", [](B& b) { return discard(b.findDuplicates("C:\\Users")); }, "startDuplicateScan",
       EncodableMap{{"rootPath", "C:\\Users"}}},
      {"searchFiles", [](B& b) { return discard(b.searchFiles("C:\\", "report", "pdf", 500, 200)); }, "searchFiles",
       EncodableMap{{"rootPath", "C:\\"}, {"query", "report"}, {"extension", "pdf"}, {"minSize", int32_t{500}},
                    {"maxSize", int32_t{0}}, {"maxResults", int32_t{200}}}},
      {"searchFiles(large)", [](B& b) { return discard(b.searchFiles("C:\\", "", "", 5'000'000'000, 100, 2'147'483'648)); },
       "searchFiles",
       EncodableMap{{"rootPath", "C:\\"}, {"query", ""}, {"extension", ""}, {"minSize", int64_t{5'000'000'000}},
                    {"maxSize", int64_t{2'147'483'648}}, {"maxResults", int32_t{100}}}},
      {"cancelSearch", [](B& b) { return b.cancelSearch(); }, "cancelSearch", {}},
      {"openInExplorer", [](B& b) { return discard(b.openInExplorer("C:\\x")); }, "openInExplorer", EncodableMap{{"path", "C:\\x"}}},
      {"openFile", [](B& b) { return b.openFile("C:\\x.txt"); }, "openFile", EncodableMap{{"path", "C:\\x.txt"}}},
      {"pickFolder", [](B& b) { return discard(b.pickFolder()); }, "pickFolder", {}},
      {"getInstalledApps", [](B& b) { return discard(b.getInstalledApps()); }, "getInstalledApps", {}},
      {"launchUninstaller", [](B& b) { return discard(b.launchUninstaller("\"C:\\u.exe\" /S")); }, "launchUninstaller",
       EncodableMap{{"command", "\"C:\\u.exe\" /S"}}},
      {"getSystemMetrics", [](B& b) { return discard(b.getSystemMetrics()); }, "getSystemMetrics", {}},
  };
}

TEST_F(NativeBridgeTest, EachOperationSendsItsMethodAndArguments) {
  for (const Operation& op : operations()) {
    // Each operation starts with no recorded calls and a null success value, which every operation
    // must accept without error.
    channel->calls.clear();
    channel->reply = success({});
    EXPECT_EQ(run(op.call), nullptr) << op.name;
    ASSERT_EQ(channel->calls.size(), 1u) << op.name;
    EXPECT_EQ(channel->calls[0].method, op.method) << op.name;
    EXPECT_EQ(channel->calls[0].arguments, op.arguments) << op.name;
    // The key order of the sent map is compared with the listed order as separate sequences.
    if (const auto* map = op.arguments.As<EncodableMap>()) {  // key order as listed, too
      std::vector<std::string> sent, expected;
      for (const auto& [key, v] : *channel->calls[0].arguments.As<EncodableMap>()) sent.push_back(key);
      for (const auto& [key, v] : *map) expected.push_back(key);
      EXPECT_EQ(sent, expected) << op.name;
    }
  }
  // Successful calls log nothing.
  EXPECT_TRUE(logs.records.empty());
}

// Which AppException subclass the caller should get, or none when the failure is only logged.
enum class Outcome { none, scan, fileOperation, nativePlugin };

TEST_F(NativeBridgeTest, ErrorRepliesAreLoggedAndMapped) {
  const struct {
    const char* name;
    LogLevel level;
    const char* logText;
    Outcome outcome;
    const char* userMessage;
  } cases[] = {
      {"getDrives", LogLevel::severe, "getDrives failed", Outcome::nativePlugin, "Failed to retrieve drive information."},
      {"startScan", LogLevel::severe, "startScan failed for D", Outcome::scan, "Failed to start scan for D:"},
      {"cancelScan", LogLevel::warning, "cancelScan failed", Outcome::none, nullptr},
      {"scanCleanableCategories(D)", LogLevel::severe, "scanCleanableCategories failed", Outcome::fileOperation,
       "Failed to scan cleanable categories."},
      {"performCategoryCleanup", LogLevel::severe, "performCategoryCleanup failed", Outcome::fileOperation,
       "Failed to clean selected categories."},
      {"recyclePaths", LogLevel::severe, "recyclePaths failed", Outcome::fileOperation,
       "Failed to move files to Recycle Bin."},
      {"findDuplicates", LogLevel::severe, "findDuplicates failed", Outcome::scan, "Failed to find duplicates."},
      {"searchFiles", LogLevel::severe, "searchFiles failed", Outcome::scan, "Failed to search files."},
      {"cancelSearch", LogLevel::warning, "cancelSearch failed", Outcome::none, nullptr},
      {"openInExplorer", LogLevel::warning, "openInExplorer failed for C:\\x", Outcome::none, nullptr},
      {"openFile", LogLevel::warning, "openFile failed for C:\\x.txt", Outcome::none, nullptr},
      {"pickFolder", LogLevel::warning, "pickFolder failed", Outcome::none, nullptr},
      {"getInstalledApps", LogLevel::severe, "getInstalledApps failed", Outcome::nativePlugin,
       "Failed to retrieve installed applications."},
      {"launchUninstaller", LogLevel::severe, "launchUninstaller failed", Outcome::fileOperation,
       "Failed to launch uninstaller."},
      {"getSystemMetrics", LogLevel::severe, "getSystemMetrics failed", Outcome::none, nullptr},
  };
  const auto ops = operations();
  for (const auto& c : cases) {
    // A name missing from the operations table stops the case through the ASSERT below, rather
    // than dereferencing the end.
    const auto op = std::find_if(ops.begin(), ops.end(), [&](const Operation& o) { return std::string(o.name) == c.name; });
    ASSERT_NE(op, ops.end()) << c.name;
    logs.records.clear();
    // Every case gets the same error reply, so the logged error text is identical across all of
    // them.
    channel->reply = errorReply();
    const std::exception_ptr error = run(op->call);

    // Each failed call must log exactly one record.
    ASSERT_EQ(logs.records.size(), 1u) << c.name;
    const LogRecord& logged = logs.records[0];
    EXPECT_EQ(logged.loggerName, "NativeBridgeService");
    EXPECT_EQ(logged.level, c.level) << c.name;
    EXPECT_EQ(logged.message, c.logText) << c.name;
    EXPECT_EQ(logged.error, "ChannelError(SOME_ERROR, Native failure., null)") << c.name;

    if (c.outcome == Outcome::none) {
      // These operations swallow the error, so the future completes without one.
      EXPECT_EQ(error, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(error, nullptr) << c.name;
    try {
      std::rethrow_exception(error);
    } catch (const AppException& e) {
      // The nested conditional picks the expected subclass from the outcome; nativePlugin is the
      // last branch.
      const bool rightType = c.outcome == Outcome::scan            ? dynamic_cast<const ScanException*>(&e) != nullptr
                             : c.outcome == Outcome::fileOperation ? dynamic_cast<const FileOperationException*>(&e) != nullptr
                                                                   : dynamic_cast<const NativePluginException*>(&e) != nullptr;
      EXPECT_TRUE(rightType) << c.name << ": " << typeid(e).name();
      EXPECT_EQ(e.message(), c.userMessage) << c.name;
      // Every subclass prints with the base prefix, and the cause keeps the original ChannelError,
      // which can be rethrown as that type.
      EXPECT_EQ(e.toString(), std::string("AppException: ") + c.userMessage +
                                  " (caused by: ChannelError(SOME_ERROR, Native failure., null))");
      EXPECT_THROW(std::rethrow_exception(e.cause()), ChannelError);
    } catch (...) {
      ADD_FAILURE() << c.name << " threw something else";
    }
  }
}

TEST_F(NativeBridgeTest, ResultsAreCopiedIntoPlainValues) {
  const EncodableMap drive{{"driveLetter", "C"}, {"totalBytes", int64_t{500}}};
  channel->reply = success(EncodableList{drive, EncodableMap{}});
  // A list reply is copied element by element; an empty map stays an element of the list.
  EXPECT_EQ(await(bridge.getDrives()), (NativeBridgeService::MapList{drive, EncodableMap{}}));

  channel->reply = success({});
  // A null success value gives an empty result, false or nullopt rather than an error.
  EXPECT_TRUE(await(bridge.findDuplicates("C:\\")).empty());
  EXPECT_TRUE(await(bridge.recyclePaths({"C:\\a"})).empty());
  EXPECT_FALSE(await(bridge.launchUninstaller("u")));
  EXPECT_EQ(await(bridge.pickFolder()), std::nullopt);

  channel->reply = success(EncodableMap{{"recycled", 2}, {"failed", 0}});
  EXPECT_EQ(await(bridge.recyclePaths({"C:\\a", "C:\\b"})), (EncodableMap{{"recycled", 2}, {"failed", 0}}));
  channel->reply = success(true);
  EXPECT_TRUE(await(bridge.launchUninstaller("u")));
  channel->reply = success("C:\\Users\\me");
  EXPECT_EQ(await(bridge.pickFolder()), "C:\\Users\\me");
  // Shown unless the desktop said no.
  const std::pair<MethodReply, bool> answers[] = {{success(true), true}, {success(false), false}, {success({}), true}};
  for (const auto& [reply, shown] : answers) {
    channel->reply = reply;
    EXPECT_EQ(await(bridge.openInExplorer("C:\\x")), shown);
  }
  EXPECT_TRUE(logs.records.empty());  // a cancelled picker logs nothing either
}

// Only error replies are handled: a reply of the wrong shape, or no handler at all, reaches
// the caller as it is.
TEST_F(NativeBridgeTest, OtherFailuresPassThrough) {
  // A reply of the wrong shape surfaces as TypeError, and the default reply as
  // ChannelNotImplementedError. That holds even for openFile, whose future carries no value.
  const struct {
    const char* name;
    MethodReply reply;
    std::function<Future<void>(NativeBridgeService&)> call;
    bool notImplemented;
  } cases[] = {
      {"non-map element", success(EncodableList{EncodableMap{}, 3}), [](auto& b) { return discard(b.getDrives()); }, false},
      {"list is a map", success(EncodableMap{}), [](auto& b) { return discard(b.getInstalledApps()); }, false},
      {"map is a list", success(EncodableList{}), [](auto& b) { return discard(b.performCategoryCleanup({})); }, false},
      {"folder is a number", success(5), [](auto& b) { return discard(b.pickFolder()); }, false},
      {"flag is a text", success("yes"), [](auto& b) { return discard(b.launchUninstaller("u")); }, false},
      {"no handler", notImplemented(), [](auto& b) { return discard(b.getDrives()); }, true},
      {"no handler (fire and forget)", notImplemented(),
       [](auto& b) { return b.openFile("C:\\x"); }, true},
  };
  for (const auto& c : cases) {
    channel->reply = c.reply;
    const std::exception_ptr error = run(c.call);
    ASSERT_NE(error, nullptr) << c.name;
    if (c.notImplemented) {
      EXPECT_THROW(std::rethrow_exception(error), ChannelNotImplementedError) << c.name;
    } else {
      EXPECT_THROW(std::rethrow_exception(error), TypeError) << c.name;
    }
  }
  // Unlike error replies, these failures are not logged.
  EXPECT_TRUE(logs.records.empty());
}

// A wrong shape or a missing handler is caught. It logs one severe "Unexpected error in
// getSystemMetrics" record and yields an empty map instead of failing.
TEST_F(NativeBridgeTest, SystemMetricsNeverFail) {
  const MethodReply replies[] = {success(EncodableList{}), success("text"), notImplemented()};
  for (const MethodReply& reply : replies) {
    logs.records.clear();
    channel->reply = reply;
    EXPECT_TRUE(await(bridge.getSystemMetrics()).empty());
    ASSERT_EQ(logs.records.size(), 1u);
    EXPECT_EQ(logs.records[0].level, LogLevel::severe);
    EXPECT_EQ(logs.records[0].message, "Unexpected error in getSystemMetrics");
  }
  // A well-formed map, nested maps included, is passed through as it is.
  channel->reply = success(EncodableMap{{"cpu", EncodableMap{{"usage", 12.5}}}});
  EXPECT_EQ(await(bridge.getSystemMetrics()), (EncodableMap{{"cpu", EncodableMap{{"usage", 12.5}}}}));
}

TEST(NativeBridgeWithoutChannelTest, CallsFailAsUnhandled) {
  // There is no fixture here, so this test installs its own scheduler. A bridge that was never
  // given a channel still completes the future, and that future carries
  // ChannelNotImplementedError.
  ManualScheduler scheduler;
  setScheduler(&scheduler);
  NativeBridgeService bridge;
  auto drives = bridge.getDrives();
  scheduler.runPending();
  EXPECT_THROW(drives.value(), ChannelNotImplementedError);
}

}  // namespace
}  // namespace volmera
