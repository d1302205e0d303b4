/*
 * Routes each call of the native channel to a handler, found by exact name in a fixed table, and
 * passes it a Context with the scan worker, services, job registry and the table's method name.
 * Handlers check their arguments on the calling thread and answer any failed check at once with
 * INVALID_ARGS. Scan start and cancel, and search cancel, answer directly. Every other method
 * hands its result to a job named after the method, whose worker answers with the service's value
 * or the method's fixed error. Watched methods share the result through a OnceResult with
 * WatchAnswer, which gives the stall and cancel answers. An unknown name answers not-implemented.
 */
#include "native/plugin/method_dispatch.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/channel_contract.h"
#include "native/plugin/watched_answer.h"
#include "native/services/scanner/scan_worker.h"
#include "native/services/string_utils.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using engine::MethodCall;
using engine::MethodResult;
using ResultPtr = std::unique_ptr<MethodResult>;
using TextList = NativeServices::TextList;
namespace method = engine::channel::method;

// The one error code for every failed argument check; only the message tells the checks apart.
constexpr char kInvalidArgs[] = "INVALID_ARGS";

// Built per call and valid only while its handler runs, so anything a worker needs is copied into
// its lambda; `method` views the table's name, never the call's.
struct Context {
  ScanWorker& scanWorker;
  const NativeServices& services;
  JobRegistry& jobs;
  std::string_view method;
};

// ---------------------------------------------------------------------------------------------
// Worker threads

// What a worker does with its result: answers it once.
using Work = std::function<void(MethodResult&)>;

// A method's fixed error code and message; every use here passes string literals, so copies stay
// valid on any thread.
struct Failure {
  const char* code;
  const char* message;
};

// Captures `failure` by value, so the returned Work can outlive the handler that made it.
Work AnswerError(Failure failure) {
  return [failure](MethodResult& result) { result.Error(failure.code, failure.message); };
}

// Runs `work` as a job of the call's method, whose worker owns the result from then on (the
// worker record is what `work` captured, all by value). Any exception of the work, or a job
// that cannot be started, answers through `onFailure` instead. The exception's own text
// never leaves.
void StartWorker(const Context& context, ResultPtr result, Work work, Work onFailure) {
  // Shared, not moved into the job, so the catch below can still answer if Start throws after
  // taking the lambda.
  std::shared_ptr<MethodResult> shared(std::move(result));
  try {
    // The job's name is a copy of the method name; JobRegistry::Cancel finds jobs by this name, as
    // AnswerCancelSearch does.
    context.jobs.Start(std::string(context.method), [shared, work = std::move(work), onFailure](const JobContext&) {
      try {
        work(*shared);
      } catch (...) {
        // Any exception becomes the method's fixed error, so the caller never sees the exception's
        // text.
        onFailure(*shared);
      }
    });
  } catch (...) {
    // A job that could not start is answered here, on the calling thread, so the call still gets
    // exactly one answer.
    onFailure(*shared);
  }
}

// A service slot that is still empty is a service this build does not have yet.
void StartWorkerIfBuilt(const Context& context, bool built, ResultPtr result, Work work, Work onFailure) {
  // Tested before any job starts, so a missing service costs no thread and answers at once.
  if (!built) {
    result->NotImplemented();
    return;
  }
  StartWorker(context, std::move(result), std::move(work), std::move(onFailure));
}

// The common worker: the service's value is the success answer.
template <typename Service, typename... Args>
void RunService(const Context& context, ResultPtr result, const Service& service, Failure failure, Args... args) {
  // Converting the std::function to bool tells whether the slot is filled; the lambda copies the
  // service and takes the arguments, so the worker needs nothing of the handler or Context.
  StartWorkerIfBuilt(
      context, static_cast<bool>(service), std::move(result),
      [service, ... args = std::move(args)](MethodResult& r) { r.Success(service(args...)); },
      AnswerError(failure));
}

