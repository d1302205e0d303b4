/*
 * Implements each bridge operation as a coroutine that builds its argument map, sends it through
 * invoke, and converts the reply with toMapList, toMap or a type check. invoke wraps the channel's
 * reply callback in a Promise and turns error and not-implemented replies into exceptions. Each
 * operation catches only ChannelError. It then either throws an AppException subclass through
 * fail, with the cause attached, or logs through warn and returns a fallback. Conversion errors
 * such as TypeError pass through untouched, except in getSystemMetrics, which catches everything.
 */
#include "app/services/native_bridge_service.h"

#include <limits>

#include "app/core/errors/app_exception.h"
#include "app/core/errors/channel_error.h"
#include "app/core/utils/channel_values.h"
#include "engine/channel_contract.h"

namespace volmera {

namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
namespace method = engine::channel::method;

// The codec's 32-bit integer when the value fits, its 64-bit one otherwise.
EncodableValue channelInteger(int64_t value) {
  // For example, 86400 fits and is sent as int32, while 5,000,000,000 exceeds 2,147,483,647 and
  // stays int64.
  if (value >= std::numeric_limits<int32_t>::min() && value <= std::numeric_limits<int32_t>::max()) {
    return static_cast<int32_t>(value);
  }
  return value;
}

// An empty vector gives an empty list, not null.
EncodableValue textList(const std::vector<std::string>& texts) {
  EncodableList list;
  list.reserve(texts.size());
  for (const std::string& text : texts) list.emplace_back(text);
  return list;
}

// A reply list as maps; an empty reply is an empty list, an element that is not a map a
// TypeError.
NativeBridgeService::MapList toMapList(EncodableValue reply) {
  NativeBridgeService::MapList maps;
  // A null reply gives no maps rather than a type error.
  if (reply.IsNull()) return maps;
  // Each is checked as the kind it must be, then taken, not copied.
  asList(reply);
  // Holding the list by reference inside the by-value reply lets each map be moved out rather than
  // copied.
  EncodableList& list = *reply.As<EncodableList>();
  maps.reserve(list.size());
  for (EncodableValue& element : list) {
    // A non-map element throws here; the maps already moved are discarded with the local vector.
    asMap(element);
    maps.push_back(std::move(*element.As<EncodableMap>()));
  }
  return maps;
}

EncodableMap toMap(const EncodableValue& reply) {
  // Null becomes an empty map; any other kind goes to asMap's check.
  if (reply.IsNull()) return {};
  return asMap(reply);
}

// Returns a reference into `reply`, so the caller must copy the value before reply goes away. A
// mismatch throws TypeError, naming the expected kind and describing what arrived.
template <typename T>
const T& expect(const EncodableValue& reply, const char* kind) {
  if (const T* value = reply.As<T>()) return *value;
  throw TypeError(std::string("Expected ") + kind + " in the reply, got " + describeChannelValue(reply));
}

}  // namespace

// Argument maps are built before the co_await that sends them: g++ 12 fails to compile a braced
// map of string literals inside a co_await expression.

NativeBridgeService& NativeBridgeService::instance() {
  // Starts without a channel, so every call fails until setChannel installs one.
  static NativeBridgeService service;
  return service;
}

NativeBridgeService::NativeBridgeService(std::unique_ptr<engine::MethodChannelClient> channel)
    : channel_(std::move(channel)) {}

void NativeBridgeService::setChannel(std::unique_ptr<engine::MethodChannelClient> channel) {
  sequence_.checkCalledOnValidSequence();
  channel_ = std::move(channel);
}

