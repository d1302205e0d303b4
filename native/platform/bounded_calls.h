// Calls that may block for ever, such as a query of a network mount whose server is gone, run
// where the caller can stop waiting for them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace volmera_host::platform {

// How long a first touch of a drive (its root, its trash, its mount point) may take before the
// drive counts as not ready.
inline constexpr std::chrono::milliseconds kDriveQueryBound{1500};

// One such call, and the key of what it asks (one key per kind of query and thing asked).
template <typename Result>
struct BoundedCall {
  std::string key;
  std::function<Result()> call;
};

namespace bounded_calls_detail {
// The process-wide record of keys whose call has not returned yet. Claiming a key that is
// under way waits until it is released or `deadline` passes; false when it passed.
bool ClaimKey(const std::string& key, std::chrono::steady_clock::time_point deadline);
void ReleaseKey(const std::string& key);
}  // namespace bounded_calls_detail

// Runs every call at once, each on a helper thread of its own, and waits until all have
// returned or `bound` has passed. A call gives nothing when it has not returned by then (its
// thread is left to finish on its own and its late result is dropped there), when it throws,
// when no thread can be started for it, and when a call with the same key, started earlier
// anywhere in the process, does not return before the bound either: a key is asked by one
// call at a time (a later one waits for the earlier to return), so whatever hangs holds one
// thread for good however often it is asked about, while a quick query asked twice at once
// answers both. Each helper owns its
// call, so whatever the call uses must live as long as the call may run.
template <typename Result>
std::vector<std::optional<Result>> RunBounded(std::vector<BoundedCall<Result>> calls,
                                              std::chrono::milliseconds bound) {
  // Shared with the helpers, so one that returns after the caller gave up still writes into
  // live memory.
  struct Answers {
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::optional<Result>> results;
    size_t pending = 0;
  };
  auto answers = std::make_shared<Answers>();
  answers->results.resize(calls.size());
  const auto deadline = std::chrono::steady_clock::now() + bound;

  for (size_t i = 0; i < calls.size(); ++i) {
    {
      std::lock_guard lock(answers->mutex);
      ++answers->pending;
    }
    auto ask = [answers, i, deadline, key = std::move(calls[i].key), call = std::move(calls[i].call)] {
      std::optional<Result> result;
      if (bounded_calls_detail::ClaimKey(key, deadline)) {
        try {
          result.emplace(call());
        } catch (...) {
          // a call that fails gives nothing
        }
        // Released before the answer is seen, so a caller that asks again at once is served.
        bounded_calls_detail::ReleaseKey(key);
      }
      std::lock_guard lock(answers->mutex);
      answers->results[i] = std::move(result);
      --answers->pending;
      answers->answered.notify_all();
    };
    try {
      std::thread(std::move(ask)).detach();
    } catch (const std::system_error&) {
      std::lock_guard lock(answers->mutex);
      --answers->pending;
    }
  }

  std::unique_lock lock(answers->mutex);
  answers->answered.wait_until(lock, deadline, [&] { return answers->pending == 0; });
  // Slot by slot: a late helper still writes into its own slot, which nobody reads any more.
  std::vector<std::optional<Result>> results(calls.size());
  for (size_t i = 0; i < results.size(); ++i) results[i] = std::move(answers->results[i]);
  return results;
}

}  // namespace volmera_host::platform
