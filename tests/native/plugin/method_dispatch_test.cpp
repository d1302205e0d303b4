/*
 * Drives DispatchMethodCall, which routes a method name and argument value to a NativeServices
 * slot, and checks each answer through a RecordingResult that writes into a shared AnswerBox. The
 * fixture owns the scan worker, whose events go to an EventLog, and the job registry that every
 * call in a test shares. Call dispatches one method, waits for the box to be released and returns
 * the recorded answer. The tests cover argument checks with exact messages, empty slots, unknown
 * names, cancels, argument conversion, fixed error codes when a service throws, and work that runs
 * off the calling thread and side by side.
 */
#include "native/plugin/method_dispatch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <vector>

#include "native/services/scanner/scan_worker.h"
#include "tests/native/plugin/recording_result.h"
#include "tests/native/support/scan_events.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using testing::AnswerBox;
using testing::RecordedAnswer;
using testing::RecordingResult;
using Kind = RecordedAnswer::Kind;

// Fixture holding the state every dispatch needs: the scan worker, its event log and the job
// registry.
class DispatchTest : public ::testing::Test {
 protected:
  // Answers may arrive later from a worker thread, so this blocks on the box rather than reading
  // it right after dispatch.
  RecordedAnswer Call(const std::string& method, const EncodableValue& arguments,
                      const NativeServices& services) {
    auto box = std::make_shared<AnswerBox>();
    DispatchMethodCall({method, arguments}, std::make_unique<RecordingResult>(box), scanWorker_, services, jobs_);
    // An empty result is reported below as a method that was never finished.
    std::optional<RecordedAnswer> answer = box->WaitReleased();
    EXPECT_TRUE(answer.has_value()) << method << " was never finished";
    // A release with no answer recorded shows as kUnanswered and is caught here.
    EXPECT_NE(answer.value_or(RecordedAnswer{}).kind, Kind::kUnanswered) << method << " released unanswered";
    // value_or hands back a default answer, so a failed wait ends in failed checks instead of
    // reading an empty optional.
    return answer.value_or(RecordedAnswer{});
  }

  // Declared before scanWorker_, so it is built before the worker whose callback writes into it
  // and destroyed after it.
  volmera_test::EventLog events_;
  // One registry for the whole test, shared by every dispatch the test makes.
  JobRegistry jobs_;
  ScanWorker scanWorker_{[this](const EncodableValue& event) { events_.Add(event); }};
};

// Every service slot filled with one that counts its calls and answers null.
NativeServices CountingServices(std::atomic<int>& calls) {
  NativeServices s;
  // One generic lambda takes any argument list, so it fits every slot that returns an
  // EncodableValue. It captures the counter by reference, so the caller's atomic must outlive the
  // returned services.
  auto value = [&calls](auto&&...) {
    ++calls;
    return EncodableValue();
  };
  s.getDrives = value;
  s.scanCleanableCategories = value;
  s.performCleanup = value;
  s.recyclePaths = value;
  s.getRecycleBinInfo = value;
  s.emptyRecycleBin = value;
  s.getInstalledApps = value;
  s.launchUninstaller = value;
  s.findDuplicates = value;
  s.searchFiles = value;
  // cancelSearch takes nothing and returns nothing, and the shell actions return bool, so these
  // slots need their own lambdas.
  s.cancelSearch = [&calls] { ++calls; };
  s.openInExplorer = [&calls](const WideString&) {
    ++calls;
    return true;
  };
  s.openFile = [&calls](const WideString&) {
    ++calls;
    return true;
  };
  s.pickFolder = value;
  s.verifyAuthenticode = value;
  s.getSystemMetrics = value;
  return s;
}

// Wraps brace-listed entries in a map value, so the case tables stay on one line each.
EncodableValue Map(std::initializer_list<EncodableMap::Entry> entries) { return EncodableMap(entries); }

// One bad-argument row: the method, what it is given, and the exact error message expected back.
struct ArgumentCase {
  std::string method;
  EncodableValue arguments;
  std::string message;
};