Future<EncodableValue> NativeBridgeService::invoke(const std::string& method,
                                                   EncodableValue arguments) {
  sequence_.checkCalledOnValidSequence();
  // The failure is immediate and is not a ChannelError, so no operation's handler catches it and
  // it reaches the caller.
  if (!channel_) {
    return Future<EncodableValue>::failed(
        std::make_exception_ptr(ChannelNotImplementedError(method)));
  }
  // The callback holds its own copies of the promise and the method name, so it can run after
  // invoke has returned.
  Promise<EncodableValue> reply;
  channel_->InvokeMethod(method, arguments, [reply, method](engine::MethodReply answer) mutable {
    // Success passes the value on unchanged. An error reply becomes ChannelError with its code,
    // message and details, and not-implemented becomes ChannelNotImplementedError naming the
    // method.
    switch (answer.kind) {
      case engine::MethodReply::Kind::kSuccess:
        reply.setValue(std::move(answer.value));
        break;
      case engine::MethodReply::Kind::kError:
        reply.setError(std::make_exception_ptr(
            ChannelError(std::move(answer.code), std::move(answer.message), std::move(answer.details))));
        break;
      case engine::MethodReply::Kind::kNotImplemented:
        reply.setError(std::make_exception_ptr(ChannelNotImplementedError(method)));
        break;
    }
  });
  return reply.future();
}

template <typename Exception>
void NativeBridgeService::fail(const std::string& logText, const std::string& userMessage) {
  // Valid only inside a catch block: current_exception is the ChannelError being handled, which is
  // logged and then chained as the cause.
  const std::exception_ptr error = std::current_exception();
  log_.severe(logText, error);
  throw Exception(userMessage, error);
}

void NativeBridgeService::warn(const std::string& logText) {
  // Like fail, it relies on being inside a catch block; the caller then chooses its own fallback.
  log_.warning(logText, std::current_exception());
}

Future<NativeBridgeService::MapList> NativeBridgeService::getDrives() {
  try {
    // Only ChannelError is caught, so a TypeError from toMapList still reaches the caller.
    co_return toMapList(co_await invoke(method::kGetDrives));
  } catch (const ChannelError&) {
    fail<NativePluginException>("getDrives failed", "Failed to retrieve drive information.");
  }
}

Future<void> NativeBridgeService::startScan(std::string driveLetter) {
  EncodableMap arguments{{"driveLetter", driveLetter}};
  try {
    co_await invoke(method::kStartScan, std::move(arguments));
  } catch (const ChannelError&) {
    fail<ScanException>("startScan failed for " + driveLetter, "Failed to start scan for " + driveLetter + ":");
  }
}

// Fire-and-forget: a host error is only logged, and the future completes normally.
Future<void> NativeBridgeService::cancelScan() {
  try {
    co_await invoke(method::kCancelScan);
  } catch (const ChannelError&) {
    warn("cancelScan failed");
  }
}

Future<NativeBridgeService::MapList> NativeBridgeService::scanCleanableCategories(
    std::optional<std::string> driveLetter) {
  EncodableValue arguments;
  // An absent or empty letter sends null arguments, not an empty map.
  if (driveLetter && !driveLetter->empty()) arguments = EncodableMap{{"driveLetter", *driveLetter}};
  try {
    co_return toMapList(co_await invoke(method::kScanCleanableCategories, std::move(arguments)));
  } catch (const ChannelError&) {
    fail<FileOperationException>("scanCleanableCategories failed",
                                 "Failed to scan cleanable categories.");
  }
}

Future<EncodableMap> NativeBridgeService::performCategoryCleanup(
    std::vector<std::string> categoryIds, std::optional<std::string> driveLetter,
    std::optional<std::chrono::seconds> recycleBinMinAge) {
  // Keys are added only when given. For example, {"user_temp"}, "C" and 86400 s send categories,
  // driveLetter, and recycleBinMinAgeSeconds as a 32-bit 86400.
  EncodableMap arguments{{"categories", textList(categoryIds)}};
  if (driveLetter && !driveLetter->empty()) arguments.Append("driveLetter", *driveLetter);
  if (recycleBinMinAge) arguments.Append("recycleBinMinAgeSeconds", channelInteger(recycleBinMinAge->count()));
  try {
    co_return toMap(co_await invoke(method::kPerformCleanup, std::move(arguments)));
  } catch (const ChannelError&) {
    fail<FileOperationException>("performCategoryCleanup failed",
                                 "Failed to clean selected categories.");
  }
}

Future<EncodableMap> NativeBridgeService::recyclePaths(std::vector<std::string> paths) {
  EncodableMap arguments{{"paths", textList(paths)}};
  try {
    co_return toMap(co_await invoke(method::kRecyclePaths, std::move(arguments)));
  } catch (const ChannelError&) {
    fail<FileOperationException>("recyclePaths failed", "Failed to move files to Recycle Bin.");
  }
}

