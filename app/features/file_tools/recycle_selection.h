// Moving a selection of the user's files to the Recycle Bin so that the caller learns exactly
// which of them moved: one call for the whole selection (a very long one in a few calls), each
// answer naming the paths it moved. A list then drops, records and reports only what really
// moved. The caller records the whole removal once, so the calls record nothing.
//
// UI thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <vector>

#include <QString>

#include "app/core/state/future.h"

namespace volmera {

class RecycleService;

struct RecycleReport {
  std::vector<QString> moved;    // in the order given
  std::vector<QString> notMoved; // refused, locked, missing, or its call failed
  int64_t freedBytes = 0;        // as the native side counted it (a folder frees 0)
  // The first call that failed as a whole (no answer at all), or none.
  std::exception_ptr firstFailure;
  size_t answered = 0;  // calls that the native side answered

  // True when no call was answered: the failure, not the files, is what to report.
  bool nothingAnswered() const { return answered == 0 && firstFailure != nullptr; }
};

// The most paths one call carries: its answer, and the rows it removes, come while later
// calls still work.
inline constexpr size_t kRecyclePathsPerCall = 2000;

// Runs `movedNow` with the paths each answer moved, as it comes (never for a call that moved
// nothing). `recycler` must outlive the call (the app's lives for the whole run). Never fails.
Future<RecycleReport> recycleSelection(const RecycleService& recycler, std::vector<QString> paths,
                                       std::function<void(const std::vector<QString>& moved)> movedNow = {});

}  // namespace volmera
