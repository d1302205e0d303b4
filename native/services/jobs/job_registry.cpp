/*
 * Tracks the running jobs and gives each worker thread the context of its own job. Start records a
 * run id and cancel token under the mutex, then launches a detached thread. That thread installs
 * the context through JobScope, runs the body, and finally erases its entry and signals `ended`.
 * Cancel and the destructor only set tokens. WaitUntilIdle waits on that signal.
 */
#include "native/services/jobs/job_registry.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace volmera_host {
namespace {

// Null outside any job. JobScope sets it and restores the previous value, so scopes nest.
thread_local const JobContext* currentJob = nullptr;

}  // namespace

const JobContext& CurrentJob() {
  static const JobContext* const outside = new JobContext;
  return currentJob ? *currentJob : *outside;
}

JobScope::JobScope(const JobContext& job) : outer_(std::exchange(currentJob, &job)) {}
JobScope::~JobScope() { currentJob = outer_; }

// Shared by the registry and every job thread, so a job that outlives the registry still
// finds it.
struct JobRegistry::Core {
  struct Running {
    std::string kind;
    platform::CancelToken cancel;
  };

  MainThreadLane mainThread;
  mutable std::mutex mutex;
  mutable std::condition_variable ended;
  uint64_t lastRunId = 0;
  std::map<uint64_t, Running> running;
};

JobRegistry::JobRegistry(MainThreadLane mainThread) : core_(std::make_shared<Core>()) {
  core_->mainThread = std::move(mainThread);
}

JobRegistry::~JobRegistry() {
  std::lock_guard lock(core_->mutex);
  for (auto& [runId, job] : core_->running) job.cancel.Cancel();
}

uint64_t JobRegistry::Start(std::string kind, Body body) {
  JobContext context{.mainThread = core_->mainThread};
  {
    std::lock_guard lock(core_->mutex);
    // Ids count up from 1, keeping 0 for outside any job. The entry exists before the thread
    // starts, so Cancel can reach it at once.
    context.runId = ++core_->lastRunId;
    core_->running.emplace(context.runId, Core::Running{std::move(kind), context.cancel});
  }
  try {
    std::thread([core = core_, context, body = std::move(body)]() mutable {
      {
        const JobScope scope(context);
        body(context);
      }
      body = nullptr;  // what the job held goes before it counts as ended
      std::lock_guard lock(core->mutex);
      core->running.erase(context.runId);
      core->ended.notify_all();
    }).detach();
  } catch (...) {
    // No thread will erase this entry, so it is removed here, or WaitUntilIdle would wait out its
    // whole bound.
    std::lock_guard lock(core_->mutex);
    core_->running.erase(context.runId);
    throw;
  }
  return context.runId;
}

void JobRegistry::Cancel(std::string_view kind) {
  std::lock_guard lock(core_->mutex);
  for (auto& [runId, job] : core_->running) {
    if (job.kind == kind) job.cancel.Cancel();
  }
}

void JobRegistry::Cancel(uint64_t runId) {
  std::lock_guard lock(core_->mutex);
  if (auto it = core_->running.find(runId); it != core_->running.end()) it->second.cancel.Cancel();
}

bool JobRegistry::WaitUntilIdle(std::chrono::milliseconds bound) const {
  std::unique_lock lock(core_->mutex);
  // The predicate is checked under the lock, so an erase between checks is not missed.
  return core_->ended.wait_for(lock, bound, [&] { return core_->running.empty(); });
}

}  // namespace volmera_host
