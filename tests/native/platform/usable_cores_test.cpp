/*
 * Tests UsableCores, which reports how many cores a process may use. The result is the smallest of
 * the affinity count and any CPU quota found in the control groups on the process's path upward.
 * The table test builds fake proc and cgroup trees in a fresh FixtureFolder for each case and
 * passes their roots and an affinity figure in. The second test calls the no-argument form on a
 * real thread, then pins that thread to one CPU and calls it again.
 */
#include "native/platform/usable_cores.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/native/platform/fixture_folder.h"

namespace volmera_host::platform {
namespace {

namespace fs = std::filesystem;

// Parent folders are made first because case paths such as cgroup/a/b/cpu.max are nested. The
// stream is a temporary, so the text is flushed and the file closed when the statement ends,
// before UsableCores reads it.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file) << text;
}

// A process's groups and their limits, each a file below the fixture's /proc or cgroup mount.
TEST(UsableCoresTest, TheTightestOfTheAffinityAndEveryGroupOnTheWayUp) {
  struct Case {
    const char* name;
    int affinity;
    std::vector<std::pair<std::string, std::string>> files;
    int expected;
  };
  // Quotas are quota divided by period, rounded up. 150000/100000 is 1.5 and gives 2, while
  // 300000/100000 gives 3. The smallest of the mask and every group's quota wins, so 100000/100000
  // in the parent gives 1 even though the child says max. An unreadable quota or a missing proc
  // tree leaves the affinity figure.
  const Case cases[] = {
      {"no group limits anything", 6, {{"proc/self/cgroup", "0::/user.slice\n"}}, 6},
      {"v2: a quota of one and a half cores gives two",
       16,
       {{"proc/self/cgroup", "0::/a/b\n"}, {"cgroup/a/b/cpu.max", "150000 100000\n"}},
       2},
      {"v2: the group above is tighter",
       16,
       {{"proc/self/cgroup", "0::/a/b\n"},
        {"cgroup/a/b/cpu.max", "max 100000\n"},
        {"cgroup/a/cpu.max", "100000 100000\n"}},
       1},
      {"v2: a quota above the mask leaves the mask", 2,
       {{"proc/self/cgroup", "0::/a\n"}, {"cgroup/a/cpu.max", "400000 100000\n"}}, 2},
      {"v2: the group's own folder is missing (a container's view): its mount's root holds it",
       16,
       {{"proc/self/cgroup", "0::/host/slice\n"}, {"cgroup/cpu.max", "300000 100000\n"}},
       3},
      {"v1: the cpu controller's quota",
       16,
       {{"proc/self/cgroup", "4:memory:/m\n3:cpu,cpuacct:/x\n0::/\n"},
        {"cgroup/cpu,cpuacct/x/cpu.cfs_quota_us", "300000\n"},
        {"cgroup/cpu,cpuacct/x/cpu.cfs_period_us", "100000\n"}},
       3},
      {"v1: no quota (-1)",
       8,
       {{"proc/self/cgroup", "1:cpu:/x\n"},
        {"cgroup/cpu/x/cpu.cfs_quota_us", "-1\n"},
        {"cgroup/cpu/x/cpu.cfs_period_us", "100000\n"}},
       8},
      {"nonsense limits are no limits", 4,
       {{"proc/self/cgroup", "0::/a\n"}, {"cgroup/a/cpu.max", "lots 0\n"}}, 4},
      {"no /proc to read", 5, {}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, so files written for one case cannot be seen by the next.
    volmera_test::FixtureFolder fixture;
    const fs::path root = fixture.path();
    for (const auto& [file, text] : c.files) Write(root / file, text);
    // Proc and cgroup roots point into the fixture, and the affinity is given directly, so the
    // result depends only on the case's files.
    EXPECT_EQ(UsableCores({.procRoot = root / "proc", .cgroupRoot = root / "cgroup", .affinityCores = c.affinity}),
              c.expected);
  }
}

// The kernel's mask: a thread allowed one CPU is told one core.
TEST(UsableCoresTest, TheAffinityMaskOfTheCallingThread) {
  int cores = 0;
  int pinned = 0;
  // The work runs on its own thread because sched_setaffinity with pid 0 changes the calling
  // thread. Pinning a fresh thread leaves the test runner's thread unchanged.
  std::thread([&] {
    cores = UsableCores();
    cpu_set_t one;
    CPU_ZERO(&one);
    // The mask holds the CPU the thread is running on at that moment, so it is one the thread is
    // already allowed.
    CPU_SET(sched_getcpu(), &one);
    // If pinning fails, pinned stays 0 and the check below fails rather than passing by chance.
    if (sched_setaffinity(0, sizeof one, &one) == 0) pinned = UsableCores();
  }).join();
  EXPECT_GE(cores, 1);
  // The unpinned count can never exceed the machine's hardware threads.
  EXPECT_LE(cores, static_cast<int>(std::thread::hardware_concurrency()));
  EXPECT_EQ(pinned, 1);
}

}  // namespace
}  // namespace volmera_host::platform
