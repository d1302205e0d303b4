/*
 * Sends the chosen paths to the native bridge as UTF-8, turns its reply into a RecycleOutcome, and
 * records a cleanup in the activity history when anything moved. The work runs in a free coroutine
 * holding only references to the two services, never the RecycleService.
 */
#include "app/services/recycle_service.h"

#include "app/core/utils/channel_values.h"
#include "app/services/native_bridge_service.h"

namespace volmera {
namespace {

// A free coroutine over the two services, so that nothing here depends on the RecycleService
// object once the call is under way.
Future<RecycleOutcome> recycleWith(NativeBridgeService& bridge, ActivityService& activity, std::vector<QString> paths,
                                   RecycleService::DescribeCleanup describe) {
  std::vector<std::string> utf8Paths;
  utf8Paths.reserve(paths.size());
  for (const QString& path : paths) utf8Paths.push_back(path.toStdString());
  const engine::EncodableMap reply = co_await bridge.recyclePaths(std::move(utf8Paths));
  // Each count is clamped at zero, so a negative count in the reply becomes 0.
  RecycleOutcome outcome{
      .movedCount = std::max<int64_t>(0, readInt(reply, "successCount")),
      .failedCount = std::max<int64_t>(0, readInt(reply, "failedCount")),
      .freedBytes = std::max<int64_t>(0, readInt(reply, "freedBytes")),
  };
  for (const engine::EncodableValue& path : readList(reply, "movedPaths")) {
    // Entries that are not strings are skipped, so movedPaths may hold fewer entries than
    // movedCount.
    if (const auto* text = path.As<std::string>()) outcome.movedPaths.push_back(QString::fromStdString(*text));
  }
  // An empty describe records nothing; it is called only when movedCount is above zero.
  if (outcome.movedAny() && describe) activity.recordCleanup(describe(outcome));
  co_return outcome;
}

}  // namespace

RecycleService& RecycleService::instance() {
  static RecycleService service(NativeBridgeService::instance(), ActivityService::instance());
  return service;
}

RecycleService::RecycleService(NativeBridgeService& bridge, ActivityService& activity)
    : bridge_(bridge), activity_(activity) {}

Future<RecycleOutcome> RecycleService::recycle(std::vector<QString> paths, DescribeCleanup describe) const {
  sequence_.checkCalledOnValidSequence();
  return recycleWith(bridge_, activity_, std::move(paths), std::move(describe));
}

}  // namespace volmera
