// The junk tests' fixtures. Every folder a test measures or cleans lies below one private
// folder of the test process inside the build's scratch folder, and each test checks that
// before it cleans. Drive D is mapped onto a folder inside the fixture's temp folder, so a
// cleanup of temp must leave another drive's files alone.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native/services/junk/junk_categories.h"

namespace volmera_test {

// The process's fixture root; made by the test main before the drive table is first read.
inline std::filesystem::path JunkRoot() {
  return std::filesystem::path(VOLMERA_TEST_SCRATCH) / ("junk-" + std::to_string(getpid()));
}
inline std::filesystem::path MappedDriveD() { return JunkRoot() / "temp" / "drive_d"; }

// A file of `size` bytes, with its parents.
inline std::string MakeFile(const std::filesystem::path& path, off_t size) {
  std::filesystem::create_directories(path.parent_path());
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::ftruncate(fd, size) != 0) ADD_FAILURE() << "cannot make " << path;
  if (fd >= 0) ::close(fd);
  return path;
}

// The clock the fixture's measurements and cleanups read: well ahead of the system's, so that
// a file can be old by all of its times, the change time included, which nobody can set and
// the kernel takes from the system's clock. By this clock a file just made has lain for
// kClockAhead; one that a test wants new has its times set to this clock's now (Age(path, 0)).
inline constexpr int64_t kClockAhead = 30 * 24 * 60 * 60;
inline int64_t FixtureNow() { return static_cast<int64_t>(::time(nullptr)) + kClockAhead; }

// Sets the file's modification and access times `seconds` before the fixture's clock.
inline void Age(const std::filesystem::path& path, int64_t seconds) {
  const timespec past{static_cast<time_t>(FixtureNow() - seconds), 0};
  const timespec times[2] = {past, past};
  if (::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW) != 0) ADD_FAILURE() << "cannot age " << path;
}

inline bool IsInside(const std::string& folder, const std::filesystem::path& root) {
  return folder.starts_with(root.string() + "/");
}

// Every folder the surroundings name, checked to lie inside `root`; a cleanup may only start
// when this holds.
inline bool AllInside(const volmera_host::JunkSurroundings& surroundings, const std::filesystem::path& root) {
  const volmera_host::JunkFolders& f = surroundings.folders;
  std::vector<std::string> folders = {f.userTemp, f.systemTemp, f.cache, f.config, f.crashReports, f.packageCache};
  if (surroundings.drive.root) folders.push_back(*surroundings.drive.root);
  for (const std::string& folder : folders) {
    if (!folder.empty() && !IsInside(folder, root)) {
      ADD_FAILURE() << folder << " lies outside " << root;
      return false;
    }
  }
  return true;
}

// Surroundings whose every folder lies in `root` (made empty), with a Recycle Bin that
// records the roots it is asked about, on the fixture's clock.
struct FixtureSurroundings {
  explicit FixtureSurroundings(const std::filesystem::path& root) {
    for (const char* name : {"temp", "var_tmp", "cache", "config", "crash", "apt", "root"}) {
      std::filesystem::create_directories(root / name);
    }
    auto& f = value.folders;
    f.userTemp = root / "temp";
    f.systemTemp = root / "var_tmp";
    f.cache = root / "cache";
    f.config = root / "config";
    f.crashReports = root / "crash";
    f.packageCache = root / "apt";
    value.drive = {.systemDrive = true, .root = (root / "root").string(), .recycleRoot = {}};
    value.recycleBin = {.query =
                            [this](const volmera_host::WideString& r, std::optional<int64_t> by) {
                              queried.push_back(r);
                              asked.push_back(by);
                              return engine::EncodableMap{{"totalBytes", binBytes}, {"itemCount", binItems}};
                            },
                        .empty =
                            [this](const volmera_host::WideString& r, std::optional<int64_t> by) {
                              emptied.push_back(r);
                              asked.push_back(by);
                              return emptyWorks;
                            }};
    AtThisCall();
  }
  FixtureSurroundings(const FixtureSurroundings&) = delete;

  // The surroundings as a call meets them: the open files looked at now, after the test made
  // its files, as every call does. A file made after an older look may have the number of one
  // that was open then (another test's, since closed and deleted) and would pass for it.
  const volmera_host::JunkSurroundings& AtThisCall() {
    value.sweep = volmera_host::platform::SweepContext::ForThisCall();
    value.sweep.now = FixtureNow();
    return value;
  }

  volmera_host::JunkSurroundings value;
  int64_t binBytes = 0;
  int64_t binItems = 0;
  bool emptyWorks = true;
  std::vector<volmera_host::WideString> queried;
  std::vector<volmera_host::WideString> emptied;
  // The moments the bin was asked about, in turn: what was trashed at or before then counts.
  std::vector<std::optional<int64_t>> asked;
};

// A child process that holds `path` open until it is stopped, as the test's user or, given
// one, as another user (whose /proc the test's user may not be able to read).
class FileHolder {
 public:
  explicit FileHolder(const std::filesystem::path& path, std::optional<uid_t> asUser = std::nullopt) {
    int ready[2];
    if (::pipe(ready) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      const bool switched = !asUser || (::setgid(*asUser) == 0 && ::setuid(*asUser) == 0);
      const int fd = switched ? ::open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
      (void)!::write(ready[1], fd >= 0 ? "y" : "n", 1);
      for (;;) ::pause();
    }
    ::close(ready[1]);
    char answer = 'n';
    (void)!::read(ready[0], &answer, 1);
    ::close(ready[0]);
    holding_ = answer == 'y';
  }
  ~FileHolder() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  FileHolder(const FileHolder&) = delete;
  FileHolder& operator=(const FileHolder&) = delete;
  bool holding() const { return holding_; }

 private:
  pid_t pid_ = -1;
  bool holding_ = false;
};

// A fresh folder below the process's fixture root, removed afterwards.
class JunkFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = JunkRoot() / ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
  }
  void TearDown() override {
    std::error_code ignored;
    // Folders a test made read-only must be writable again to be removed.
    for (auto& entry : std::filesystem::recursive_directory_iterator(root_, ignored)) {
      if (entry.is_directory(ignored) && !entry.is_symlink(ignored)) {
        std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ignored);
      }
    }
    std::filesystem::remove_all(root_, ignored);
  }
  const std::filesystem::path& root() const { return root_; }

 private:
  std::filesystem::path root_;
};

}  // namespace volmera_test
