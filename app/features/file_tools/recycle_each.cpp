#include "app/features/file_tools/recycle_each.h"

#include <algorithm>
#include <string>

#include "app/core/utils/channel_values.h"
#include "app/services/native_bridge_service.h"

namespace volmera {

Future<RecycleReport> recycleEach(NativeBridgeService& bridge, std::vector<QString> paths) {
  RecycleReport report;
  for (const QString& path : paths) {
    std::vector<std::string> one(1, path.toStdString());
    try {
      const engine::EncodableMap reply = co_await bridge.recyclePaths(std::move(one));
      ++report.answered;
      if (readInt(reply, "successCount") > 0) {
        report.moved.push_back(path);
        report.freedBytes += std::max<int64_t>(0, readInt(reply, "freedBytes"));
      } else {
        report.notMoved.push_back(path);
      }
    } catch (...) {
      if (!report.firstFailure) report.firstFailure = std::current_exception();
      report.notMoved.push_back(path);
    }
  }
  co_return report;
}

}  // namespace volmera