// Argument errors must answer INVALID_ARGS with an exact message and no details, before any
// service is touched.
TEST_F(DispatchTest, ArgumentErrorsAnswerAtOnceWithTheirExactMessageAndStartNothing) {
  const std::vector<ArgumentCase> cases = {
      {"startScan", EncodableValue(), "Expected a map argument."},
      {"startScan", EncodableValue("D"), "Expected a map argument."},
      {"startScan", Map({}), "Missing 'driveLetter'."},
      {"startScan", Map({{"drive", "D"}}), "Missing 'driveLetter'."},
      {"startScan", Map({{"driveLetter", ""}}), "driveLetter must be a non-empty string."},
      {"startScan", Map({{"driveLetter", 3}}), "driveLetter must be a non-empty string."},
      {"startScan", Map({{"driveLetter", "1"}}), "Invalid drive letter."},
      {"startScan", Map({{"driveLetter", ":D"}}), "Invalid drive letter."},
      {"startScan", Map({{"driveLetter", "\xC3\xA9"}}), "Invalid drive letter."},  // é
      {"performCleanup", EncodableValue(), "Expected map with 'categories'"},
      {"performCleanup", EncodableList{}, "Expected map with 'categories'"},
      {"performCleanup", Map({{"driveLetter", "C"}}), "Missing 'categories'"},
      {"performCleanup", Map({{"categories", "temp"}}), "'categories' must be a list of strings"},
      {"recyclePaths", EncodableValue(), "Expected map with 'paths'"},
      {"recyclePaths", Map({}), "Missing 'paths'"},
      {"recyclePaths", Map({{"paths", "C:\\a"}}), "'paths' must be a list of strings"},
      {"launchUninstaller", int32_t{1}, "Expected map with 'command'"},
      {"launchUninstaller", Map({}), "Missing 'command'"},
      {"launchUninstaller", Map({{"command", ""}}), "Command is empty"},
      {"launchUninstaller", Map({{"command", 7}}), "Command is empty"},
      {"startDuplicateScan", EncodableValue(), "Expected map with 'rootPath'"},
      {"startDuplicateScan", Map({}), "Missing 'rootPath'"},
      {"startDuplicateScan", Map({{"rootPath", ""}}), "rootPath is empty"},
      {"searchFiles", EncodableValue(), "Expected map with search parameters"},
      {"searchFiles", int32_t{5}, "Expected map with search parameters"},
      {"openInExplorer", EncodableValue(), "Expected a map argument."},
      {"openInExplorer", Map({}), "Missing 'path'."},
      {"openInExplorer", Map({{"path", ""}}), "Path is empty."},
      {"openFile", EncodableValue("C:\\a"), "Expected a map argument."},
      {"openFile", Map({{"file", "C:\\a"}}), "Missing 'path'."},
      {"openFile", Map({{"path", true}}), "Path is empty."},
      {"verifyAuthenticode", EncodableValue(), "Expected map with 'path'"},
      {"verifyAuthenticode", Map({}), "Missing 'path'"},
      {"verifyAuthenticode", Map({{"path", ""}}), "Path is empty"},
  };
  std::atomic<int> calls{0};
  // Every slot counts its calls, so any route that got past its checks would show in the counter.
  const NativeServices services = CountingServices(calls);
  for (const ArgumentCase& c : cases) {
    SCOPED_TRACE(c.method + " / " + c.message);
    auto box = std::make_shared<AnswerBox>();
    // Dispatched directly instead of through Call, so released() can be checked the moment the
    // dispatcher returns.
    DispatchMethodCall({c.method, c.arguments}, std::make_unique<RecordingResult>(box), scanWorker_, services, jobs_);
    // Answered and released before the dispatcher returned.
    ASSERT_TRUE(box->released());
    // released was asserted just above, so the optional holds an answer.
    RecordedAnswer answer = *box->WaitReleased();
    EXPECT_EQ(answer.kind, Kind::kError);
    EXPECT_EQ(answer.code, "INVALID_ARGS");
    EXPECT_EQ(answer.message, c.message);
    EXPECT_TRUE(answer.details.IsNull());
  }
  // Zero calls over every row means no bad argument reached a service.
  EXPECT_EQ(calls.load(), 0);
}

