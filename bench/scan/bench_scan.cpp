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

#include "engine/standard_codec.h"
#include "native/platform/drive_table.h"
#include "native/services/scanner/scan_worker.h"

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kRounds = 3;
constexpr const char* kExtensions[] = {"txt", "jpg", "cpp", "log", "PDF", "tar.gz", "mp4", "", "json", "dll"};

double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Three levels of folders (20 x 10 x 100) and ten files in each leaf.
void Generate(const std::string& tree) {
  const std::string partial = tree + ".partial";
  std::filesystem::remove_all(partial);
  long files = 0;
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 10; ++b) {
      for (int c = 0; c < 100; ++c) {
        const std::string folder = partial + "/project-" + std::to_string(a) + "/module_" + std::to_string(b) +
                                   "/Folder " + std::to_string(c);
        std::filesystem::create_directories(folder);
        for (int f = 0; f < 10; ++f, ++files) {
          const char* extension = kExtensions[(files * 7) % std::size(kExtensions)];
          const std::string name = folder + "/file-" + std::to_string(files) + (*extension ? "." : "") + extension;
          const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd < 0 || ftruncate(fd, (files * 2654435761u) % 200'000) != 0) {
            std::perror(name.c_str());
            std::exit(1);
          }
          close(fd);
        }
      }
    }
  }
  std::filesystem::rename(partial, tree);
}

Clock::duration TimeDu(const std::string& tree) {
  const auto began = Clock::now();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  char du[] = "du", flag[] = "-s";
  std::string path = tree;
  char* argv[] = {du, flag, path.data(), nullptr};
  pid_t child = 0;
  if (posix_spawnp(&child, "du", &actions, nullptr, argv, environ) != 0) {
    std::perror("du");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(child, &status, 0);
  return Clock::now() - began;
}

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
    Generate(tree);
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
  std::printf("volmera: %.3f s (best of %d, %d read-ahead threads)\n", Seconds(scan), kRounds,
              volmera_host::ScanWorker::DefaultReadAheadThreads());
  std::printf("scan: ratio %.2f (volmera/du)\n", Seconds(scan) / Seconds(du));
  return 0;
}
