/*
 * Tests the drive listing. A DriveTable built from mountinfo text and a letter=folder substitution
 * string gives each mount and folder a letter. GetDrives and GetDriveInfo then turn each drive
 * into a map of eight keys, using a free-space query passed in. FakeSpaces stands in for that
 * query and makes one folder wait on a ReleaseGate. This shows that a bound turns a hanging query
 * into a drive that is not ready instead of a held answer, and that a folder already hanging is
 * not asked again. Other tests use the real QueryVolumeSpace on fixture folders, and one mounts an
 * unserved FUSE file system in a private mount namespace.
 */
#include "native/services/drives/drive_info.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <limits>
#include <map>
#include <set>

#include <gtest/gtest.h>

#include "tests/native/platform/fixture_folder.h"
#include "tests/native/platform/release_gate.h"
#include "tests/native/support/child_process.h"

namespace volmera_host {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using platform::DriveTable;
using platform::VolumeSpace;

std::string Mount(int id, std::string_view mountPoint, std::string_view type, std::string_view source) {
  // One /proc/self/mountinfo line: Mount(2, "/home", "xfs", "/dev/sda2") gives "2 1 8:2 / /home rw
  // - xfs /dev/sda2 rw" and a newline.
  return std::to_string(id) + " 1 8:" + std::to_string(id) + " / " + std::string(mountPoint) + " rw - " +
         std::string(type) + " " + std::string(source) + " rw\n";
}

const std::string kMachine = Mount(1, "/", "ext4", "/dev/sda1") + Mount(2, "/home", "xfs", "/dev/sda2") +
                             Mount(3, "/mnt/nas", "nfs4", "nas:/export") +
                             Mount(4, "/run/media/me/USB\\040STICK", "vfat", "/dev/sdb1");

// A free-space query that answers from a table, fails for what is not in it, and blocks for
// ever (until the test releases it) on `hanging`, as a dead network mount does.
struct FakeSpaces {
  std::map<std::string, VolumeSpace> answers;
  std::string hanging;
  // Shared, so the gate lives as long as any copy of the query does.
  std::shared_ptr<volmera_test::ReleaseGate> gate = std::make_shared<volmera_test::ReleaseGate>();