// The same for a service whose walk may get stuck in the kernel: the call is answered within
// the services' bounds all the same, with `failure` when the work stalls and `onCancel` when
// it does not end soon after a cancel (see watched_answer.h).
template <typename Service, typename... Args>
void RunWatchedService(const Context& context, ResultPtr result, const Service& service, Failure failure,
                       Work onCancel, Args... args) {
  // The same empty-slot rule as StartWorkerIfBuilt, checked before the OnceResult is made.
  if (!service) {
    result->NotImplemented();
    return;
  }
  // Shared by the job and by WatchAnswer, so the service's answer and the watch's stall or cancel
  // answer both go through this one object.
  auto once = std::make_shared<OnceResult>(std::shared_ptr<MethodResult>(std::move(result)));
  const Work onFailure = AnswerError(failure);
  try {
    // The bounds are copied into the job along with the service, because the Context is gone by
    // the time the worker runs.
    context.jobs.Start(std::string(context.method), [once, service, onFailure, onCancel,
                                                     bounds = context.services.answerBounds,
                                                     ... args = std::move(args)](const JobContext& job) {
      // Armed before the service is called, so the watch covers the whole run, including a service
      // that never returns.
      WatchAnswer(once, job.cancel, job.progress, bounds, onFailure, onCancel);
      try {
        // Computed before Answer is called, so an exception from the service lands in the catch
        // below.
        EncodableValue value = service(args...);
        once->Answer([&](MethodResult& r) { r.Success(std::move(value)); });
      } catch (...) {
        once->Answer(onFailure);
      }
    });
  } catch (...) {
    // The job never started, so no watch exists; the failure is answered here on the calling
    // thread.
    once->Answer(onFailure);
  }
}

// ---------------------------------------------------------------------------------------------
// Argument checks: each answers the first check that fails and returns nullopt.

struct CheckMessages {
  // The three messages in the order they are checked: arguments not a map, key absent, value of
  // the wrong kind (or, for text, empty).
  const char* notMap;
  const char* missing;
  const char* wrongValue;
};

// nullopt means the error has already been answered; a present value is never a null pointer.
std::optional<const EncodableValue*> RequireKey(const MethodCall& call, std::string_view key,
                                                const CheckMessages& messages, MethodResult& result) {
  const EncodableMap* map = call.arguments.As<EncodableMap>();
  if (map == nullptr) {
    result.Error(kInvalidArgs, messages.notMap);
    return std::nullopt;
  }
  const EncodableValue* value = map->Find(key);
  if (value == nullptr) {
    result.Error(kInvalidArgs, messages.missing);
    return std::nullopt;
  }
  return value;
}

std::optional<std::string> RequireText(const MethodCall& call, std::string_view key,
                                       const CheckMessages& messages, MethodResult& result) {
  // The key check runs first, so arguments of 5 answer `notMap` and a map without the key answers
  // `missing`.
  std::optional<const EncodableValue*> value = RequireKey(call, key, messages, result);
  if (!value) return std::nullopt;
  const std::string* text = (*value)->As<std::string>();
  // An empty text is refused like a non-text: {"path": ""} answers `wrongValue`.
  if (text == nullptr || text->empty()) {
    result.Error(kInvalidArgs, messages.wrongValue);
    return std::nullopt;
  }
  return *text;
}

// The list's texts in order; elements of other kinds are skipped.
std::optional<TextList> RequireTextList(const MethodCall& call, std::string_view key,
                                        const CheckMessages& messages, MethodResult& result) {
  std::optional<const EncodableValue*> value = RequireKey(call, key, messages, result);
  if (!value) return std::nullopt;
  const EncodableList* list = (*value)->As<EncodableList>();
  if (list == nullptr) {
    result.Error(kInvalidArgs, messages.wrongValue);
    return std::nullopt;
  }
  // ["a", 3, "b"] gives ["a", "b"]; an empty list, or one with no texts, passes as an empty list
  // and is not an error.
  TextList texts;
  for (const EncodableValue& element : *list) {
    if (const std::string* text = element.As<std::string>()) texts.push_back(*text);
  }
  return texts;
}

// "driveLetter" when it is a text (even empty), else "", which the services read as the
// system drive. Never an argument error.
std::string OptionalDriveLetter(const MethodCall& call) {
  // A non-map argument, an absent key, or a non-text value such as 3 all give "".
  if (const EncodableMap* map = call.arguments.As<EncodableMap>()) {
    if (const EncodableValue* value = map->Find("driveLetter")) {
      if (const std::string* text = value->As<std::string>()) return *text;
    }
  }
  return std::string();
}

