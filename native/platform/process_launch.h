// Starting other programs: always with an argument vector and never through a shell, so no
// text that reaches them (a file name, a package name) can change what is run.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

namespace volmera_host::platform {

struct LaunchOutcome {
  bool started = false;
  // The exit status when the program ended within the wait; nothing when it is still running
  // (it then runs on, detached, and is reaped when it ends).
  std::optional<int> exitStatus{};
};

// Starts `argv[0]` (an absolute path) with the arguments that follow, in a session of its
// own, with this process's environment and none of its open files. Waits up to `wait` for it
// to end (zero: not at all).
LaunchOutcome LaunchProgram(const std::vector<std::string>& argv, std::chrono::milliseconds wait);

}  // namespace volmera_host::platform