  platform::VolumeSpaceQuery Query() const {
    // Captures are copies, so the query does not depend on this object's later changes or
    // lifetime.
    return [answers = answers, hanging = hanging, gate = gate](const std::string& folder) -> std::optional<VolumeSpace> {
      if (folder == hanging) {
        // The call waits here until the gate opens. The 1 and 1 it then returns never show, since
        // the expected listing already gives this drive zeros.
        gate->Pass();
        return VolumeSpace{1, 1};
      }
      const auto found = answers.find(folder);
      if (found == answers.end()) return std::nullopt;
      return found->second;
    };
  }
  // Opening the gate at the end lets a held query finish instead of waiting for ever.
  ~FakeSpaces() { gate->Open(); }
};

// No check is made: the caller must pass a value that holds a map.
const EncodableMap& AsMap(const EncodableValue& value) { return *value.As<EncodableMap>(); }

TEST(GetDrives, OneMapPerDriveInLetterOrderWithItsTypeCode) {
  DriveTable table = DriveTable::FromText(kMachine, "");
  FakeSpaces spaces;
  // C holds 1000 bytes with 400 free, so its used is 600; D is 5 TiB with 1 TiB free.
  spaces.answers = {{"/", {1000, 400}},
                    {"/home", {uint64_t{5} << 40, uint64_t{1} << 40}},
                    {"/run/media/me/USB STICK", {64, 64}}};
  spaces.hanging = "/mnt/nas";

  // The dead mount does not hold the answer: it comes while the query still hangs (the gate
  // opens only when the test ends).
  const EncodableList drives = GetDrives(table, spaces.Query(), volmera_test::kBoundBesideAHeldCall);

  struct Expected {
    std::string letter;
    int32_t type;
    bool ready;
    std::string volumeName;
    std::string fileSystem;
    int64_t total;
    int64_t free;
  };
  // The volume name is the mount point's last component, empty for /. The type is 3 for the ext4
  // and xfs disks, 4 for nfs4 and 2 for the vfat mount under /run/media.
  const Expected expected[] = {
      {"C", 3, true, "", "ext4", 1000, 400},
      {"D", 3, true, "home", "xfs", int64_t{5} << 40, int64_t{1} << 40},
      {"E", 4, false, "nas", "nfs4", 0, 0},  // the dead mount: not ready, but still named
      {"F", 2, true, "USB STICK", "vfat", 64, 64},
  };
  ASSERT_EQ(drives.size(), std::size(expected));
  // The exact key set: a missing or extra key fails the comparison.
  const std::set<std::string> keys = {"driveLetter", "driveType", "isReady", "volumeName",
                                      "fileSystem",  "totalBytes", "freeBytes", "usedBytes"};
  for (size_t i = 0; i < drives.size(); ++i) {
    const EncodableMap& map = AsMap(drives[i]);
    const Expected& e = expected[i];
    std::set<std::string> present;
    for (const auto& [key, value] : map) present.insert(key);
    EXPECT_EQ(present, keys);
    EXPECT_EQ(*map.Find("driveLetter")->As<std::string>(), e.letter);
    // The type must be stored as a 32-bit integer, not merely convert to one.
    ASSERT_TRUE(map.Find("driveType")->Is<int32_t>());
    EXPECT_EQ(*map.Find("driveType")->As<int32_t>(), e.type) << e.letter;
    EXPECT_EQ(*map.Find("isReady")->As<bool>(), e.ready) << e.letter;
    EXPECT_EQ(*map.Find("volumeName")->As<std::string>(), e.volumeName) << e.letter;
    EXPECT_EQ(*map.Find("fileSystem")->As<std::string>(), e.fileSystem) << e.letter;
    for (const char* key : {"totalBytes", "freeBytes", "usedBytes"}) ASSERT_TRUE(map.Find(key)->Is<int64_t>()) << key;
    const int64_t total = *map.Find("totalBytes")->As<int64_t>();
    const int64_t free = *map.Find("freeBytes")->As<int64_t>();
    EXPECT_EQ(total, e.total) << e.letter;
    EXPECT_EQ(free, e.free) << e.letter;
    // Holds for the drive that is not ready too, as 0 + 0 = 0.
    EXPECT_EQ(*map.Find("usedBytes")->As<int64_t>() + free, total) << e.letter;
  }
}

TEST(GetDrives, ADriveWhoseQueryStillHangsIsNotReadyAndNotAskedAgain) {
  DriveTable table = DriveTable::FromText(Mount(1, "/", "ext4", "/dev/sda1") + Mount(5, "/mnt/gone", "nfs4", "gone:/x"), "");
  auto gate = std::make_shared<volmera_test::ReleaseGate>();
  // Every folder gets 100 and 40, but the call for /mnt/gone first waits at the gate.
  const platform::VolumeSpaceQuery query = [gate](const std::string& folder) -> std::optional<VolumeSpace> {
    if (folder == "/mnt/gone") gate->Pass();
    return VolumeSpace{100, 40};
  };
  const auto readiness = [](const EncodableList& drives) {
    std::vector<bool> ready;
    for (const EncodableValue& drive : drives) ready.push_back(*AsMap(drive).Find("isReady")->As<bool>());
    return ready;
  };

  EXPECT_EQ(readiness(GetDrives(table, query, volmera_test::kBoundBesideAHeldCall)), (std::vector<bool>{true, false}));
  // Each later listing while the first query hangs: not ready after the bound, and no second
  // thread on the dead mount.
  for (int again = 0; again < 3; ++again) {
    EXPECT_EQ(readiness(GetDrives(table, query, volmera_test::kBoundBesideAHeldCall)), (std::vector<bool>{true, false}));
  }
  // Waits until the one held call has reached the gate, so the count below cannot be read too
  // early. Exactly 1 shows the later listings did not ask /mnt/gone again.
  EXPECT_TRUE(gate->WaitForArrivals(1));
  EXPECT_EQ(gate->arrivals(), 1);
  gate->Open();
}

// "getDrives" with a substituted folder whose look never returns: it answers with the letter
// not ready, and asks the folder nothing more (no free-space query waits on it too).
TEST(GetDrives, ASubstitutedFolderThatNeverAnswersIsListedNotReady) {
  volmera_test::FixtureFolder fixture;
  const std::string share = fixture.Folder("share");
  auto gate = std::make_shared<volmera_test::ReleaseGate>();
  // The look of the shared folder waits at the gate before the real look runs; other folders are
  // looked up at once.
  const platform::FolderChecks checks{.lookUp = [share, gate](const std::string& folder) {
                                        if (folder == share) gate->Pass();
                                        return platform::LookUpFolder(folder);
                                      },
                                      .bound = std::chrono::milliseconds(300)};
  const std::string text = Mount(1, "/", "ext4", "/dev/sda1");
  DriveTable table = DriveTable::FromMountInfoSource([text] { return text; }, "S=" + share, checks);
  FakeSpaces spaces;
  spaces.answers = {{"/", {1000, 400}}};
  // The free-space query would wait on the same folder, so any call to it would add a second
  // arrival.
  spaces.hanging = share;

  const EncodableList drives = GetDrives(table, spaces.Query(), volmera_test::kBoundBesideAHeldCall);
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_TRUE(*AsMap(drives[0]).Find("isReady")->As<bool>());
  const EncodableMap& s = AsMap(drives[1]);
  EXPECT_EQ(*s.Find("driveLetter")->As<std::string>(), "S");
  EXPECT_EQ(*s.Find("driveType")->As<int32_t>(), 3);
  EXPECT_FALSE(*s.Find("isReady")->As<bool>());
  EXPECT_EQ(*s.Find("volumeName")->As<std::string>(), "share");
  EXPECT_EQ(*s.Find("totalBytes")->As<int64_t>(), 0);
  // Asked again on its own, even with kDriveQueryBound, S is still not ready.
  EXPECT_FALSE(*AsMap(GetDriveInfo(u'S', table, spaces.Query(), kDriveQueryBound)).Find("isReady")->As<bool>());
  EXPECT_EQ(gate->arrivals(), 1);  // the look; never the free-space query
  gate->Open();
}

// The same with a real share that stopped answering: a FUSE file system whose server never
// replies, in a private mount namespace. The folder's first look waits in the kernel.
TEST(GetDrives, ASubstitutedFolderOnAStuckFuseShareIsListedNotReady) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a FUSE file system here needs root";
  volmera_test::FixtureFolder fixture;
  const std::string mountPoint = fixture.Folder("fuse");
  const std::string data = fixture.Folder("data");
  const std::string result = volmera_test::RunWithPrivateMounts([&]() -> std::string {
    const int device = ::open("/dev/fuse", O_RDWR | O_CLOEXEC);
    if (device < 0) return "skip";
    // The mount takes the open device as its server; nothing ever answers on it.
    const std::string options = "fd=" + std::to_string(device) + ",rootmode=40000,user_id=0,group_id=0";
    if (::mount("stuck", mountPoint.c_str(), "fuse.stuck", MS_NOSUID | MS_NODEV, options.c_str()) != 0) return "skip";
    // Nobody reads `device`: every request to the share waits for good.
    DriveTable table = DriveTable::FromMountInfoSource(platform::ReadProcMountInfo,
                                                       "S=" + mountPoint + "/photos;T=" + data,
                                                       {.bound = volmera_test::kBoundBesideAHeldCall});
    const EncodableList drives = GetDrives(table, platform::QueryVolumeSpace, volmera_test::kBoundBesideAHeldCall);
    std::string seen;
    for (const EncodableValue& drive : drives) {
      const EncodableMap& map = AsMap(drive);
      const std::string letter = *map.Find("driveLetter")->As<std::string>();
      if (letter == "S" || letter == "T") seen += letter + (*map.Find("isReady")->As<bool>() ? "+" : "-");
    }
    return seen;
  });
  // A namespace or mount that cannot be made skips the test instead of failing it.
  if (result == "skip" || result == volmera_test::kNoMountNamespace) GTEST_SKIP() << "no FUSE mount here";
  EXPECT_EQ(result, "S-T+");
}

