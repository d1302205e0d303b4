// Times the drive scan of a generated tree against `du -s` on the same tree, in one run and
// with a warm cache, best of three each. The scan's events are built and encoded with the
// channel codec, as the real stream does, and then dropped.
//
//   bench_scan <tree folder>    (the tree is generated there once: 200,000 files, 20,220 folders)

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>

#include "bench/common/bench_support.h"
#include "engine/standard_codec.h"
#include "native/platform/drive_table.h"
#include "native/services/scanner/scan_worker.h"

namespace {

using namespace volmera_bench;
constexpr int kRounds = 3;

struct ScanResult {
  Clock::duration time;
  int64_t entries = 0;
  size_t encodedBytes = 0;
};

ScanResult TimeScan(volmera_host::platform::DriveTable& table) {
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  ScanResult result;
  volmera_host::ScanWorker worker(
      [&](const engine::EncodableValue& event) {
        const engine::ByteBuffer bytes = engine::EncodeValue(event);
        std::lock_guard lock(mutex);
        result.encodedBytes += bytes.size();
        const auto& map = *event.As<engine::EncodableMap>();
        const std::string& type = *map.Find("type")->As<std::string>();
        if (type == "batch") result.entries += map.Find("entries")->As<engine::EncodableList>()->size();
        if (type == "completed" || type == "cancelled" || type == "error") {
          done = true;
          ended.notify_all();
        }
      },
      table);
  const auto began = Clock::now();
  worker.Start(u'B');
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return done; });
  result.time = Clock::now() - began;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_scan <tree folder>\n");
    return 2;
  }
  const std::string tree = std::filesystem::absolute(argv[1]).lexically_normal().string();
  if (!std::filesystem::is_directory(tree)) {
    std::printf("generating %s ...\n", tree.c_str());
    GenerateTree(tree, 20, 10);
  }
  volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromText("", "B=" + tree);

  TimeDu(tree);  // warms the cache
  Clock::duration du = Clock::duration::max();
  Clock::duration scan = Clock::duration::max();
  ScanResult last;
  for (int round = 0; round < kRounds; ++round) {
    du = std::min(du, TimeDu(tree));
    last = TimeScan(table);
    scan = std::min(scan, last.time);
  }
  std::printf("tree: %lld entries, %.1f MB of encoded events\n", static_cast<long long>(last.entries),
              last.encodedBytes / 1e6);
  std::printf("du -s:   %.3f s (best of %d)\n", Seconds(du), kRounds);
  std::printf("volmera: %.3f s (best of %d, %d threads)\n", Seconds(scan), kRounds,
              volmera_host::ScanWorker::DefaultThreads());
  std::printf("scan: ratio %.2f (volmera/du)\n", Seconds(scan) / Seconds(du));
  return 0;
}