// The first byte as a signed character, upper-cased the ASCII way: 'A' to 'Z', or nullopt.
std::optional<char16_t> DriveLetterOf(const std::string& text) {
  // Needs a non-empty text, which RequireText guarantees. Only the first byte counts: "d:" and
  // "drive" both give 'D'. A byte above 0x7F is negative as a signed char, so it falls below 'A'
  // and is refused.
  auto byte = static_cast<signed char>(text.front());
  if (byte >= 'a' && byte <= 'z') byte = static_cast<signed char>(byte - ('a' - 'A'));
  if (byte < 'A' || byte > 'Z') return std::nullopt;
  return static_cast<char16_t>(byte);
}

// ---------------------------------------------------------------------------------------------
// Handlers, in dispatch order.

void HandleGetDrives(const MethodCall&, ResultPtr result, const Context& context) {
  RunService(context, std::move(result), context.services.getDrives,
             {"DRIVE_ERROR", "Failed to retrieve drive information."});
}

// Answers on the calling thread: true only after the scan worker's Start returns, SCAN_ERROR if it
// throws.
void HandleStartScan(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<std::string> text =
      RequireText(call, "driveLetter",
                  {"Expected a map argument.", "Missing 'driveLetter'.",
                   "driveLetter must be a non-empty string."},
                  *result);
  if (!text) return;
  std::optional<char16_t> letter = DriveLetterOf(*text);
  if (!letter) {
    result->Error(kInvalidArgs, "Invalid drive letter.");
    return;
  }
  try {
    context.scanWorker.Start(*letter);
  } catch (...) {
    result->Error("SCAN_ERROR", "Failed to start scan.");
    return;
  }
  result->Success(true);
}

// Answers true at once, without waiting for the scan to stop and whether or not one was running.
void AnswerCancelScan(const MethodCall&, ResultPtr result, const Context& context) {
  context.scanWorker.RequestStop();
  result->Success(true);
}

void HandleScanCleanableCategories(const MethodCall& call, ResultPtr result, const Context& context) {
  // One Failure serves both the stall answer and the cancel answer.
  const Failure failure{"SCAN_ERROR", "Failed to scan cleanable categories."};
  RunWatchedService(context, std::move(result), context.services.scanCleanableCategories, failure,
                    AnswerError(failure), OptionalDriveLetter(call));
}

// The category list is checked first, so a bad list is reported before a bad age.
void HandlePerformCleanup(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<TextList> ids =
      RequireTextList(call, "categories",
                      {"Expected map with 'categories'", "Missing 'categories'",
                       "'categories' must be a list of strings"},
                      *result);
  if (!ids) return;
  // A caller that runs without asking the user leaves what was put in the Recycle Bin lately.
  std::optional<int64_t> recycleBinMinAge;
  if (const EncodableMap* map = call.arguments.As<EncodableMap>()) {
    if (const EncodableValue* value = map->Find("recycleBinMinAgeSeconds")) {
      // The -1 fallback fails the check below, so a value that is not read as a whole number is
      // refused like a negative one.
      recycleBinMinAge = value->IntegerOr(-1);
      if (*recycleBinMinAge < 0) {
        // Read as "no limit", it would empty the whole bin.
        result->Error(kInvalidArgs, "'recycleBinMinAgeSeconds' must be a whole number of seconds, 0 or more");
        return;
      }
    }
  }
  const Failure failure{"CLEANUP_ERROR", "Failed to perform cleanup."};
  RunWatchedService(context, std::move(result), context.services.performCleanup, failure, AnswerError(failure),
                    std::move(*ids), OptionalDriveLetter(call), recycleBinMinAge);
}

// Not watched: recycling runs as an ordinary job and answers only when its service returns.
void HandleRecyclePaths(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<TextList> paths = RequireTextList(
      call, "paths", {"Expected map with 'paths'", "Missing 'paths'", "'paths' must be a list of strings"},
      *result);
  if (!paths) return;
  RunService(context, std::move(result), context.services.recyclePaths, {"RECYCLE_ERROR", "Failed to recycle paths."},
             std::move(*paths));
}

void HandleGetRecycleBinInfo(const MethodCall&, ResultPtr result, const Context& context) {
  RunService(context, std::move(result), context.services.getRecycleBinInfo,
             {"RECYCLE_BIN_ERROR", "Failed to query Recycle Bin."});
}

void HandleEmptyRecycleBin(const MethodCall&, ResultPtr result, const Context& context) {
  RunService(context, std::move(result), context.services.emptyRecycleBin,
             {"RECYCLE_BIN_ERROR", "Failed to empty Recycle Bin."});
}

