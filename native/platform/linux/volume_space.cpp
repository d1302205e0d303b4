#include "native/platform/volume_space.h"

#include <sys/statvfs.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

namespace volmera_host::platform {

std::optional<VolumeSpace> QueryVolumeSpace(const std::string& folder) {
  struct statvfs info {};
  if (statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  const uint64_t fragment = info.f_frsize ? info.f_frsize : info.f_bsize;
  return VolumeSpace{.totalBytes = uint64_t{info.f_blocks} * fragment,
                     .freeBytes = uint64_t{info.f_bfree} * fragment};
}

std::vector<std::optional<VolumeSpace>> QueryVolumeSpaces(const std::vector<std::string>& folders,
                                                          std::chrono::milliseconds bound,
                                                          const VolumeSpaceQuery& query) {
  // Shared with the helpers, so a helper that answers after the caller gave up still writes
  // into live memory.
  struct Answers {
    std::mutex mutex;
    std::condition_variable answered;
    std::vector<std::optional<VolumeSpace>> spaces;
    size_t pending = 0;
  };
  auto answers = std::make_shared<Answers>();
  answers->spaces.resize(folders.size());
  const auto deadline = std::chrono::steady_clock::now() + bound;

  for (size_t i = 0; i < folders.size(); ++i) {
    {
      std::lock_guard lock(answers->mutex);
      ++answers->pending;
    }
    auto ask = [answers, i, folder = folders[i], query] {
      std::optional<VolumeSpace> space;
      try {
        space = query(folder);
      } catch (...) {
        // a failed query is a drive that is not ready
      }
      std::lock_guard lock(answers->mutex);
      answers->spaces[i] = space;
      --answers->pending;
      answers->answered.notify_all();
    };
    try {
      std::thread(std::move(ask)).detach();
    } catch (const std::system_error&) {
      std::lock_guard lock(answers->mutex);  // no thread: that drive is not ready
      --answers->pending;
    }
  }

  std::unique_lock lock(answers->mutex);
  answers->answered.wait_until(lock, deadline, [&] { return answers->pending == 0; });
  return answers->spaces;  // a copy: late answers change only the helpers' own memory
}

}  // namespace volmera_host::platform
