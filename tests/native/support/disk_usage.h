// What the disk holds for a fixture, as the tests check the scan's figures against it: an
// item's own allocated blocks from lstat, and what du says of a whole tree. Block sizes differ
// between file systems (tmpfs, overlay, ext4), so expected sizes are always asked at run time.
#pragma once

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace volmera_test {

// The blocks `path` itself holds, in bytes (a folder's without its contents); -1 when it is gone.
inline int64_t OnDisk(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0) return -1;
  return static_cast<int64_t>(status.st_blocks) * 512;
}

// `du -s -B1 path`: the tree's allocated bytes, each file once however many names it has (the
// folder's own blocks among them); -1 when du fails.
inline int64_t DuBytes(const std::string& path) {
  int pipe[2];
  if (::pipe(pipe) != 0) return -1;
  const pid_t child = fork();
  if (child == 0) {
    dup2(pipe[1], STDOUT_FILENO);
    close(pipe[0]);
    close(pipe[1]);
    execlp("du", "du", "-s", "-B1", "--", path.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(pipe[1]);
  std::string out;
  char buffer[256];
  for (ssize_t n; (n = read(pipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(pipe[0]);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    return -1;
  }
  return std::strtoll(out.c_str(), nullptr, 10);
}

}  // namespace volmera_test