Future<NativeBridgeService::MapList> NativeBridgeService::findDuplicates(std::string rootPath) {
  EncodableMap arguments{{"rootPath", rootPath}};
  try {
    co_return toMapList(co_await invoke(method::kStartDuplicateScan, std::move(arguments)));
  } catch (const ChannelError&) {
    fail<ScanException>("findDuplicates failed", "Failed to find duplicates.");
  }
}

Future<NativeBridgeService::MapList> NativeBridgeService::searchFiles(
    std::string rootPath, std::string query, std::string extension, int64_t minSize,
    int64_t maxResults, int64_t maxSize) {
  // Each integer is sent as 32 or 64 bits according to its value; the default maxSize of 0 is sent
  // as is.
  EncodableMap arguments{
      {"rootPath", rootPath},
      {"query", query},
      {"extension", extension},
      {"minSize", channelInteger(minSize)},
      {"maxSize", channelInteger(maxSize)},
      {"maxResults", channelInteger(maxResults)},
  };
  try {
    co_return toMapList(co_await invoke(method::kSearchFiles, std::move(arguments)));
  } catch (const ChannelError&) {
    fail<ScanException>("searchFiles failed", "Failed to search files.");
  }
}

Future<void> NativeBridgeService::cancelSearch() {
  try {
    co_await invoke(method::kCancelSearch);
  } catch (const ChannelError&) {
    warn("cancelSearch failed");
  }
}

Future<bool> NativeBridgeService::openInExplorer(std::string path) {
  EncodableMap arguments{{"path", path}};
  try {
    const EncodableValue reply = co_await invoke(method::kOpenInExplorer, std::move(arguments));
    // Only a plain "no" says that nothing showed it.
    const bool* shown = reply.As<bool>();
    co_return shown == nullptr || *shown;
  } catch (const ChannelError&) {
    warn("openInExplorer failed for " + path);
  }
  // Reached only after a host error has been logged.
  co_return false;
}

Future<void> NativeBridgeService::openFile(std::string path) {
  EncodableMap arguments{{"path", path}};
  try {
    co_await invoke(method::kOpenFile, std::move(arguments));
  } catch (const ChannelError&) {
    warn("openFile failed for " + path);
  }
}

Future<std::optional<std::string>> NativeBridgeService::pickFolder() {
  try {
    const EncodableValue reply = co_await invoke(method::kPickFolder);
    // A non-text reply throws TypeError, which this handler does not catch.
    if (reply.IsNull()) co_return std::nullopt;
    co_return expect<std::string>(reply, "a text");
  } catch (const ChannelError&) {
    warn("pickFolder failed");
  }
  // After a logged host error, the caller sees the same result as a cancel.
  co_return std::nullopt;
}

Future<NativeBridgeService::MapList> NativeBridgeService::getInstalledApps() {
  try {
    co_return toMapList(co_await invoke(method::kGetInstalledApps));
  } catch (const ChannelError&) {
    fail<NativePluginException>("getInstalledApps failed",
                                "Failed to retrieve installed applications.");
  }
}

Future<bool> NativeBridgeService::launchUninstaller(std::string command) {
  EncodableMap arguments{{"command", command}};
  try {
    const EncodableValue reply = co_await invoke(method::kLaunchUninstaller, std::move(arguments));
    // A null reply means not launched; any other non-boolean reply throws TypeError past the
    // handler.
    if (reply.IsNull()) co_return false;
    co_return expect<bool>(reply, "a boolean");
  } catch (const ChannelError&) {
    fail<FileOperationException>("launchUninstaller failed", "Failed to launch uninstaller.");
  }
}

Future<EncodableMap> NativeBridgeService::getSystemMetrics() {
  try {
    co_return toMap(co_await invoke(method::kGetSystemMetrics));
  } catch (const ChannelError&) {
    log_.severe("getSystemMetrics failed", std::current_exception());
  } catch (...) {
    // Catches every other failure too, including a missing channel and a bad reply type, so the
    // caller never sees one; both paths fall through to the empty map.
    log_.severe("Unexpected error in getSystemMetrics", std::current_exception());
  }
  co_return EncodableMap{};
}

}  // namespace volmera
