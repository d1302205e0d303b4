/*
 * Sends the paths to the recycler one call per path, in the given order, and files each path as
 * moved or not moved by that call's own answer.
 */
#include "app/features/file_tools/recycle_each.h"

#include "app/services/recycle_service.h"

namespace volmera {

Future<RecycleReport> recycleEach(const RecycleService& recycler, std::vector<QString> paths) {
  RecycleReport report;
  for (const QString& path : paths) {
    std::vector<QString> one(1, path);
    try {
      const RecycleOutcome outcome = co_await recycler.recycle(std::move(one), nullptr);
      ++report.answered;
      if (outcome.movedAny()) {
        report.moved.push_back(path);
        report.freedBytes += outcome.freedBytes;
      } else {
        report.notMoved.push_back(path);
      }
    } catch (...) {
      // Only the first failure is kept; the loop still goes on to the next path.
      if (!report.firstFailure) report.firstFailure = std::current_exception();
      report.notMoved.push_back(path);
    }
  }
  co_return report;
}

}  // namespace volmera
