/*
 * Sends the paths in slices of kRecyclePathsPerCall, awaiting each call before the next, and sorts
 * every sent path by the paths its answer names; movedNow hears each slice's moves at once.
 */
#include "app/features/file_tools/recycle_selection.h"

#include <QSet>

#include <algorithm>

#include "app/services/recycle_service.h"

namespace volmera {

Future<RecycleReport> recycleSelection(const RecycleService& recycler, std::vector<QString> paths,
                                       std::function<void(const std::vector<QString>& moved)> movedNow) {
  RecycleReport report;
  // For example, 4500 paths go in three calls: 0–1999, 2000–3999 and 4000–4499.
  for (size_t first = 0; first < paths.size(); first += kRecyclePathsPerCall) {
    const size_t end = std::min(paths.size(), first + kRecyclePathsPerCall);
    std::vector<QString> sent(paths.begin() + static_cast<std::ptrdiff_t>(first),
                              paths.begin() + static_cast<std::ptrdiff_t>(end));
    QSet<QString> moved;
    try {
      const RecycleOutcome outcome = co_await recycler.recycle(sent, nullptr);
      ++report.answered;
      report.freedBytes += outcome.freedBytes;
      // Only a path this call sent counts, and each once.
      const QSet<QString> wasSent(sent.begin(), sent.end());
      for (const QString& path : outcome.movedPaths) {
        if (wasSent.contains(path)) moved.insert(path);
      }
    } catch (...) {
      if (!report.firstFailure) report.firstFailure = std::current_exception();
    }
    std::vector<QString> movedHere;
    for (QString& path : sent) {
      // After a failed call `moved` is empty, so the whole slice goes to notMoved. remove() also
      // consumes the match: sent {a, a}, answered {a} gives moved {a}, notMoved {a}.
      if (moved.remove(path)) {
        movedHere.push_back(path);
        report.moved.push_back(std::move(path));
      } else {
        report.notMoved.push_back(std::move(path));
      }
    }
    if (!movedHere.empty() && movedNow) movedNow(movedHere);
  }
  co_return report;
}

}  // namespace volmera
