// What the benchmarks share: the generated tree they measure, and the timing of the tools a user
// would otherwise pick (`du -s` and others) on the same tree, each run (as are the benchmarks'
// own runs that are set beside them) a process of its own, started by a small launcher.
#pragma once

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "bench/common/pipe_io.h"
#include "native/platform/usable_cores.h"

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

// Generates, once, a tree of about 3,000,000 entries whose one subtree "huge" holds two thirds
// of them, as a drive whose one folder of projects or caches dwarfs the rest.
inline void GenerateBigTree(const std::string& tree) {
  const std::string partial = tree + ".partial";
  std::filesystem::remove_all(partial);
  std::filesystem::create_directories(partial);
  GenerateTree(partial + "/spread", 30, 31);  // 1,023,961 entries
  GenerateTree(partial + "/huge", 60, 31);    // 2,047,921 entries
  std::filesystem::rename(partial, tree);
}

// The peak resident memory of this process: forgotten by ResetPeakMemory (after giving the
// heap's free pages back), read in MiB by PeakMemoryMiB.
inline void ResetPeakMemory() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}
inline double PeakMemoryMiB() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
  }
  return 0;
}

// The load average over the last minute, for reading the figures beside.
inline double LoadAverage() {
  double load = 0;
  std::ifstream("/proc/loadavg") >> load;
  return load;
}

// What a figure was measured under, to print beside it: "load 6.2, 16 cores given".
inline std::string Conditions() {
  char text[64];
  std::snprintf(text, sizeof text, "load %.1f, %d cores given", LoadAverage(), volmera_host::platform::UsableCores());
  return text;
}

// Writes back what the steps before left dirty on the file system of `folder`, so that no run
// that follows pays for files made for it.
inline void Settle(const std::string& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

// What one run of a program cost: its wall time and its peak resident memory.
struct Measured {
  Clock::duration time{};
  long peakKiB = 0;
};

// The small process (bench_launcher, beside the benchmark) that starts every program measured,
// so that each is charged its own memory and none of the benchmark's. Started on first use and
// ended with the benchmark.
class Launcher {
 public:
  static Launcher& Instance() {
    static Launcher launcher;
    return launcher;
  }

  // Runs `argv` (found on PATH) in this process's current environment, its output into `output`
  // and its errors dropped; what it cost, or nothing when it cannot be started or ends with 127.
  std::optional<Measured> Run(const std::vector<std::string>& argv, const std::string& output) {
    std::vector<std::string> environment;
    for (char** at = environ; *at != nullptr; ++at) environment.emplace_back(*at);
    std::string request;
    Put(request, {output});
    Put(request, environment);
    Put(request, argv);
    int64_t answer[4] = {};
    if (!WriteFully(requests_, request.data(), request.size()) || !ReadFully(answers_, answer, sizeof answer)) {
      std::fprintf(stderr, "the benchmark's launcher ended\n");
      std::exit(1);
    }
    const int status = static_cast<int>(answer[1]);
    if (answer[0] != 0 || !WIFEXITED(status) || WEXITSTATUS(status) == 127) return std::nullopt;
    return Measured{std::chrono::nanoseconds(answer[2]), static_cast<long>(answer[3])};
  }

  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;

 private:
  Launcher() {
    const std::string path = std::filesystem::read_symlink("/proc/self/exe").parent_path() / "bench_launcher";
    int toLauncher[2];
    int fromLauncher[2];
    if (pipe2(toLauncher, O_CLOEXEC) != 0 || pipe2(fromLauncher, O_CLOEXEC) != 0) {
      std::perror("pipe");
      std::exit(1);
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toLauncher[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromLauncher[1], STDOUT_FILENO);
    char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
    if (posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv, environ) != 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(toLauncher[0]);
    close(fromLauncher[1]);
    requests_ = toLauncher[1];
    answers_ = fromLauncher[0];
  }

  ~Launcher() {
    close(requests_);  // the launcher ends at the end of its input
    close(answers_);
    waitpid(pid_, nullptr, 0);
  }

  static void Put(std::string& request, const std::vector<std::string>& strings) {
    const auto putNumber = [&](size_t number) {
      const auto value = static_cast<uint32_t>(number);
      request.append(reinterpret_cast<const char*>(&value), sizeof value);
    };
    putNumber(strings.size());
    for (const std::string& string : strings) {
      putNumber(string.size());
      request.append(string);
    }
  }

  pid_t pid_ = 0;
  int requests_ = -1;
  int answers_ = -1;
};

// Runs `argv` (found on PATH) through the launcher, with its output into `output` and its errors
// dropped; what it cost, or nothing when it cannot be started (a tool that is not installed).
inline std::optional<Measured> MeasureIfInstalled(const std::vector<std::string>& argv,
                                                  const std::string& output = "/dev/null") {
  return Launcher::Instance().Run(argv, output);
}

// Runs this benchmark's own program again with `arguments`, as a process of its own started as
// the others are: its peak memory, and the time it wrote as nanoseconds on its output (the time
// of the work itself, not of its start).
inline Measured MeasureOwn(std::vector<std::string> arguments, const std::string& output) {
  arguments.insert(arguments.begin(), std::filesystem::read_symlink("/proc/self/exe").string());
  const std::optional<Measured> measured = MeasureIfInstalled(arguments, output);
  long long nanoseconds = -1;
  std::ifstream(output) >> nanoseconds;
  if (!measured || nanoseconds < 0) {
    std::fprintf(stderr, "%s %s failed\n", arguments[0].c_str(), arguments.size() > 1 ? arguments[1].c_str() : "");
    std::exit(1);
  }
  return {std::chrono::nanoseconds(nanoseconds), measured->peakKiB};
}

// Writes the time a run of MeasureOwn's took, in nanoseconds, on the output.
inline int ReportOwnTime(Clock::duration took) {
  std::printf("%lld\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count()));
  return 0;
}

// The wall time of `argv` as MeasureIfInstalled runs it.
inline std::optional<Clock::duration> TimeIfInstalled(std::vector<std::string> argv,
                                                      const std::string& output = "/dev/null") {
  std::optional<Measured> measured = MeasureIfInstalled(std::move(argv), output);
  if (!measured) return std::nullopt;
  return measured->time;
}

// Runs `argv` with its output into `output` (dropped by default); what it cost. The program
// must be there.
inline Measured MeasureCommand(std::vector<std::string> argv, const std::string& output = "/dev/null") {
  const std::string program = argv.front();
  std::optional<Measured> measured = MeasureIfInstalled(std::move(argv), output);
  if (!measured) {
    std::perror(program.c_str());
    std::exit(1);
  }
  return *measured;
}

// The wall time of `argv` as MeasureCommand runs it.
inline Clock::duration TimeCommand(std::vector<std::string> argv, const std::string& output = "/dev/null") {
  return MeasureCommand(std::move(argv), output).time;
}

// The wall time of `du -s` on `tree`, its output dropped.
inline Clock::duration TimeDu(const std::string& tree) { return TimeCommand({"du", "-s", tree}); }

}  // namespace volmera_bench
