// Times the drive scan of three generated trees against `du -s` (and `gdu`, where it is
// installed) on the same trees, in one run and with a warm cache (each tree written back, then
// read once by every tool), best of three each, and measures the scan's peak resident memory
// (the most of the three) and the peak of its table of files with several names. The scan's
// events are built and encoded with the channel codec, as the real stream does, and then
// dropped. The last line gives the worst ratio and the worst peak.
//
//   bench_scan <work folder> <big tree folder> [threads]
//       (threads: the scanner's, in place of what it picks for the cores given)
//       (the trees are generated once: in the work folder a shallow one of 200,000 files in
//       20,220 folders, a deep one of about 500,000 files in 50,000 folders nested 40 to 60
//       levels, and a linked one of two snapshots where a third of the 200,000 files have a
//       second name in the other; the big one of about 3,000,000 entries, two thirds of them in
//       one subtree, is shared with the tree benchmark)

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
#include <optional>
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
  double peakMiB = 0;
  double linkTablePeakMiB = 0;
};

// Generates, once, two snapshots of one tree as backups made with hard links keep them: "now"
// holds 200,000 files, and "before" a second name of every third of them at the same place.
void GenerateLinkedTree(const std::string& tree) {
  const std::string partial = tree + ".partial";
  std::filesystem::remove_all(partial);
  std::filesystem::create_directories(partial);
  GenerateTree(partial + "/now", 20, 10);
  long files = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(partial + "/now")) {
    if (!entry.is_regular_file() || files++ % 3 != 0) continue;
    const std::filesystem::path before = partial / std::filesystem::path("before") /
                                         std::filesystem::relative(entry.path(), partial + "/now");
    std::filesystem::create_directories(before.parent_path());
    std::filesystem::create_hard_link(entry.path(), before);
  }
  std::filesystem::rename(partial, tree);
}

ScanResult TimeScan(volmera_host::platform::DriveTable& table, int threads) {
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
      table, threads);
  ResetPeakMemory();
  const auto began = Clock::now();
  worker.Start(u'B');
  std::unique_lock lock(mutex);
  ended.wait(lock, [&] { return done; });
  result.time = Clock::now() - began;
  result.peakMiB = PeakMemoryMiB();
  result.linkTablePeakMiB = static_cast<double>(worker.LinkTablePeakBytes()) / (1024.0 * 1024.0);
  return result;
}

struct TreeTimes {
  Clock::duration du = Clock::duration::max();
  std::optional<Clock::duration> gdu;
  Clock::duration scan = Clock::duration::max();
  double peakMiB = 0;
  double linkTablePeakMiB = 0;
  ScanResult last;
};

TreeTimes TimeTree(const std::string& tree, int threads) {
  volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromText("", "B=" + tree);
  // Non-interactive, no progress, sizes on disk, this file system only: what the scan does.
  const std::vector<std::string> gdu = {"gdu", "-n", "-p", "-s", "-x", tree};
  Settle(tree);
  TimeDu(tree);  // every tool reads the tree once before any is timed
  TimeIfInstalled(gdu);
  TimeScan(table, threads);
  TreeTimes times;
  for (int round = 0; round < kRounds; ++round) {
    times.du = std::min(times.du, TimeDu(tree));
    if (std::optional<Clock::duration> byGdu = TimeIfInstalled(gdu)) {
      times.gdu = std::min(times.gdu.value_or(Clock::duration::max()), *byGdu);
    }
    times.last = TimeScan(table, threads);
    times.scan = std::min(times.scan, times.last.time);
    times.peakMiB = std::max(times.peakMiB, times.last.peakMiB);
    times.linkTablePeakMiB = std::max(times.linkTablePeakMiB, times.last.linkTablePeakMiB);
  }
  return times;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_scan <work folder> <big tree folder> [threads]\n");
    return 2;
  }
  const int threads = argc > 3 ? std::atoi(argv[3]) : volmera_host::ScanWorker::DefaultThreads();
  const std::string work = std::filesystem::absolute(argv[1]).lexically_normal().string();
  const std::string big = std::filesystem::absolute(argv[2]).lexically_normal().string();
  struct Tree {
    const char* name;
    std::string folder;
    void (*generate)(const std::string&);
  };
  const Tree trees[] = {
      {"shallow", work + "/tree", [](const std::string& folder) { GenerateTree(folder, 20, 10); }},
      {"deep", work + "/deep-tree", GenerateDeepTree},
      {"linked", work + "/linked-tree", GenerateLinkedTree},
      {"big", big, GenerateBigTree},
  };
  double worst = 0;
  double worstPeak = 0;
  for (const Tree& tree : trees) {
    if (!std::filesystem::is_directory(tree.folder)) {
      std::printf("generating %s ...\n", tree.folder.c_str());
      std::fflush(stdout);
      tree.generate(tree.folder);
    }
    const TreeTimes times = TimeTree(tree.folder, threads);
    const double ratio = Seconds(times.scan) / Seconds(times.du);
    worst = std::max(worst, ratio);
    worstPeak = std::max(worstPeak, times.peakMiB);
    std::printf("%s tree: %lld entries, %.1f MB of encoded events\n", tree.name,
                static_cast<long long>(times.last.entries), times.last.encodedBytes / 1e6);
    std::printf("  du -s:   %.3f s (best of %d)\n", Seconds(times.du), kRounds);
    if (times.gdu) {
      std::printf("  gdu:     %.3f s (best of %d)\n", Seconds(*times.gdu), kRounds);
    } else {
      std::printf("  gdu:     not installed\n");
    }
    std::printf("  volmera: %.3f s (best of %d, %d threads)\n", Seconds(times.scan), kRounds, threads);
    std::printf("  %s: ratio %.2f (volmera/du), peak %.1f MiB (%s)\n", tree.name, ratio, times.peakMiB,
                Conditions().c_str());
    std::printf("  table of files with several names: peak %.2f MiB\n", times.linkTablePeakMiB);
    std::fflush(stdout);
  }
  std::printf("scan: ratio %.2f (volmera/du), peak %.1f MiB\n", worst, worstPeak);
  return 0;
}
