// Every long native service (a scan, a junk measure or cleanup, duplicates, a search,
// recycling, emptying the bin) runs as a job: one run on a worker thread of its own, with a
// cancel token and a run id, never joined or waited for by the main thread. The registry
// knows the running jobs, so that a kind of job can be cancelled and shutdown cancels them
// all; a job stuck in the kernel then finishes on its own, and nothing waits for it.
//
//   jobs.Start(kSearchFiles, [](const JobContext& job) {
//     ... if (job.cancel.cancelled()) ...   // or CurrentJob().cancel deeper down
//     ... job.progress.Report() ...          // as the work moves
//   });
//   jobs.Cancel(kSearchFiles);
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "native/platform/cancel_token.h"
#include "native/platform/progress_signal.h"
#include "native/services/jobs/main_thread_lane.h"

namespace volmera_host {

struct JobContext {
  uint64_t runId = 0;  // 0 outside any job
  platform::CancelToken cancel{};
  // Reported by the job's work as it moves, for whoever watches that it is not stuck.
  platform::ProgressSignal progress{};
  // Where work that must run on the main thread is sent (a folder picker); no lane outside
  // jobs and in registries made without one.
  MainThreadLane mainThread{};
};

// The job the calling thread runs: its body's context. Outside a job, a context that is never
// cancelled, so services called directly (tests) need no job around them.
const JobContext& CurrentJob();

// Makes a helper thread that a job spreads its work over part of that job for as long as it
// lives, so the work there sees the job's cancel token as the job's own thread does.
class JobScope {
 public:
  explicit JobScope(const JobContext& job);
  ~JobScope();
  JobScope(const JobScope&) = delete;
  JobScope& operator=(const JobScope&) = delete;

 private:
  const JobContext* outer_;
};

class JobRegistry {
 public:
  using Body = std::function<void(const JobContext& job)>;

  // Jobs reach `mainThread` through their context.
  explicit JobRegistry(MainThreadLane mainThread = MainThreadLane());
  // Cancels every job still running and returns at once.
  ~JobRegistry();
  JobRegistry(const JobRegistry&) = delete;
  JobRegistry& operator=(const JobRegistry&) = delete;

  // Runs `body` as a job of `kind` on a new worker thread, which owns it; answers its run id.
  // The body must catch what it throws and own (or share) everything it uses: it may outlive
  // the registry. Throws std::system_error when no thread can be started.
  uint64_t Start(std::string kind, Body body);
  // Cancels every running job of `kind`, or the one job `runId`; returns at once.
  void Cancel(std::string_view kind);
  void Cancel(uint64_t runId);

  // Waits until no job of this registry runs, or `bound` has passed; true when none runs.
  // For worker threads and tests: the main thread never calls it.
  bool WaitUntilIdle(std::chrono::milliseconds bound) const;

 private:
  struct Core;
  std::shared_ptr<Core> core_;
};

}  // namespace volmera_host
