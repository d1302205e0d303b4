// What the benchmarks share: the generated tree they measure, and the timing of the tools a user
// would otherwise pick (`du -s` and others) on the same tree.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace volmera_bench {

using Clock = std::chrono::steady_clock;

inline constexpr const char* kExtensions[] = {"txt", "jpg", "cpp", "log", "PDF", "tar.gz", "mp4", "", "json", "dll"};

inline double Seconds(Clock::duration duration) { return std::chrono::duration<double>(duration).count(); }

// Generates, once, three levels of folders (projects x modules x 100) with ten files in each
// leaf, of varied extensions and sizes; built under a temporary name so a broken run is redone.
inline void GenerateTree(const std::string& tree, int projects, int modules) {
  const std::string partial = tree + ".partial";
  std::filesystem::remove_all(partial);
  long files = 0;
  for (int a = 0; a < projects; ++a) {
    for (int b = 0; b < modules; ++b) {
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

// Generates, once, one folder holding `files` files side by side, of varied extensions and
// sizes: the widest folder a view must page through.
inline void GenerateWideFolder(const std::string& folder, long files) {
  const std::string partial = folder + ".partial";
  std::filesystem::remove_all(partial);
  std::filesystem::create_directories(partial);
  for (long f = 0; f < files; ++f) {
    const char* extension = kExtensions[(f * 3) % std::size(kExtensions)];
    const std::string name = partial + "/item-" + std::to_string(f) + (*extension ? "." : "") + extension;
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, 1 + (f * 2654435761u) % 100'000) != 0) {
      std::perror(name.c_str());
      std::exit(1);
    }
    close(fd);
  }
  std::filesystem::rename(partial, folder);
}

// Generates, once, a deep tree: 20 top folders, each with 50 chains of folders nested 40 to 60
// levels deep, ten files in every folder of a chain (about 500,000 files in 50,000 folders).
inline void GenerateDeepTree(const std::string& tree) {
  const std::string partial = tree + ".partial";
  std::filesystem::remove_all(partial);
  long files = 0;
  for (int top = 0; top < 20; ++top) {
    for (int chain = 0; chain < 50; ++chain) {
      const int depth = 40 + (top * 50 + chain) * 7 % 21;
      std::string folder = partial + "/top-" + std::to_string(top) + "/chain " + std::to_string(chain);
      for (int level = 0; level < depth; ++level) {
        folder += "/level_" + std::to_string(level);
        std::filesystem::create_directories(folder);
        for (int f = 0; f < 10; ++f, ++files) {
          const char* extension = kExtensions[(files * 7) % std::size(kExtensions)];
          const std::string name = folder + "/f" + std::to_string(f) + (*extension ? "." : "") + extension;
          const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
          if (fd < 0 || ftruncate(fd, (files * 2654435761u) % 50'000) != 0) {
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

// What one run of a program cost: its wall time and its peak resident memory.
struct Measured {
  Clock::duration time{};
  long peakKiB = 0;
};

// Runs `argv` (found on PATH) with its output into `output` and its errors dropped; what it
// cost, or nothing when it cannot be started (a tool that is not installed).
inline std::optional<Measured> MeasureIfInstalled(std::vector<std::string> argv,
                                                  const std::string& output = "/dev/null") {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto began = Clock::now();
  pid_t child = 0;
  const int started = posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (started != 0) return std::nullopt;
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  if (!WIFEXITED(status) || WEXITSTATUS(status) == 127) return std::nullopt;
  return Measured{Clock::now() - began, usage.ru_maxrss};
}

// The wall time of `argv` as MeasureIfInstalled runs it.
inline std::optional<Clock::duration> TimeIfInstalled(std::vector<std::string> argv,
                                                      const std::string& output = "/dev/null") {
  std::optional<Measured> measured = MeasureIfInstalled(std::move(argv), output);
  if (!measured) return std::nullopt;
  return measured->time;
}

// Runs `argv` with its output into `output` (dropped by default); the wall time it took. The
// program must be there.
inline Clock::duration TimeCommand(std::vector<std::string> argv, const std::string& output = "/dev/null") {
  const std::string program = argv.front();
  std::optional<Clock::duration> time = TimeIfInstalled(std::move(argv), output);
  if (!time) {
    std::perror(program.c_str());
    std::exit(1);
  }
  return *time;
}

// The wall time of `du -s` on `tree`, its output dropped.
inline Clock::duration TimeDu(const std::string& tree) { return TimeCommand({"du", "-s", tree}); }

}  // namespace volmera_bench