TEST(GetDriveInfo, AFailedSpaceQueryKeepsTheNameAndAMissingLetterGivesDefaults) {
  DriveTable table = DriveTable::FromText(kMachine, "");
  // With no answers, every query returns nullopt.
  FakeSpaces none;  // every query fails
  const EncodableMap home = GetDriveInfo(u'D', table, none.Query(), kDriveQueryBound);
  EXPECT_EQ(*home.Find("isReady")->As<bool>(), false);
  EXPECT_EQ(*home.Find("volumeName")->As<std::string>(), "home");
  EXPECT_EQ(*home.Find("fileSystem")->As<std::string>(), "xfs");
  EXPECT_EQ(*home.Find("totalBytes")->As<int64_t>(), 0);

  // Q is not in the table: type 1, not ready, an empty name and all sizes 0.
  const EncodableMap missing = GetDriveInfo(u'Q', table, none.Query(), kDriveQueryBound);
  EXPECT_EQ(*missing.Find("driveLetter")->As<std::string>(), "Q");
  EXPECT_EQ(*missing.Find("driveType")->As<int32_t>(), 1);
  EXPECT_EQ(*missing.Find("isReady")->As<bool>(), false);
  EXPECT_EQ(*missing.Find("volumeName")->As<std::string>(), "");
  EXPECT_EQ(*missing.Find("usedBytes")->As<int64_t>(), 0);
}

