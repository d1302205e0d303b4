// Moving a list of the user's files to the Recycle Bin so that the caller learns exactly which
// of them moved. The Recycle Bin's answer only counts, so each path is sent on its own, one
// after the other; a list then drops, records and reports only what really moved. The caller
// records the whole removal once, so the single moves record nothing.
//
// UI thread only.
#pragma once

#include <cstdint>
#include <exception>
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

// `recycler` must outlive the call (the app's lives for the whole run). Never fails.
Future<RecycleReport> recycleEach(const RecycleService& recycler, std::vector<QString> paths);

}  // namespace volmera
