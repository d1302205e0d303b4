// Starts the real program with a test app module on the offscreen platform and reads what the
// module found over the real channels.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/native/support/child_process.h"
#include "tests/native/support/disk_usage.h"
#include "tests/support/patience.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

const fs::path kScratch(VOLMERA_TEST_SCRATCH);
const fs::path kProgram(VOLMERA_E2E_PROGRAM);  // with data/app.so, the test module, beside it

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each test has a folder of its own, so that tests may run side by side.
fs::path TestFolder() {
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return kScratch / (std::string(test->test_suite_name()) + "." + test->name());
}

struct ProgramRun {
  int exitCode = -1;
  std::string stderrText;
};

// Runs `program` with `arguments` in `workingFolder`; killed when it runs on well past the
// test module's own limit.
ProgramRun RunProgram(const fs::path& program, const std::vector<std::string>& arguments, const fs::path& workingFolder) {
  const fs::path errors = TestFolder() / "stderr.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, workingFolder.c_str());
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> storage{program.string()};
  storage.insert(storage.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& argument : storage) argv.push_back(argument.data());
  argv.push_back(nullptr);
  pid_t child = 0;
  ProgramRun run;
  const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) {
    ADD_FAILURE() << "cannot start " << program;
    return run;
  }
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + 2 * volmera_test::kPatience;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      ADD_FAILURE() << program << " did not end";
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  run.stderrText = ReadFile(errors);
  EXPECT_EQ(run.stderrText.find("Sanitizer"), std::string::npos) << run.stderrText;
  return run;
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = TestFolder();
    fs::remove_all(folder_);
    const fs::path d = folder_ / "drive_d";
    fs::create_directories(d / "folder");
    std::ofstream(d / "ten.txt") << "0123456789";
    std::ofstream(d / "folder" / "five.bin") << "01234";
    setenv("VOLMERA_SUBST", ("D=" + d.string() + ";E=" + LargeDrive().string()).c_str(), 1);
    // The program alone, with no data folder beside it.
    fs::create_directories(folder_ / "bare");
    fs::copy_file(kProgram, BareProgram());
  }

  fs::path LargeDrive() const { return folder_ / "drive_e"; }
  // Enough folders and files for a scan that is still going when the window closes.
  void MakeLargeDrive() const {
    for (int folder = 0; folder < 40; ++folder) {
      const fs::path dir = LargeDrive() / ("f" + std::to_string(folder));
      fs::create_directories(dir);
      for (int file = 0; file < 100; ++file) std::ofstream(dir / ("x" + std::to_string(file)));
    }
  }

  fs::path BareProgram() const { return folder_ / "bare" / kProgram.filename(); }
  fs::path ReportPath() const { return folder_ / "report.txt"; }

  static std::vector<std::string> Lines(const fs::path& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  fs::path folder_;
};

TEST_F(EndToEnd, TheAppModuleTalksToTheHostOverTheRealChannels) {
  const fs::path report = ReportPath();
  const ProgramRun run = RunProgram(kProgram, {report.string(), "-style", "fusion", "-reverse", "", "a b"}, folder_);
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  const std::vector<std::string> lines = Lines(report);
  for (const std::string& line : lines) EXPECT_EQ(line.rfind("ok ", 0), 0u) << line;
  for (const char* check :
       {"ok arguments", "ok qt took no argument", "ok method names are case-sensitive", "ok argument errors",
        "ok getDrives lists the mapped drive", "ok startScan", "ok scan started at the root", "ok scan completed",
        "ok window titled Volmera", "ok window shown", "ok root fills the window", "ok detached"}) {
    EXPECT_NE(std::find(lines.begin(), lines.end(), check), lines.end()) << "missing: " << check;
  }
  // The scan's total is what du counts below the drive's root folder.
  const fs::path d = folder_ / "drive_d";
  const auto total = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.starts_with("ok scan total "); });
  ASSERT_NE(total, lines.end());
  EXPECT_EQ(std::stoll(total->substr(14)), volmera_test::DuBytes(d) - volmera_test::OnDisk(d));
}

// A letter mapped onto a folder of a share whose server never answers (a FUSE file system
// nobody serves, in a private mount namespace): the window opens, the drives are listed and the
// other drive is scanned all the same.
TEST_F(EndToEnd, AMappedFolderOnAStuckShareKeepsNothingFromStarting) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system here needs root";
  const fs::path stuck = folder_ / "stuck";
  fs::create_directories(stuck);
  const fs::path report = ReportPath();
  const std::string result = volmera_test::RunWithPrivateMounts([&]() -> std::string {
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    if (device < 0 || ::mount("stuck", stuck.c_str(), "fuse.stuck", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      return "skip";
    }
    setenv("VOLMERA_SUBST", (std::string(getenv("VOLMERA_SUBST")) + ";F=" + (stuck / "photos").string()).c_str(), 1);
    // The thread left waiting on the share would keep the leak check at exit from stopping it.
    const char* sanitizer = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(sanitizer ? sanitizer : "") + ":detect_leaks=0").c_str(), 1);
    const ProgramRun run = RunProgram(kProgram, {report.string(), "-style", "fusion", "-reverse", "", "a b"}, folder_);
    return "exit " + std::to_string(run.exitCode) + "\n" + ReadFile(report);
  });
  if (result == "skip" || result == volmera_test::kNoMountNamespace) GTEST_SKIP() << "no FUSE mount here";
  EXPECT_EQ(result.rfind("exit 0\n", 0), 0u) << result;
  for (const char* check : {"ok getDrives lists the mapped drive", "ok scan completed", "ok window shown", "ok detached"}) {
    EXPECT_NE(result.find(std::string(check) + "\n"), std::string::npos) << "missing: " << check << "\n" << result;
  }
}

TEST_F(EndToEnd, ClosingTheWindowDuringAScanEndsTheProgramCleanly) {
  MakeLargeDrive();
  const fs::path report = ReportPath();
  const ProgramRun run = RunProgram(kProgram, {report.string(), "close-during-scan"}, folder_);
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(Lines(report), (std::vector<std::string>{"ok closed during scan", "ok detached"}));
}

TEST_F(EndToEnd, ClosingWaitsForTheAppsExitWorkWithTheChannelsStillUp) {
  const fs::path report = ReportPath();
  const ProgramRun run = RunProgram(kProgram, {report.string(), "exit-work"}, folder_);
  EXPECT_EQ(run.exitCode, 0) << run.stderrText;
  EXPECT_EQ(Lines(report),
            (std::vector<std::string>{"ok detached", "ok window hidden during exit work", "ok exit work answered"}));
}

TEST_F(EndToEnd, WithoutItsAppModuleTheProgramExitsWithOne) {
  const fs::path report = ReportPath();
  const ProgramRun run = RunProgram(BareProgram(), {report.string()}, folder_);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(run.stderrText.empty()) << "the engine says why";
}

TEST_F(EndToEnd, AnAppModuleInTheWorkingFolderIsNeverLoaded) {
  // The working folder holds data/app.so; the program's own folder has none.
  const fs::path report = ReportPath();
  const ProgramRun run = RunProgram(BareProgram(), {report.string()}, kProgram.parent_path());
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_FALSE(fs::exists(report)) << "the decoy module ran";
}

}  // namespace