TEST(GetDriveInfo, AVolumeOfSixteenExbibytesShowsNoNegativeSize) {
  DriveTable table = DriveTable::FromText(kMachine, "");
  constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
  constexpr int64_t kMost = std::numeric_limits<int64_t>::max();
  struct Case {
    const char* name;
    VolumeSpace space;
    int64_t total, free, used;
  };
  // Sizes above the int64 maximum are cut to it, free is cut to total, and used is total minus
  // free. For {100, 200} free becomes 100 and used 0; for {kAll, 2^63} both clamp to kMost and
  // used is 0.
  const Case cases[] = {
      {"total and free past int64", {kAll, kAll}, kMost, kMost, 0},
      {"free past int64 only", {kAll, uint64_t{1} << 63}, kMost, kMost, 0},
      {"free more than total", {100, 200}, 100, 100, 0},
      {"an ordinary volume", {100, 40}, 100, 40, 60},
  };
  for (const Case& c : cases) {
    FakeSpaces spaces;
    spaces.answers["/home"] = c.space;
    const EncodableMap home = GetDriveInfo(u'D', table, spaces.Query(), kDriveQueryBound);
    EXPECT_EQ(*home.Find("totalBytes")->As<int64_t>(), c.total) << c.name;
    EXPECT_EQ(*home.Find("freeBytes")->As<int64_t>(), c.free) << c.name;
    EXPECT_EQ(*home.Find("usedBytes")->As<int64_t>(), c.used) << c.name;
  }
}

TEST(GetDrives, ASubstitutedFolderIsMeasuredForReal) {
  volmera_test::FixtureFolder fixture;
  const std::string folder = fixture.Folder("photos");
  // P maps to a folder under the root mount, the only one in the table, so it reports ext4 and
  // type 3.
  DriveTable table = DriveTable::FromText(Mount(1, "/", "ext4", "/dev/sda1"), "P=" + folder);
  const EncodableList drives = GetDrives(table, platform::QueryVolumeSpace, kDriveQueryBound);
  ASSERT_EQ(drives.size(), 2u);
  const EncodableMap& map = AsMap(drives[1]);
  EXPECT_EQ(*map.Find("driveLetter")->As<std::string>(), "P");
  EXPECT_EQ(*map.Find("volumeName")->As<std::string>(), "photos");
  EXPECT_EQ(*map.Find("fileSystem")->As<std::string>(), "ext4");  // of the mount that holds it
  EXPECT_EQ(*map.Find("driveType")->As<int32_t>(), 3);
  EXPECT_TRUE(*map.Find("isReady")->As<bool>());
  const int64_t total = *map.Find("totalBytes")->As<int64_t>();
  EXPECT_GT(total, 0);
  EXPECT_EQ(*map.Find("usedBytes")->As<int64_t>() + *map.Find("freeBytes")->As<int64_t>(), total);
}

// Free is what df shows as available (the root reserve is not), used what df shows as used,
// and the total their sum. Other writers on the disk move the figures: the query is taken
// between two statvfs that agree.
TEST(QueryVolumeSpace, FreeIsWhatAnOrdinaryUserCanWriteAndUsedWhatDfShows) {
  volmera_test::FixtureFolder fixture;
  const std::string folder = fixture.Folder("drive");
  bool compared = false;
  // Up to 200 tries. A try is skipped when the block, free or available counts changed between the
  // two statvfs calls.
  for (int attempt = 0; attempt < 200 && !compared; ++attempt) {
    struct statvfs before {}, after {};
    ASSERT_EQ(statvfs(folder.c_str(), &before), 0);
    const std::optional<VolumeSpace> space = platform::QueryVolumeSpace(folder);
    ASSERT_EQ(statvfs(folder.c_str(), &after), 0);
    ASSERT_TRUE(space.has_value());
    if (before.f_bavail != after.f_bavail || before.f_bfree != after.f_bfree || before.f_blocks != after.f_blocks) {
      continue;
    }
    const uint64_t fragment = before.f_frsize;
    // For example, with 4096-byte fragments, 1000 blocks, 300 free and 250 available: used is
    // 2,867,200, free 1,024,000 and total 3,891,200. The 50 blocks reserved for root count in
    // neither.
    const uint64_t used = (before.f_blocks - before.f_bfree) * fragment;
    EXPECT_EQ(space->freeBytes, before.f_bavail * fragment);
    EXPECT_EQ(space->totalBytes, used + space->freeBytes);
    compared = true;
  }
  EXPECT_TRUE(compared) << "the volume's figures never held still between two statvfs";

  // Without a mount table the kind of drive is unknown, and such a drive is not queried.
  DriveTable bare = DriveTable::FromText("", "P=" + folder);
  const EncodableMap unknown = AsMap(GetDrives(bare, platform::QueryVolumeSpace, kDriveQueryBound).at(0));
  EXPECT_EQ(*unknown.Find("driveType")->As<int32_t>(), 0);
  EXPECT_FALSE(*unknown.Find("isReady")->As<bool>());
}

}  // namespace
}  // namespace volmera_host
