// A private folder for one test's fixture tree, made inside the build's scratch folder and
// removed with everything in it when the test ends.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace volmera_test {

class FixtureFolder {
 public:
  FixtureFolder() {
    std::string pattern = std::string(VOLMERA_TEST_SCRATCH) + "/fixture-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~FixtureFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  FixtureFolder(const FixtureFolder&) = delete;
  FixtureFolder& operator=(const FixtureFolder&) = delete;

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

 private:
  std::string path_;
};

}  // namespace volmera_test