// Each call gets arguments that pass its checks, so the empty slot answers NotImplemented rather
// than INVALID_ARGS.
TEST_F(DispatchTest, MethodsWhoseServiceIsNotBuiltPassTheirChecksThenAnswerNotImplemented) {
  const std::vector<std::pair<std::string, EncodableValue>> calls = {
      {"getDrives", EncodableValue()},
      {"scanCleanableCategories", EncodableValue()},
      {"performCleanup", Map({{"categories", EncodableList{}}})},
      {"recyclePaths", Map({{"paths", EncodableList{}}})},
      {"getRecycleBinInfo", EncodableValue()},
      {"emptyRecycleBin", EncodableValue()},
      {"getInstalledApps", EncodableValue()},
      {"launchUninstaller", Map({{"command", "x"}})},
      {"startDuplicateScan", Map({{"rootPath", "C:\\"}})},
      {"searchFiles", Map({})},
      {"openInExplorer", Map({{"path", "C:\\"}})},
      {"openFile", Map({{"path", "C:\\a"}})},
      {"pickFolder", EncodableValue()},
      {"verifyAuthenticode", Map({{"path", "C:\\a"}})},
      {"getSystemMetrics", EncodableValue()},
  };
  // A default NativeServices, with every slot empty.
  const NativeServices none;
  for (const auto& [method, arguments] : calls) {
    SCOPED_TRACE(method);
    EXPECT_EQ(Call(method, arguments, none).kind, Kind::kNotImplemented);
  }
}

TEST_F(DispatchTest, UnknownNamesAreNotImplemented) {
  const NativeServices none;
  // Names are matched exactly: a change of case, a trailing space or an empty name each miss.
  for (const char* name : {"GetDrives", "getdrives", "getDrives ", "", "noSuchMethod"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Call(name, EncodableValue(), none).kind, Kind::kNotImplemented);
  }
}

// Cancels answer true whether or not anything is running and whatever arguments they get.
TEST_F(DispatchTest, CancelMethodsAnswerTrueWithNothingRunningWhateverTheirArguments) {
  std::atomic<int> cancelled{0};
  NativeServices withSearch;
  withSearch.cancelSearch = [&] { ++cancelled; };
  // Two service sets, two methods and three argument forms make twelve calls. Only cancelSearch
  // with withSearch can reach the counter, so 3 proves that cancelScan never calls the search slot
  // and that an empty slot is skipped.
  for (const NativeServices& services : {withSearch, NativeServices{}}) {
    for (const std::string method : {"cancelScan", "cancelSearch"}) {
      for (const EncodableValue& arguments : {EncodableValue(), EncodableValue("junk"), Map({})}) {
        RecordedAnswer answer = Call(method, arguments, services);
        EXPECT_EQ(answer.kind, Kind::kSuccess) << method;
        EXPECT_EQ(answer.value, EncodableValue(true)) << method;
      }
    }
  }
  EXPECT_EQ(cancelled.load(), 3);
}

// startScan upper-cases only the first byte and ignores the rest of the text, so "d", "D:", "d:\\"
// and "Donkey" all start a run rooted at D:\.
TEST_F(DispatchTest, StartScanUpperCasesTheFirstByteAndAnswersTrueOnceTheScanStarted) {
  const NativeServices none;
  // Shared by the waits across iterations, so each loop looks for the started event of its own
  // run.
  size_t seen = 0;
  for (const char* text : {"d", "D:", "d:\\", "Donkey"}) {
    SCOPED_TRACE(text);
    RecordedAnswer answer = Call("startScan", Map({{"driveLetter", text}}), none);
    EXPECT_EQ(answer.kind, Kind::kSuccess);
    EXPECT_EQ(answer.value, EncodableValue(true));
    // The run's root names the drive whether or not D exists here.
    const std::optional<EncodableMap> started = events_.WaitForNext("started", seen);
    ASSERT_TRUE(started);
    EXPECT_EQ(volmera_test::Text(*started, "root"), "D:\\");
  }
}

