// Runs part of a test in a forked child: to drop root's privileges, or to make mounts in a
// private namespace, without touching the test process. What the child finds wrong comes
// back as text; the empty text means all was well.
#pragma once

#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <string_view>

namespace volmera_test {

// The unprivileged user and group the tests switch to.
inline constexpr uid_t kNobody = 65534;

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

inline constexpr std::string_view kCannotDropPrivileges = "could not drop privileges";

// Runs `check` as the unprivileged user nobody (root can read any folder). Its fixture must be
// somewhere nobody can reach: see FixtureFolder::ReachableByEveryone.
inline std::string RunAsNobody(const std::function<std::string()>& check) {
  return RunInChild([&] {
    return setgid(kNobody) == 0 && setuid(kNobody) == 0 ? check() : std::string(kCannotDropPrivileges);
  });
}

inline constexpr std::string_view kNoMountNamespace = "cannot make a private mount namespace here";

// Runs `body` in a child with a private mount namespace, so that the mounts it makes never
// reach the machine. Answers kNoMountNamespace where namespaces are not available.
inline std::string RunWithPrivateMounts(const std::function<std::string()>& body) {
  return RunInChild([&] {
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
      return std::string(kNoMountNamespace);
    }
    return body();
  });
}

}  // namespace volmera_test
