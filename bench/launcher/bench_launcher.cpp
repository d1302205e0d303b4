// Runs the programs a benchmark measures, one at a time, as requested on its standard input, and
// answers what each cost on its standard output (see bench/common/bench_support.h). A program a
// benchmark starts itself is charged the benchmark's own resident memory until it executes; one
// started from this small process is charged next to nothing, so its peak is its own.
//
// A request: the output file, the environment and the arguments, each a count and then strings,
// each string its length and its bytes. An answer: the errno of the start (0 when it started),
// the wait status, the wall time in nanoseconds and the peak resident memory in KiB.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/common/pipe_io.h"

namespace {

bool ReadAll(void* data, size_t size) { return volmera_bench::ReadFully(STDIN_FILENO, data, size); }

bool ReadStrings(std::vector<std::string>& strings) {
  uint32_t count = 0;
  if (!ReadAll(&count, sizeof count)) return false;
  strings.assign(count, {});
  for (std::string& string : strings) {
    uint32_t length = 0;
    if (!ReadAll(&length, sizeof length)) return false;
    string.resize(length);
    if (length > 0 && !ReadAll(string.data(), length)) return false;
  }
  return true;
}

std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (std::string& string : strings) pointers.push_back(string.data());
  pointers.push_back(nullptr);
  return pointers;
}

int64_t Now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1'000'000'000 + now.tv_nsec;
}

}  // namespace

int main() {
  std::vector<std::string> output, environment, arguments;
  while (ReadStrings(output) && ReadStrings(environment) && ReadStrings(arguments)) {
    int64_t answer[4] = {EINVAL, 0, 0, 0};
    if (output.size() == 1 && !arguments.empty()) {
      std::vector<char*> argv = Pointers(arguments);
      std::vector<char*> envp = Pointers(environment);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
      posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output[0].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
      const int64_t began = Now();
      pid_t child = 0;
      answer[0] = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), envp.data());
      posix_spawn_file_actions_destroy(&actions);
      if (answer[0] == 0) {
        int status = 0;
        struct rusage usage {};
        while (wait4(child, &status, 0, &usage) < 0 && errno == EINTR) {
        }
        answer[1] = status;
        answer[2] = Now() - began;
        answer[3] = usage.ru_maxrss;
      }
    }
    if (!volmera_bench::WriteFully(STDOUT_FILENO, answer, sizeof answer)) return 1;
  }
  return 0;
}
