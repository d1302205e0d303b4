#include "native/platform/process_launch.h"

#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "native/platform/linux/file_descriptor.h"

extern char** environ;

namespace volmera_host::platform {
namespace {

// Reaps the program when it ends, so it never lingers as a zombie.
void ReapLater(pid_t pid) {
  try {
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
  } catch (...) {
    // Without a thread it stays a zombie until this process ends; nothing worse.
  }
}

std::optional<int> StatusOf(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + WTERMSIG(status);
}

}  // namespace

LaunchOutcome LaunchProgram(const std::vector<std::string>& argv, std::chrono::milliseconds wait) {
  if (argv.empty() || argv.front().empty() || argv.front().front() != '/') return {};
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  posix_spawn_file_actions_init(&actions);
  posix_spawnattr_init(&attributes);
  // Standard input, output and error stay; nothing else of ours reaches the program.
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
  pid_t pid = 0;
  const int failed = ::posix_spawn(&pid, args.front(), &actions, &attributes, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) return {};

  LaunchOutcome outcome{.started = true};
  FileDescriptor watch(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (wait.count() > 0 && watch.valid()) {
    pollfd ended{.fd = watch.get(), .events = POLLIN, .revents = 0};
    if (::poll(&ended, 1, static_cast<int>(wait.count())) == 1) {
      int status = 0;
      if (::waitpid(pid, &status, 0) == pid) outcome.exitStatus = StatusOf(status);
      return outcome;
    }
  }
  ReapLater(pid);
  return outcome;
}

}  // namespace volmera_host::platform
