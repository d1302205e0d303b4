// Runs one function over the indices 0..count-1 on a few threads of its own, for the services
// whose work splits into independent items (hashing files). Each thread has its own scratch
// state and works as part of the caller's job. The call returns when every thread has ended;
// the first exception any item threw stops the others and is thrown again here.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "native/platform/usable_cores.h"
#include "native/services/jobs/job_registry.h"

namespace volmera_host {

// The pool size for this process: the cores it may use, at least 2 (so that one thread's wait
// on the drive leaves another working) and at most 8.
inline int DefaultPoolThreads() { return std::clamp(platform::UsableCores(), 2, 8); }

template <typename Scratch, typename Body>
void ParallelFor(size_t count, int threads, Body body) {
  std::atomic<size_t> next{0};
  std::atomic<bool> failed{false};
  std::exception_ptr failure;
  std::mutex failureMutex;
  const JobContext job = CurrentJob();
  auto run = [&] {
    const JobScope scope(job);
    Scratch scratch{};
    try {
      for (size_t i; !failed.load(std::memory_order_relaxed) && (i = next.fetch_add(1)) < count;) body(i, scratch);
    } catch (...) {
      std::lock_guard lock(failureMutex);
      if (!failure) failure = std::current_exception();
      failed = true;
    }
  };
  const size_t helpers = std::min<size_t>(count, static_cast<size_t>(std::max(threads, 1))) - (count > 0 ? 1 : 0);
  std::vector<std::thread> pool;
  pool.reserve(helpers);
  try {
    for (size_t t = 0; t < helpers; ++t) pool.emplace_back(run);
  } catch (...) {
    // Fewer threads than asked: those started and this one still do all the work.
  }
  run();
  for (std::thread& thread : pool) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace volmera_host
