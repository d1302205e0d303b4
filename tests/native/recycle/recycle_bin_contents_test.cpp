// Measuring and emptying the trashes of one drive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "native/platform/trash.h"
#include "native/services/recycle/recycle_bin.h"
#include "tests/native/platform/release_gate.h"
#include "tests/native/recycle/trash_fixture.h"
#include "tests/native/support/child_process.h"

namespace volmera_host::testing {
namespace {

class RecycleBinContentsTest : public TrashTest {
 protected:
  // Trashes a file of 100 bytes and a folder of 75 bytes in files, with a link to a file of
  // 13 bytes inside, on D;
  // and a file of 7 bytes on E when there is an E.
  void FillTrashes() {
    WriteFile(workD / "big.bin", 100);
    WriteFile(workD / "folder" / "a", 30);
    WriteFile(workD / "folder" / "sub" / "b", 40);
    WriteFile(workD / "folder" / "sub" / "c", 5);
    WriteFile(workD / "linked.txt", 13);
    fs::create_symlink(workD / "linked.txt", workD / "folder" / "link");
    std::vector<std::string> paths = {OnD("big.bin"), OnD("folder")};
    if (!workE.empty()) {
      WriteFile(workE / "small.bin", 7);
      paths.push_back(OnE("small.bin"));
    }
    ASSERT_EQ(Recycle(paths).succeeded, static_cast<int64_t>(paths.size()));
  }
};

TEST_F(RecycleBinContentsTest, AnEmptyBinHasNothingAndEmptiesAtOnce) {
  EXPECT_EQ(Query(u"D:\\"), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_TRUE(EmptyRecycleBin(u"D:\\"));
}

TEST_F(RecycleBinContentsTest, CountsTheItemsAndBytesOfEachDrive) {
  FillTrashes();
  EXPECT_EQ(Query(u"D:\\"), std::make_pair(int64_t{175}, int64_t{2}));
  EXPECT_EQ(Query(u"d:/"), std::make_pair(int64_t{175}, int64_t{2}));
  if (!workE.empty()) {
    EXPECT_EQ(Query(u"E:\\"), std::make_pair(int64_t{7}, int64_t{1}));
  }
}

TEST_F(RecycleBinContentsTest, AnswersNothingForWhatIsNotADriveRoot) {
  FillTrashes();
  for (const std::u16string_view root : {u"D:", u"D:\\work", u"Q:\\", u"\\\\server\\share\\", u"1:\\"}) {
    EXPECT_EQ(Query(std::u16string(root)), std::make_pair(int64_t{0}, int64_t{0})) << WideToUtf8(root);
    EXPECT_FALSE(EmptyRecycleBin(std::u16string(root))) << WideToUtf8(root);
  }
  EXPECT_EQ(Query(u"D:\\").second, 2);
}

TEST_F(RecycleBinContentsTest, EmptyingADriveLeavesTheOtherDrivesBin) {
  FillTrashes();
  if (!workE.empty()) {
    ASSERT_TRUE(EmptyRecycleBin(u"E:\\"));
    EXPECT_EQ(Query(u"E:\\"), std::make_pair(int64_t{0}, int64_t{0}));
    EXPECT_TRUE(Names(World().volume / PrivateTrashName() / "files").empty());
    EXPECT_TRUE(Names(World().volume / PrivateTrashName() / "info").empty());
    EXPECT_EQ(Query(u"D:\\"), std::make_pair(int64_t{175}, int64_t{2}));
  }
  ASSERT_TRUE(EmptyRecycleBin(u"D:\\"));
  EXPECT_EQ(Query(u"D:\\"), std::make_pair(int64_t{0}, int64_t{0}));
  EXPECT_TRUE(Names(World().homeTrash / "files").empty());
  EXPECT_TRUE(Names(World().homeTrash / "info").empty());
  EXPECT_EQ(fs::file_size(workD / "linked.txt"), 13u);
}

TEST_F(RecycleBinContentsTest, ADriveThatDoesNotAnswerIsLeftOutWithinTheBound) {
  FillTrashes();
  // Drive D's root hangs when touched, as a network mount whose server is gone; its home
  // trash is reached on its own.
  auto gate = std::make_shared<volmera_test::ReleaseGate>();
  platform::TrashDrives drives{.bound = volmera_test::kBoundBesideAHeldCall, .beforeTouch = [gate](const platform::Drive& drive) {
                                 if (drive.letter == 'D') gate->Pass();
                               }};
  const platform::TrashUsage usage = platform::MeasureTrash(std::nullopt, drives);
  EXPECT_EQ(usage.totalBytes, 175 + (workE.empty() ? 0 : 7));
  EXPECT_EQ(usage.itemCount, 2 + (workE.empty() ? 0 : 1));
  EXPECT_EQ(platform::MeasureTrash('D', drives).itemCount, 2);  // its home trash answered
  // What could be reached is emptied; the answer says not everything was.
  EXPECT_FALSE(platform::EmptyTrash(std::nullopt, drives));
  EXPECT_TRUE(Names(World().homeTrash / "files").empty());
  // One stuck thread for the dead drive, however often it is asked.
  EXPECT_TRUE(gate->WaitForArrivals(1));
  EXPECT_EQ(gate->arrivals(), 1);
  gate->Open();
}

TEST_F(RecycleBinContentsTest, EmptyingRemovesLinksNeverWhatTheyLeadTo) {
  WriteFile(workD / "outside" / "kept.txt", 11);
  fs::create_symlink(workD / "outside", workD / "folder-link");
  fs::create_symlink(workD / "outside" / "kept.txt", workD / "file-link");
  // Links that sit in the trash itself, as another program may leave them.
  fs::create_directories(World().homeTrash / "files");
  fs::create_symlink(workD / "outside", World().homeTrash / "files" / "stray");
  ASSERT_EQ(Recycle({OnD("folder-link"), OnD("file-link")}).succeeded, 2);

  EXPECT_TRUE(EmptyRecycleBin(u"D:\\"));

  EXPECT_EQ(Names(World().homeTrash / "files"), std::vector<std::string>{});
  EXPECT_EQ(ReadFile(workD / "outside" / "kept.txt"), std::string(11, 'x'));
}

TEST_F(RecycleBinContentsTest, EmptiesATrashedTreeDeeperThanTheDescriptorLimit) {
  // Deeper than the process may hold descriptors open, so one per level cannot work.
  constexpr int kDepth = 1100;
  constexpr rlim_t kDescriptorLimit = 256;
  fs::create_directories(workD / "deep");
  int folder = ::open((workD / "deep").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (int level = 0; level < kDepth && folder >= 0; ++level) {
    ASSERT_EQ(::mkdirat(folder, "d", 0700), 0);
    const int next = ::openat(folder, "d", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(folder);
    folder = next;
  }
  ASSERT_GE(folder, 0);
  const int file = ::openat(folder, "leaf", O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
  ASSERT_EQ(::write(file, "12345", 5), 5);
  ::close(file);
  ::close(folder);
  ASSERT_EQ(Recycle({OnD("deep")}).succeeded, 1);

  rlimit saved{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit lowered = saved;
  lowered.rlim_cur = std::min(saved.rlim_cur, kDescriptorLimit);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
  const auto usage = Query(u"D:\\");
  const bool emptied = EmptyRecycleBin(u"D:\\");
  ::setrlimit(RLIMIT_NOFILE, &saved);

  EXPECT_EQ(usage, std::make_pair(int64_t{5}, int64_t{1}));
  EXPECT_TRUE(emptied);
  EXPECT_TRUE(Names(World().homeTrash / "files").empty());
}

// Root may remove anything, so as root this runs as the unprivileged user "nobody"; any other
// user runs it as itself, in a child, so that the home it sets stays there.
TEST_F(RecycleBinContentsTest, EmptyingRemovesTheUsersOwnReadOnlyFolders) {
  using volmera_test::kNobody;
  const bool root = ::geteuid() == 0;
  const fs::path own = World().reachable / "nobody";
  fs::create_directories(own);
  if (root) {
    ASSERT_EQ(::chown(own.c_str(), kNobody, kNobody), 0);
  }

  const auto check = [&]() -> std::string {
    ::setenv("HOME", own.c_str(), 1);
    ::setenv("XDG_DATA_HOME", (own / "data").c_str(), 1);
    std::error_code error;
    fs::create_directories(own / "tree" / "sub", error);
    WriteFile(own / "tree" / "sub" / "f.txt", 3);
    if (error || !fs::exists(own / "tree" / "sub" / "f.txt")) return "cannot make the tree";
    if (Recycle({"N:\\nobody\\tree"}).succeeded != 1) return "the move failed";
    const fs::path trashed = own / "data" / "Trash" / "files" / "tree";
    fs::permissions(trashed / "sub", fs::perms(0500), error);
    fs::permissions(trashed, fs::perms(0500), error);
    if (!EmptyRecycleBin(u"N:\\")) return "emptying answered false";
    return fs::exists(trashed) ? "something was left" : "";
  };
  const std::string problem = root ? volmera_test::RunAsNobody(check) : volmera_test::RunInChild(check);
  if (problem == volmera_test::kCannotDropPrivileges) GTEST_SKIP() << "cannot switch to the user nobody here";
  EXPECT_EQ(problem, "");
}

// A Trash of many items is measured and emptied with progress told as it goes, and a cancel
// stops the emptying: what was not reached yet stays, each item with its record.
TEST_F(RecycleBinContentsTest, AJobsWalkOverALargeTrashReportsProgressAndStopsOnCancel) {
  constexpr int kItems = 200000;
  const fs::path files = World().homeTrash / "files";
  const fs::path info = World().homeTrash / "info";
  fs::create_directories(files);
  fs::create_directories(info);
  for (const auto& [folder, suffix] : {std::pair{files, ""}, std::pair{info, ".trashinfo"}}) {
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(folderFd, 0);
    for (int i = 0; i < kItems; ++i) {
      const int fd = ::openat(folderFd, (std::to_string(i) + suffix).c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0600);
      ASSERT_GE(fd, 0) << i;
      ::close(fd);
    }
    ::close(folderFd);
  }

  const platform::TrashDrives measured{.progress = platform::ProgressSignal()};
  EXPECT_EQ(platform::MeasureTrash('D', measured).itemCount, kItems);
  EXPECT_TRUE(measured.progress.TakeMoved());

  const platform::TrashDrives emptied{.cancel = platform::CancelToken(), .progress = platform::ProgressSignal()};
  std::future<bool> emptying = std::async(std::launch::async, [&] { return platform::EmptyTrash('D', emptied); });
  // Cancelled once the removals have begun: one of a sample of the items spread over the
  // listing is gone.
  const auto removalsBegan = [&] {
    for (int i = 0; i < kItems; i += 997) {
      if (!fs::exists(files / std::to_string(i))) return true;
    }
    return false;
  };
  bool moved = false;
  const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!removalsBegan() && std::chrono::steady_clock::now() < giveUp) {
    moved = emptied.progress.TakeMoved() || moved;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  emptied.cancel.Cancel();
  EXPECT_TRUE(moved || emptied.progress.TakeMoved());
  // A limit that only ends a broken test: the walk asks for the cancel before every item.
  ASSERT_EQ(emptying.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(emptying.get());
  const std::vector<std::string> left = Names(files);
  EXPECT_FALSE(left.empty());
  std::vector<std::string> records;
  for (const std::string& name : left) records.push_back(name + ".trashinfo");
  std::sort(records.begin(), records.end());
  EXPECT_EQ(Names(info), records);
}

}  // namespace
}  // namespace volmera_host::testing
