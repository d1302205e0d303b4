// A private folder for one test's fixture tree, removed with everything in it when the test
// ends. It is made inside the build's scratch folder, or, for a test that hands its fixture to
// an unprivileged user, somewhere that user can reach wherever the checkout is.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace volmera_test {

// Whether every folder from "/" down to `path` lets others pass through it.
inline bool EveryoneCanReach(const std::filesystem::path& path) {
  for (std::filesystem::path folder = path;; folder = folder.parent_path()) {
    struct stat status {};
    if (stat(folder.c_str(), &status) != 0 || (status.st_mode & S_IXOTH) == 0) return false;
    if (folder == folder.root_path()) return true;
  }
}

// A new folder named `name`-XXXXXX that others may enter (0755): in the build's scratch folder
// when others can reach that, else in /dev/shm. A checkout in /root or in a folder made by
// `mktemp -d` is private to its owner, and so is everything inside it.
inline std::string MakeFolderEveryoneCanReach(const std::string& name) {
  const std::string base = EveryoneCanReach(VOLMERA_TEST_SCRATCH) ? VOLMERA_TEST_SCRATCH : "/dev/shm";
  std::string pattern = base + "/" + name + "-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr || chmod(pattern.c_str(), 0755) != 0) {
    throw std::runtime_error("cannot make a folder everyone can reach in " + base);
  }
  return std::filesystem::canonical(pattern).string();
}

class FixtureFolder {
 public:
  FixtureFolder() {
    std::string pattern = std::string(VOLMERA_TEST_SCRATCH) + "/fixture-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  // For a fixture that the unprivileged user must reach (RunAsNobody).
  static FixtureFolder ReachableByEveryone() { return FixtureFolder(MakeFolderEveryoneCanReach("fixture")); }

  FixtureFolder(FixtureFolder&& other) noexcept : path_(std::move(other.path_)) { other.path_.clear(); }
  ~FixtureFolder() {
    if (path_.empty()) return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FixtureFolder(const FixtureFolder&) = delete;
  FixtureFolder& operator=(const FixtureFolder&) = delete;
  FixtureFolder& operator=(FixtureFolder&&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& relative) const { return path_ + "/" + relative; }

  // Makes the folder `relative` and its parents.
  std::string Folder(const std::string& relative) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(full);
    return full;
  }
  // Makes a file of `size` bytes (a hole, so large sizes cost nothing).
  std::string File(const std::string& relative, off_t size = 0) const {
    const std::string full = *this / relative;
    std::filesystem::create_directories(std::filesystem::path(full).parent_path());
    const int fd = open(full.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ftruncate(fd, size) != 0) throw std::runtime_error("cannot make " + full);
    close(fd);
    return full;
  }
  // Makes a file of `size` bytes written out, so that the disk holds them.
  std::string WrittenFile(const std::string& relative, size_t size) const {
    const std::string full = File(relative);
    const int fd = open(full.c_str(), O_WRONLY | O_CLOEXEC);
    const std::string data(size, 'v');
    const bool written = fd >= 0 && write(fd, data.data(), data.size()) == static_cast<ssize_t>(data.size());
    if (fd >= 0) close(fd);
    if (!written) throw std::runtime_error("cannot write " + full);
    return full;
  }

 private:
  explicit FixtureFolder(std::string path) : path_(std::move(path)) {}

  std::string path_;
};

}  // namespace volmera_test