TEST_F(DispatchTest, ArgumentsArePassedOnWithTheirConversionsAndDefaults) {
  // letter starts as "unset", so a route that never calls its slot can be told apart from one that
  // passes "".
  struct Seen {
    std::string letter = "unset";
    NativeServices::TextList texts;
    WideString wide;
    std::string command;
    std::optional<int64_t> minAge;
  } seen;
  NativeServices s;
  s.scanCleanableCategories = [&](const std::string& letter) {
    seen.letter = letter;
    return EncodableValue(EncodableList{});
  };
  s.performCleanup = [&](const NativeServices::TextList& ids, const std::string& letter,
                         std::optional<int64_t> minAge) {
    seen.texts = ids;
    seen.letter = letter;
    seen.minAge = minAge;
    return EncodableValue(EncodableMap{});
  };
  s.recyclePaths = [&](const NativeServices::TextList& paths) {
    seen.texts = paths;
    return EncodableValue(EncodableMap{});
  };
  s.launchUninstaller = [&](const std::string& command) {
    seen.command = command;
    return EncodableValue(true);
  };
  auto takePath = [&](const WideString& path) {
    seen.wide = path;
    return EncodableValue(true);
  };
  s.findDuplicates = takePath;
  s.verifyAuthenticode = takePath;
  s.openFile = [&](const WideString& path) {
    seen.wide = path;
    return true;
  };
  s.openInExplorer = [&](const WideString& path) {
    seen.wide = path;
    return true;
  };

  // The drive letter of the junk methods: any text as it is, "" for everything else.
  const std::vector<std::pair<EncodableValue, std::string>> letters = {
      {EncodableValue(), ""},
      {int32_t{5}, ""},
      {Map({}), ""},
      {Map({{"driveLetter", 4}}), ""},
      {Map({{"driveLetter", ""}}), ""},
      {Map({{"driveLetter", "d"}}), "d"},
      {Map({{"driveLetter", "not a letter"}}), "not a letter"},
  };
  for (const auto& [arguments, letter] : letters) {
    // Reset before each call, so a match cannot come from the previous row.
    seen.letter = "unset";
    EXPECT_EQ(Call("scanCleanableCategories", arguments, s).kind, Kind::kSuccess);
    EXPECT_EQ(seen.letter, letter);
  }

  // Entries that are not text are dropped: temp, 3, logs and null arrive as temp and logs.
  Call("performCleanup",
       Map({{"categories", EncodableList{"temp", int32_t{3}, "logs", EncodableValue()}}, {"driveLetter", "D"}}), s);
  EXPECT_EQ(seen.texts, (NativeServices::TextList{"temp", "logs"}));
  EXPECT_EQ(seen.letter, "D");
  // Filled with a marker first, so an empty list afterwards proves the slot was handed an empty
  // list, not left alone. A missing driveLetter arrives as "" and a missing age as nullopt.
  seen.texts = {"stale"};
  EXPECT_EQ(Call("performCleanup", Map({{"categories", EncodableList{int64_t{1}}}}), s).kind, Kind::kSuccess);
  EXPECT_TRUE(seen.texts.empty());
  EXPECT_EQ(seen.letter, "");
  EXPECT_EQ(seen.minAge, std::nullopt);
  // The Recycle Bin's age limit, in either width; one that is not a limit empties nothing.
  for (const EncodableValue& age : {EncodableValue(int32_t{86400}), EncodableValue(int64_t{86400})}) {
    EXPECT_EQ(Call("performCleanup", Map({{"categories", EncodableList{}}, {"recycleBinMinAgeSeconds", age}}), s).kind,
              Kind::kSuccess);
    EXPECT_EQ(seen.minAge, 86400);
  }
  seen.minAge = std::nullopt;
  // A negative number, a string and a null each answer an error, and minAge staying nullopt shows
  // the slot was never called.
  for (const EncodableValue& age : {EncodableValue(int32_t{-1}), EncodableValue("86400"), EncodableValue()}) {
    EXPECT_EQ(Call("performCleanup", Map({{"categories", EncodableList{}}, {"recycleBinMinAgeSeconds", age}}), s).kind,
              Kind::kError);
  }
  EXPECT_EQ(seen.minAge, std::nullopt);

  // The boolean between the two paths is dropped, as with the categories.
  Call("recyclePaths", Map({{"paths", EncodableList{"C:\\a", true, "C:\\b"}}}), s);
  EXPECT_EQ(seen.texts, (NativeServices::TextList{"C:\\a", "C:\\b"}));

  // The command reaches the service byte for byte, quotes and switches included.
  Call("launchUninstaller", Map({{"command", "\"C:\\x\\uninst.exe\" /S"}}), s);
  EXPECT_EQ(seen.command, "\"C:\\x\\uninst.exe\" /S");

  // Shell actions normalise their path; the duplicate finder and the signature check do not.
  const std::vector<std::pair<std::string, WideString>> paths = {
      {"openFile", u"C:\\Users\\me\\a.txt"},
      {"openInExplorer", u"C:\\Users\\me\\a.txt"},
      {"startDuplicateScan", u"C:/Users//me/a.txt"},
      {"verifyAuthenticode", u"C:/Users//me/a.txt"},
  };
  for (const auto& [method, expected] : paths) {
    SCOPED_TRACE(method);
    // The duplicate scan reads its path from rootPath. The other three read it from path.
    const char* key = method == "startDuplicateScan" ? "rootPath" : "path";
    // The same forward-slash, doubled-separator path goes to all four. The shell actions get
    // single backslashes, while the other two get it only widened.
    RecordedAnswer answer = Call(method, Map({{key, "C:/Users//me/a.txt"}}), s);
    EXPECT_EQ(answer.kind, Kind::kSuccess);
    EXPECT_EQ(answer.value, EncodableValue(true));
    EXPECT_EQ(seen.wide, expected);
  }
}

