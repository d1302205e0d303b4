// The restore records of a trash that name nothing: a record without its item is no trashed
// item, yet every program that lists the Trash shows one.
#pragma once

#include <chrono>

#include "native/platform/cancel_token.h"
#include "native/platform/linux/trash_bins.h"
#include "native/platform/progress_signal.h"

namespace volmera_host::platform::trash {

struct RecordSweep {
  bool complete = true;    // info/ listed whole, and every record found without its item removed
  bool itemsLeft = false;  // some record's item is still in files/
};

// Removes the records in `bin`'s info/ whose items are not in its files/ (a call killed between
// writing a record and moving its item leaves one), but none whose newest time is less than
// `settle` old. Reports `progress` per record; a `cancel` stops it (not complete then).
RecordSweep RemoveRecordsWithoutItems(const TrashBin& bin, std::chrono::seconds settle,
                                      const CancelToken& cancel = {}, const ProgressSignal& progress = {});

}  // namespace volmera_host::platform::trash