void HandleGetInstalledApps(const MethodCall&, ResultPtr result, const Context& context) {
  RunService(context, std::move(result), context.services.getInstalledApps,
             {"APPS_ERROR", "Failed to retrieve installed applications."});
}

// The command is passed on as UTF-8, unlike the paths that are turned into WideString before the
// workers run.
void HandleLaunchUninstaller(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<std::string> command = RequireText(
      call, "command", {"Expected map with 'command'", "Missing 'command'", "Command is empty"}, *result);
  if (!command) return;
  RunService(context, std::move(result), context.services.launchUninstaller,
             {"LAUNCH_ERROR", "Failed to launch uninstaller."}, std::move(*command));
}

// The root is converted to WideString here, on the calling thread, before the job starts.
void HandleStartDuplicateScan(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<std::string> root = RequireText(
      call, "rootPath", {"Expected map with 'rootPath'", "Missing 'rootPath'", "rootPath is empty"}, *result);
  if (!root) return;
  const Failure failure{"SCAN_ERROR", "Failed to find duplicates."};
  RunWatchedService(context, std::move(result), context.services.findDuplicates, failure, AnswerError(failure),
                    Utf8ToWide(*root));
}

// Only the map is required; every parameter falls back to its SearchFilesArgs default, so {}
// searches "C:\" for up to 500 results.
void HandleSearchFiles(const MethodCall& call, ResultPtr result, const Context& context) {
  const EncodableMap* map = call.arguments.As<EncodableMap>();
  if (map == nullptr) {
    result->Error(kInvalidArgs, "Expected map with search parameters");
    return;
  }
  // A cancelled search answers what it found; one that cannot end has nothing to give.
  RunWatchedService(context, std::move(result), context.services.searchFiles, {"SEARCH_ERROR", "Search failed."},
                    [](MethodResult& r) { r.Success(EncodableList()); }, ParseSearchFilesArgs(*map));
}

// Cancels every running job named kSearchFiles (see StartWorker), then the service's own cancel,
// and answers true either way.
void AnswerCancelSearch(const MethodCall&, ResultPtr result, const Context& context) {
  context.jobs.Cancel(method::kSearchFiles);
  // Without a search service there is no search to cancel.
  if (context.services.cancelSearch) context.services.cancelSearch();
  result->Success(true);
}

// Shared by openInExplorer and openFile, which check "path" the same way.
constexpr CheckMessages kShellPathMessages{"Expected a map argument.", "Missing 'path'.", "Path is empty."};

void HandleOpenInExplorer(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<std::string> path = RequireText(call, "path", kShellPathMessages, *result);
  if (!path) return;
  // A reference to the slot; the lambda below copies the function, so the worker does not rely on
  // `services`.
  const auto& show = context.services.openInExplorer;
  StartWorkerIfBuilt(
      context, static_cast<bool>(show), std::move(result),
      [show, path = NormalizeWindowsPath(Utf8ToWide(*path))](MethodResult& r) { r.Success(show(path)); },
      AnswerError({"EXPLORER_ERROR", "Failed to open in explorer."}));
}

void HandleOpenFile(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<std::string> path = RequireText(call, "path", kShellPathMessages, *result);
  if (!path) return;
  const auto& open = context.services.openFile;
  // A refusal of the desktop and an exception are told apart.
  StartWorkerIfBuilt(
      context, static_cast<bool>(open), std::move(result),
      [open, path = NormalizeWindowsPath(Utf8ToWide(*path))](MethodResult& r) {
        // A refusal and an exception share the code OPEN_ERROR and differ only in the message.
        if (open(path)) {
          r.Success(true);
        } else {
          r.Error("OPEN_ERROR", "Failed to open file.");
        }
      },
      AnswerError({"OPEN_ERROR", "Exception while opening file."}));
}

// Both answers are successes: the picker's value, or null when it throws.
void HandlePickFolder(const MethodCall&, ResultPtr result, const Context& context) {
  const auto& pick = context.services.pickFolder;
  // Never an error: a failed picker answers as a cancelled one, with null.
  StartWorkerIfBuilt(
      context, static_cast<bool>(pick), std::move(result), [pick](MethodResult& r) { r.Success(pick()); },
      [](MethodResult& r) { r.Success(EncodableValue()); });
}

