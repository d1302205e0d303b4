// What the benchmarks share: the generated tree they measure, and the timing of the tools a user
// would otherwise pick (`du -s` and others) on the same tree.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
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

// Runs `argv` with its output into `output` (dropped by default); the wall time it took.
inline Clock::duration TimeCommand(std::vector<std::string> argv, const std::string& output = "/dev/null") {
  std::vector<char*> args;
  for (std::string& arg : argv) args.push_back(arg.data());
  args.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto began = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, args[0], &actions, nullptr, args.data(), environ) != 0) {
    std::perror(args[0]);
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  waitpid(child, &status, 0);
  return Clock::now() - began;
}

// The wall time of `du -s` on `tree`, its output dropped.
inline Clock::duration TimeDu(const std::string& tree) { return TimeCommand({"du", "-s", tree}); }

}  // namespace volmera_bench
