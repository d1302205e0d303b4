// Runs part of a test in a forked child: to drop root's privileges, or to make mounts in a
// private namespace, without touching the test process. What the child finds wrong comes
// back as text; the empty text means all was well.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace volmera_test {

inline std::string RunInChild(const std::function<std::string()>& body) {
  int pipe[2];
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(pipe[0]);
    const std::string result = body();
    (void)!write(pipe[1], result.data(), result.size());
    _exit(0);
  }
  close(pipe[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;) result.append(buffer, static_cast<size_t>(n));
  close(pipe[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status)) result += "child did not exit";
  return result;
}

// Runs `check` as the unprivileged user nobody (root can read any folder).
inline std::string RunAsNobody(const std::function<std::string()>& check) {
  return RunInChild([&] { return setgid(65534) == 0 && setuid(65534) == 0 ? check() : "could not drop privileges"; });
}

}  // namespace volmera_test