// The path is converted to WideString but not normalized, unlike the two shell actions above.
void HandleVerifyAuthenticode(const MethodCall& call, ResultPtr result, const Context& context) {
  std::optional<std::string> path =
      RequireText(call, "path", {"Expected map with 'path'", "Missing 'path'", "Path is empty"}, *result);
  if (!path) return;
  RunService(context, std::move(result), context.services.verifyAuthenticode,
             {"VERIFY_ERROR", "Failed to verify authenticode."}, Utf8ToWide(*path));
}

void HandleGetSystemMetrics(const MethodCall&, ResultPtr result, const Context& context) {
  RunService(context, std::move(result), context.services.getSystemMetrics,
             {"METRICS_ERROR", "Failed to retrieve system metrics."});
}

using Handler = void (*)(const MethodCall&, ResultPtr, const Context&);

// One entry of the table; DispatchMethodCall scans the table in order and takes the first name
// that equals the call's method.
struct Method {
  std::string_view name;
  Handler handler;
};

// Matched whole and case-sensitively, in this order.
constexpr Method kMethods[] = {
    {method::kGetDrives, HandleGetDrives},
    {method::kStartScan, HandleStartScan},
    {method::kCancelScan, AnswerCancelScan},
    {method::kScanCleanableCategories, HandleScanCleanableCategories},
    {method::kPerformCleanup, HandlePerformCleanup},
    {method::kRecyclePaths, HandleRecyclePaths},
    {method::kGetRecycleBinInfo, HandleGetRecycleBinInfo},
    {method::kEmptyRecycleBin, HandleEmptyRecycleBin},
    {method::kGetInstalledApps, HandleGetInstalledApps},
    {method::kLaunchUninstaller, HandleLaunchUninstaller},
    {method::kStartDuplicateScan, HandleStartDuplicateScan},
    {method::kSearchFiles, HandleSearchFiles},
    {method::kCancelSearch, AnswerCancelSearch},
    {method::kOpenInExplorer, HandleOpenInExplorer},
    {method::kOpenFile, HandleOpenFile},
    {method::kPickFolder, HandlePickFolder},
    {method::kVerifyAuthenticode, HandleVerifyAuthenticode},
    {method::kGetSystemMetrics, HandleGetSystemMetrics},
};

// An absent or non-text value leaves `out` at its default; any text, even an empty one, replaces
// it.
void ReadText(const EncodableMap& map, std::string_view key, WideString& out) {
  if (const EncodableValue* value = map.Find(key)) {
    if (const std::string* text = value->As<std::string>()) out = Utf8ToWide(*text);
  }
}

// The current value is the fallback, so a value IntegerOr does not read keeps the default.
void ReadSize(const EncodableMap& map, std::string_view key, int64_t& out) {
  if (const EncodableValue* value = map.Find(key)) out = value->IntegerOr(out);
}

}  // namespace

// Never fails: each key is read alone, and anything it cannot take keeps its default.
SearchFilesArgs ParseSearchFilesArgs(const EncodableMap& map) {
  SearchFilesArgs args;
  ReadText(map, "rootPath", args.rootPath);
  ReadText(map, "query", args.query);
  ReadText(map, "extension", args.extension);
  ReadSize(map, "minSize", args.minSize);
  ReadSize(map, "maxSize", args.maxSize);
  if (const EncodableValue* value = map.Find("maxResults")) {
    // An int32 is taken as it is, negatives included.
    if (const int32_t* limit = value->As<int32_t>()) {
      args.maxResults = *limit;
    } else if (const int64_t* wide = value->As<int64_t>()) {
      // 5000000000 keeps its low 32 bits: 5000000000 − 4294967296 = 705032704; 2147483648 becomes
      // −2147483648.
      args.maxResults = static_cast<int32_t>(static_cast<uint32_t>(*wide));  // the low 32 bits
    }
  }
  return args;
}

void DispatchMethodCall(const MethodCall& call, ResultPtr result, ScanWorker& scanWorker,
                        const NativeServices& services, JobRegistry& jobs) {
  // A linear scan of the table; the names are compared whole, byte for byte.
  for (const Method& method : kMethods) {
    if (method.name == call.method) {
      // The Context is a temporary that lives only while the handler runs; its method name is the
      // table's static string.
      method.handler(call, std::move(result), Context{scanWorker, services, jobs, method.name});
      return;
    }
  }
  // An unknown method is answered here, on the calling thread, with no job.
  result->NotImplemented();
}

}  // namespace volmera_host
