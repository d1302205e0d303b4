// Files of the user's that a cleanup must keep although /proc does not show them held (another
// user's process holds them), and files with several names, which free their bytes only with
// the last.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "native/services/junk/junk_categories.h"
#include "tests/native/platform/fixture_folder.h"
#include "tests/native/services/junk/junk_fixture.h"
#include "tests/native/support/child_process.h"

namespace volmera_host {
namespace {

namespace fs = std::filesystem;
using engine::EncodableMap;
using volmera_test::FileHolder;
using volmera_test::FixtureSurroundings;
using volmera_test::MakeFile;

int64_t Number(const EncodableMap& map, std::string_view key) { return map.Find(key)->IntegerOr(-1); }

// Whether the file system under `folder` grants write leases at all.
bool HasLeases(const fs::path& folder) {
  const fs::path probe = MakeFile(folder / "lease-probe", 1);
  const int fd = ::open(probe.c_str(), O_RDONLY | O_CLOEXEC);
  const bool granted = fd >= 0 && ::fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
  if (fd >= 0) ::close(fd);
  fs::remove(probe);
  return granted;
}

using JunkInUseTest = volmera_test::JunkFolderTest;

// The user cleaning is nobody; root's process holds one of nobody's files open, and nobody
// cannot see root's descriptors in /proc. The kernel still refuses a lease on that file.
TEST_F(JunkInUseTest, FileHeldOpenByAnotherUsersProcessIsKept) {
  if (geteuid() != 0) GTEST_SKIP() << "a second user's process needs root to start";
  // Nobody must reach the folder, wherever the checkout is (a private clone keeps it out).
  const volmera_test::FixtureFolder reachable = volmera_test::FixtureFolder::ReachableByEveryone();
  if (!HasLeases(reachable.path())) GTEST_SKIP() << "this file system grants no leases";
  const fs::path temp = fs::path(reachable.path()) / "nobody-temp";
  const fs::path held = MakeFile(temp / "held.db", 300);
  const fs::path free = MakeFile(temp / "free.bin", 20);
  for (const fs::path& path : {temp, held, free}) ASSERT_EQ(::chown(path.c_str(), volmera_test::kNobody, volmera_test::kNobody), 0);
  FileHolder holder(held);
  ASSERT_TRUE(holder.holding());

  struct stat heldStatus {};
  ASSERT_EQ(::stat(held.c_str(), &heldStatus), 0);
  const std::string problem = volmera_test::RunAsNobody([&]() -> std::string {
    JunkFolders folders;
    folders.userTemp = temp;
    JunkSurroundings surroundings{.folders = folders,
                                  .drive = {},
                                  .recycleBin = {},
                                  .sweep = platform::SweepContext::ForThisCall()};
    if (!surroundings.sweep.openFiles || surroundings.sweep.openFiles->contains({heldStatus.st_dev, heldStatus.st_ino})) {
      return "nobody saw root's open file in /proc: this would not test the kernel's word";
    }
    const EncodableMap summary = PerformCleanup({"user_temp"}, surroundings);
    if (Number(summary, "itemsDeleted") != 1 || Number(summary, "bytesCleaned") != 20 ||
        Number(summary, "errorsCount") != 1) {
      return "the held file was not reported as in use";
    }
    return "";
  });
  ASSERT_NE(problem, volmera_test::kCannotDropPrivileges);
  EXPECT_EQ(problem, "");
  EXPECT_TRUE(fs::exists(held));
  EXPECT_FALSE(fs::exists(free));
}

// Two names of one file in the category free its bytes once; a file whose other name lies
// outside frees nothing, though its name here goes. Measuring says so before cleaning does.
TEST_F(JunkInUseTest, FileWithSeveralNamesFreesItsBytesWithTheLast) {
  FixtureSurroundings fixture(root());
  const fs::path temp = fixture.value.folders.userTemp;
  fs::create_directories(temp / "sub");
  const fs::path both = MakeFile(temp / "a.bin", 100);
  fs::create_hard_link(both, temp / "sub" / "a-again.bin");
  const fs::path outside = MakeFile(root() / "outside" / "kept.bin", 7000);
  fs::create_hard_link(outside, temp / "b.bin");

  const auto measured = [&] {
    for (const auto& value : ScanCleanableCategories(fixture.AtThisCall())) {
      const auto& category = *value.As<EncodableMap>();
      if (*category.Find("id")->As<std::string>() == "user_temp") {
        return std::pair{Number(category, "totalBytes"), Number(category, "itemCount")};
      }
    }
    return std::pair<int64_t, int64_t>{-1, -1};
  }();
  EXPECT_EQ(measured, (std::pair<int64_t, int64_t>{100, 3}));
  const EncodableMap summary = PerformCleanup({"user_temp"}, fixture.AtThisCall());
  EXPECT_EQ(Number(summary, "bytesCleaned"), 100);
  EXPECT_EQ(Number(summary, "itemsDeleted"), 3);
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_EQ(fs::file_size(outside), 7000u);
}

}  // namespace
}  // namespace volmera_host