// 5'000'000'000 does not fit in 32 bits, so it must be sent and kept as int64. Keys that are left
// out keep SearchFilesArgs's defaults.
TEST_F(DispatchTest, SearchFilesHandsTheParsedParametersToTheSearch) {
  SearchFilesArgs seen;
  NativeServices s;
  s.searchFiles = [&](const SearchFilesArgs& args) {
    seen = args;
    return EncodableValue(EncodableList{});
  };
  Call("searchFiles", Map({{"query", "report"}, {"minSize", int64_t{5'000'000'000}}, {"maxResults", 10}}), s);
  SearchFilesArgs expected;
  expected.query = u"report";
  expected.minSize = 5'000'000'000;
  expected.maxResults = 10;
  EXPECT_EQ(seen, expected);
}

// Exercises the parser directly. A key whose value has the wrong type is ignored and keeps its
// default.
TEST(ParseSearchFilesArgs, ReadsEachKeyOnlyWithAnAcceptedType) {
  struct Case {
    const char* name;
    EncodableMap arguments;
    SearchFilesArgs expected;
  };
  // Starts from the defaults and applies one change, so each expected value lists only the fields
  // that differ.
  auto with = [](auto change) {
    SearchFilesArgs args;
    change(args);
    return args;
  };
  // The first row spells the defaults out: root C:\, empty query and extension, both sizes 0 and
  // at most 500 results.
  const std::vector<Case> cases = {
      {"an empty map gives the defaults", {}, SearchFilesArgs{u"C:\\", u"", u"", 0, 0, 500}},
      {"texts", {{"rootPath", "D:\\x"}, {"query", "r\xC3\xA9sum\xC3\xA9"}, {"extension", "PDF"}},
       with([](auto& a) {
         a.rootPath = u"D:\\x";
         // The query's UTF-8 bytes arrive as the matching UTF-16 text.
         a.query = u"r\u00e9sum\u00e9";
         a.extension = u"PDF";
       })},
      {"an empty root is passed on empty", {{"rootPath", ""}}, with([](auto& a) { a.rootPath = u""; })},
      {"wrong kinds keep the defaults",
       {{"rootPath", 1}, {"query", true}, {"extension", EncodableList{}}, {"minSize", "5"}, {"maxSize", 1.5},
        {"maxResults", "10"}},
       SearchFilesArgs{}},
      {"64-bit sizes arrive whole", {{"minSize", int64_t{5'000'000'000}}, {"maxSize", int64_t{-7}}},
       with([](auto& a) {
         a.minSize = 5'000'000'000;
         a.maxSize = -7;
       })},
      {"32-bit sizes are sign-extended", {{"minSize", int32_t{-1}}, {"maxSize", int32_t{2'000'000'000}}},
       with([](auto& a) {
         a.minSize = -1;
         a.maxSize = 2'000'000'000;
       })},
      {"a 64-bit limit keeps its low 32 bits", {{"maxResults", int64_t{(int64_t{1} << 32) + 5}}},
       with([](auto& a) { a.maxResults = 5; })},
      {"a limit below 1 is left to the search", {{"maxResults", int32_t{0}}}, with([](auto& a) { a.maxResults = 0; })},
  };
  // Each row's name goes into its failure message.
  for (const Case& c : cases) {
    EXPECT_EQ(ParseSearchFilesArgs(c.arguments), c.expected) << c.name;
  }
}

// A throwing service gets its method's fixed code and message. The exception's own text never
// reaches the answer and the details stay null.
TEST_F(DispatchTest, FailingServicesAnswerTheirMethodsFixedErrorWithoutDetails) {
  // The text "secret detail" must not appear in any message checked below.
  auto boom = [](auto&&...) -> EncodableValue { throw std::runtime_error("secret detail"); };
  NativeServices s;
  s.getDrives = boom;
  s.scanCleanableCategories = boom;
  s.performCleanup = boom;
  s.recyclePaths = boom;
  s.getRecycleBinInfo = boom;
  s.emptyRecycleBin = boom;
  s.getInstalledApps = boom;
  s.launchUninstaller = boom;
  s.findDuplicates = boom;
  s.searchFiles = boom;
  // A thrown int and a bad_alloc are caught too, not only std::exception types.
  s.openInExplorer = [](const WideString&) -> bool { throw 42; };  // not even a std::exception
  s.openFile = [](const WideString&) -> bool { throw std::bad_alloc(); };
  s.verifyAuthenticode = boom;
  s.getSystemMetrics = boom;
  struct Case {
    std::string method;
    EncodableValue arguments;
    std::string code;
    std::string message;
  };
  // startDuplicateScan shares SCAN_ERROR with scanCleanableCategories, and only the message tells
  // the two apart.
  const std::vector<Case> cases = {
      {"getDrives", {}, "DRIVE_ERROR", "Failed to retrieve drive information."},
      {"scanCleanableCategories", {}, "SCAN_ERROR", "Failed to scan cleanable categories."},
      {"performCleanup", Map({{"categories", EncodableList{}}}), "CLEANUP_ERROR", "Failed to perform cleanup."},
      {"recyclePaths", Map({{"paths", EncodableList{}}}), "RECYCLE_ERROR", "Failed to recycle paths."},
      {"getRecycleBinInfo", {}, "RECYCLE_BIN_ERROR", "Failed to query Recycle Bin."},
      {"emptyRecycleBin", {}, "RECYCLE_BIN_ERROR", "Failed to empty Recycle Bin."},
      {"getInstalledApps", {}, "APPS_ERROR", "Failed to retrieve installed applications."},
      {"launchUninstaller", Map({{"command", "x"}}), "LAUNCH_ERROR", "Failed to launch uninstaller."},
      {"startDuplicateScan", Map({{"rootPath", "C:\\"}}), "SCAN_ERROR", "Failed to find duplicates."},
      {"searchFiles", Map({}), "SEARCH_ERROR", "Search failed."},
      {"openInExplorer", Map({{"path", "C:\\"}}), "EXPLORER_ERROR", "Failed to open in explorer."},
      {"openFile", Map({{"path", "C:\\a"}}), "OPEN_ERROR", "Exception while opening file."},
      {"verifyAuthenticode", Map({{"path", "C:\\a"}}), "VERIFY_ERROR", "Failed to verify authenticode."},
      {"getSystemMetrics", {}, "METRICS_ERROR", "Failed to retrieve system metrics."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    RecordedAnswer answer = Call(c.method, c.arguments, s);
    EXPECT_EQ(answer.kind, Kind::kError);
    EXPECT_EQ(answer.code, c.code);
    EXPECT_EQ(answer.message, c.message);
    EXPECT_TRUE(answer.details.IsNull());
  }
}

// A false return keeps OPEN_ERROR but says "Failed to open file.", unlike the exception wording in
// the test above.
TEST_F(DispatchTest, OpenFileTellsARefusalFromAnException) {
  NativeServices s;
  s.openFile = [](const WideString&) { return false; };
  RecordedAnswer answer = Call("openFile", Map({{"path", "C:\\a"}}), s);
  EXPECT_EQ(answer.kind, Kind::kError);
  EXPECT_EQ(answer.code, "OPEN_ERROR");
  EXPECT_EQ(answer.message, "Failed to open file.");
}

// A folder picker that throws answers success with null, the same as choosing nothing.
TEST_F(DispatchTest, PickFolderNeverAnswersAnError) {
  NativeServices s;
  s.pickFolder = [] { return EncodableValue("C:\\Users\\me"); };
  EXPECT_EQ(Call("pickFolder", {}, s).value, EncodableValue("C:\\Users\\me"));
  s.pickFolder = []() -> EncodableValue { throw std::runtime_error("no dialog"); };
  RecordedAnswer answer = Call("pickFolder", {}, s);
  EXPECT_EQ(answer.kind, Kind::kSuccess);
  EXPECT_TRUE(answer.value.IsNull());
}

TEST_F(DispatchTest, WorkersRunOffThePlatformThreadAndSideBySide) {
  // Holds every metrics call until count_down, so those calls stay busy while the test probes
  // other routes.
  std::latch release(1);
  NativeServices s;
  s.getSystemMetrics = [&] {
    release.wait();
    return EncodableValue(EncodableMap{{"timestamp", int64_t{1}}});
  };
  s.getDrives = [] { return EncodableValue(EncodableList{EncodableMap{{"driveLetter", "C"}}}); };

  auto blocked = std::make_shared<AnswerBox>();
  // Dispatched directly so the test does not wait on a call that cannot finish yet. The dispatcher
  // returning at all shows the work runs on another thread.
  DispatchMethodCall({"getSystemMetrics", {}}, std::make_unique<RecordingResult>(blocked), scanWorker_, s, jobs_);
  // A second metrics call runs beside the first instead of queueing behind it.
  auto second = std::make_shared<AnswerBox>();
  DispatchMethodCall({"getSystemMetrics", {}}, std::make_unique<RecordingResult>(second), scanWorker_, s, jobs_);
  EXPECT_FALSE(blocked->released());

  // getDrives answers while both metrics calls are held, so the routes do not share one queue.
  RecordedAnswer drives = Call("getDrives", {}, s);
  EXPECT_EQ(drives.value, EncodableValue(EncodableList{EncodableMap{{"driveLetter", "C"}}}));
  EXPECT_FALSE(blocked->released());
  EXPECT_FALSE(second->released());

  // Dropping the counter to zero releases every waiter at once, so both held calls finish.
  release.count_down();
  // Both boxes end with the same metrics map, showing neither held call was lost.
  for (auto& box : {blocked, second}) {
    std::optional<RecordedAnswer> answer = box->WaitReleased();
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->value, EncodableValue(EncodableMap{{"timestamp", int64_t{1}}}));
  }
}

}  // namespace
}  // namespace volmera_host
