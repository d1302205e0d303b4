#include "native/platform/drive_table.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/native/platform/fixture_folder.h"
#include "tests/native/platform/release_gate.h"
#include "tests/native/support/child_process.h"

namespace volmera_host::platform {
namespace {

std::string MountLine(int id, std::string_view root, std::string_view mountPoint, std::string_view type,
                      std::string_view source, std::string_view superOptions = "rw") {
  std::ostringstream line;
  line << id << " 1 8:" << id << " " << root << " " << mountPoint << " rw,relatime shared:" << id << " - "
       << type << " " << source << " " << superOptions << "\n";
  return line.str();
}

std::string RealMountInfo() {
  std::ifstream file("/proc/self/mountinfo");
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

TEST(ParseMountInfo, ReadsFieldsDecodesEscapesAndSkipsBrokenLines) {
  const std::string text =
      "36 35 98:0 /mnt1 /mnt/my\\040disk rw,noatime master:1 shared:2 - ext3 /dev/my\\134root rw,errors=continue\n"
      "not a mount line\n"
      "37 35 98:1 / /tab\\011here rw - vfat /dev/sdb1\n"
      "38 35 98:2 / /mnt/x rw\n"  // no separator: not a mount
      "0 35 98:3 / /mnt/zero rw - ext4 /dev/sdc1\n"  // id 0 is no kernel's: it would read as a substitution
      "-1 35 98:4 / /mnt/negative rw - ext4 /dev/sdc2\n"
      "x 35 98:5 / /mnt/word rw - ext4 /dev/sdc3\n";
  const std::vector<MountInfoEntry> entries = ParseMountInfo(text);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].mountId, 36u);
  EXPECT_EQ(entries[0].root, "/mnt1");
  EXPECT_EQ(entries[0].mountPoint, "/mnt/my disk");
  EXPECT_EQ(entries[0].fileSystem, "ext3");
  EXPECT_EQ(entries[0].source, "/dev/my\\root");
  EXPECT_EQ(entries[0].superOptions, "rw,errors=continue");
  EXPECT_EQ(entries[1].mountPoint, "/tab\there");
  EXPECT_EQ(entries[1].superOptions, "");
}

TEST(DriveTable, GivesLettersOnlyToRealFileSystems) {
  const std::string text =
      MountLine(20, "/", "/", "overlay", "overlay") +  // a container's root is still C
      MountLine(21, "/", "/proc", "proc", "proc") + MountLine(22, "/", "/sys", "sysfs", "sysfs") +
      MountLine(23, "/", "/dev/shm", "tmpfs", "tmpfs") + MountLine(24, "/", "/run/user/1000", "tmpfs", "tmpfs") +
      MountLine(25, "/", "/boot/efi", "vfat", "/dev/sda1") + MountLine(26, "/", "/snap/core/1", "squashfs", "/dev/loop0") +
      MountLine(27, "/", "/var/lib/docker/overlay2/x/merged", "overlay", "overlay") +
      MountLine(28, "/srv/share", "/mnt/bound", "ext4", "/dev/sda2") +  // a bind of a sub-folder
      MountLine(29, "/", "/home", "ext4", "/dev/sda3") +
      MountLine(30, "/", "/run/media/me/USB\\040STICK", "exfat", "/dev/sdc1") +
      MountLine(31, "/", "/net/share", "nfs4", "server:/export") + MountLine(32, "/", "/scratch", "tmpfs", "tmpfs") +
      MountLine(33, "/", "/mnt/data", "ext4", "/dev/sdd1") +
      MountLine(34, "/", "/mnt/data", "xfs", "/dev/sde1") +  // hides the mount before it
      MountLine(35, "/@home", "/btrfs-home", "btrfs", "/dev/sdf1", "rw,subvol=/@home") +  // a subvolume, not a bind
      MountLine(36, "/", "/cdrom", "iso9660", "/dev/sr0") + MountLine(37, "/", "/fuse", "fuse.portal", "portal");
  DriveTable table = DriveTable::FromText(text, "");

  struct Expected {
    char letter;
    std::string root;
    std::string fileSystem;
    DriveKind kind;
  };
  const Expected expected[] = {
      {'C', "/", "overlay", DriveKind::kFixed},          {'D', "/btrfs-home", "btrfs", DriveKind::kFixed},
      {'E', "/cdrom", "iso9660", DriveKind::kCdRom},     {'F', "/home", "ext4", DriveKind::kFixed},
      {'G', "/mnt/data", "xfs", DriveKind::kFixed},      {'H', "/net/share", "nfs4", DriveKind::kRemote},
      {'I', "/run/media/me/USB STICK", "exfat", DriveKind::kRemovable},
      {'J', "/scratch", "tmpfs", DriveKind::kRamDisk},
  };
  const std::vector<Drive> drives = table.Drives();
  ASSERT_EQ(drives.size(), std::size(expected));
  for (size_t i = 0; i < drives.size(); ++i) {
    EXPECT_EQ(drives[i].letter, expected[i].letter) << i;
    EXPECT_EQ(drives[i].root, expected[i].root) << i;
    EXPECT_EQ(drives[i].fileSystem, expected[i].fileSystem) << i;
    EXPECT_EQ(drives[i].kind, expected[i].kind) << i;
  }
  // Every mount point is known, also those without a letter.
  const std::vector<std::string> points = table.MountPoints();
  EXPECT_NE(std::find(points.begin(), points.end(), "/boot/efi"), points.end());
}

TEST(DriveTable, LettersStayWithTheirMountsAndAreNeverHandedOn) {
  auto mounts = std::make_shared<std::string>();
  auto lock = std::make_shared<std::mutex>();
  DriveTable table = DriveTable::FromMountInfoSource(
      [mounts, lock] {
        std::lock_guard guard(*lock);
        return *mounts;
      },
      "");
  auto setMounts = [&](std::string text) {
    std::lock_guard guard(*lock);
    *mounts = std::move(text);
  };
  auto letters = [&] {
    std::string result;
    for (const Drive& drive : table.Drives()) result += std::string(1, drive.letter) + "=" + drive.root + " ";
    return result;
  };
  const std::string root = MountLine(1, "/", "/", "ext4", "/dev/sda1");

  setMounts(root + MountLine(3, "/", "/media/usb", "vfat", "/dev/sdb1") + MountLine(2, "/", "/home", "ext4", "/dev/sda2"));
  EXPECT_EQ(letters(), "C=/ D=/home E=/media/usb ");
  // /home goes away and another disk comes: E stays, and D is not handed to the newcomer,
  // or a path the app still holds for D would name a file on the other disk.
  setMounts(root + MountLine(3, "/", "/media/usb", "vfat", "/dev/sdb1") + MountLine(4, "/", "/mnt/x", "ext4", "/dev/sdc1"));
  EXPECT_EQ(letters(), "C=/ E=/media/usb F=/mnt/x ");
  // A mount of the same source at the same place is another mount (a second stick with the
  // same label looks just so): it gets a letter of its own, and D names nothing any more.
  setMounts(root + MountLine(5, "/", "/home", "ext4", "/dev/sda2") + MountLine(4, "/", "/mnt/x", "ext4", "/dev/sdc1"));
  EXPECT_EQ(letters(), "C=/ F=/mnt/x G=/home ");
  EXPECT_FALSE(table.ForLetter('D'));
}

TEST(DriveTable, SubstitutionReplacesWhatTheLetterNamed) {
  volmera_test::FixtureFolder fixture;
  const std::string data = fixture.Folder("data");
  const std::string text = MountLine(1, "/", "/", "ext4", "/dev/sda1") + MountLine(2, "/", "/home", "ext4", "/dev/sda2");
  // C and D both substituted; a missing folder and a relative one name nothing.
  DriveTable table = DriveTable::FromText(text, "c=" + data + ";D=" + fixture.path() + "/data/../data;E=" + fixture.path() +
                                                    "/missing;F=relative;bogus");
  const std::vector<Drive> drives = table.Drives();
  ASSERT_EQ(drives.size(), 2u);
  EXPECT_EQ(drives[0].letter, 'C');
  EXPECT_EQ(drives[0].root, data);
  EXPECT_EQ(drives[1].letter, 'D');
  EXPECT_EQ(drives[1].root, data);  // stored in its canonical form
  EXPECT_FALSE(table.ForLetter('E'));
  EXPECT_FALSE(table.ForLetter('F'));

  struct stat info {};
  ASSERT_EQ(stat(data.c_str(), &info), 0);
  const std::optional<Drive> c = table.ForLetter('c');
  ASSERT_TRUE(c);
  EXPECT_EQ(c->device, info.st_dev);

  // Another folder put in its place is not the folder that was mapped.
  std::filesystem::rename(data, data + "-old");
  std::filesystem::create_directory(data);
  EXPECT_FALSE(table.ForLetter('C'));
  EXPECT_TRUE(table.Drives().empty());
}

// A look at a folder that waits at `gate` while it is closed, for the folder `stuck` only,
// and counts every look. Owns what it uses: a held look outlives the test.
FolderChecks StuckAt(std::string stuck, std::shared_ptr<volmera_test::ReleaseGate> gate,
                     std::shared_ptr<std::atomic<int>> looks) {
  return {.lookUp = [stuck = std::move(stuck), gate, looks](const std::string& folder) {
            ++*looks;
            if (folder == stuck) gate->Pass();
            return LookUpFolder(folder);
          },
          .bound = std::chrono::milliseconds(300)};
}

// Whether `call` returns while what it may touch still hangs (a minute is "never" here).
bool ReturnsWhileStuck(const std::function<void()>& call) {
  return std::async(std::launch::async, call).wait_for(volmera_test::kPatience) == std::future_status::ready;
}

// A substituted folder on a share that died: making the table (at start, on the main thread)
// looks at nothing; a drive list names the letter, not ready; the letter gives no drive; one
// thread waits on the share however often it is asked; once it answers, the drive is there.
TEST(DriveTable, ASubstitutedFolderThatNeverAnswersHoldsNobody) {
  volmera_test::FixtureFolder fixture;
  const std::string share = fixture.Folder("share");
  const std::string data = fixture.Folder("data");
  auto gate = std::make_shared<volmera_test::ReleaseGate>();
  auto looks = std::make_shared<std::atomic<int>>(0);
  const std::string text = MountLine(1, "/", "/", "ext4", "/dev/sda1") +
                           MountLine(2, "/", fixture.path(), "nfs4", "nas:/export");
  DriveTable table = DriveTable::FromMountInfoSource([text] { return text; }, "S=" + share + ";T=" + data,
                                                     StuckAt(share, gate, looks));
  EXPECT_EQ(*looks, 0);

  std::vector<Drive> drives;
  ASSERT_TRUE(ReturnsWhileStuck([&] { drives = table.Drives(); }));
  std::string letters;
  for (const Drive& drive : drives) letters += std::string(1, drive.letter) + (drive.answered ? " " : "? ");
  EXPECT_EQ(letters, "C D S? T ");
  ASSERT_EQ(drives.size(), 4u);
  EXPECT_EQ(drives[2].root, share);
  EXPECT_EQ(drives[2].kind, DriveKind::kRemote);  // from the mount that holds it

  std::optional<Drive> s;
  ASSERT_TRUE(ReturnsWhileStuck([&] { s = table.ForLetter('S'); }));
  EXPECT_FALSE(s);
  ASSERT_TRUE(ReturnsWhileStuck([&] { s = table.ForNativePath(share + "/a"); }));
  EXPECT_FALSE(s);
  EXPECT_TRUE(table.ForLetter('T'));
  ASSERT_TRUE(ReturnsWhileStuck([&] { table.Snapshot(); }));
  EXPECT_TRUE(gate->WaitForArrivals(1));
  EXPECT_EQ(gate->arrivals(), 1);

  gate->Open();
  for (int i = 0; i < 100 && !table.ForLetter('S'); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::optional<Drive> answered = table.ForLetter('S');
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->root, share);
  EXPECT_TRUE(table.Drives().at(2).answered);
}

TEST(DriveTable, ALetterIsUsedOnlyWhileItStillNamesItsMount) {
  // The machine's own table: "/" is C and is live.
  DriveTable live = DriveTable::FromText(RealMountInfo(), "");
  const std::optional<Drive> c = live.ForLetter('C');
  ASSERT_TRUE(c);
  struct stat info {};
  ASSERT_EQ(stat("/", &info), 0);
  EXPECT_EQ(c->device, info.st_dev);

  // A table that claims "/" is a mount with another id: what is at "/" now is not that mount.
  DriveTable stale = DriveTable::FromText(MountLine(999999, "/", "/", "ext4", "/dev/gone"), "");
  EXPECT_EQ(stale.Drives().size(), 1u);  // listed from the mount table, which does not touch it
  EXPECT_FALSE(stale.ForLetter('C'));
  EXPECT_FALSE(stale.ForNativePath("/etc"));
}

TEST(DriveTable, NativePathsBelongToTheDeepestDrive) {
  volmera_test::FixtureFolder fixture;
  const std::string outer = fixture.Folder("outer");
  const std::string inner = fixture.Folder("outer/inner");
  DriveTable table = DriveTable::FromText("", "T=" + outer + ";U=" + inner);
  struct Case {
    std::string path;
    char letter;  // 0: on no drive
  };
  const Case cases[] = {
      {outer, 'T'}, {outer + "/a", 'T'}, {inner, 'U'}, {inner + "/x/y", 'U'},
      {outer + "/innerx", 'T'},  // a name that merely starts like the inner root
      {fixture.path(), 0},       {"/", 0},
  };
  for (const Case& c : cases) {
    const std::optional<Drive> drive = table.ForNativePath(c.path);
    EXPECT_EQ(drive ? drive->letter : 0, c.letter) << c.path;
  }
}

}  // namespace
}  // namespace volmera_host::platform

namespace volmera_host::platform {
namespace {

uint64_t MountIdOf(const std::string& path, unsigned mask) {
  struct statx info {};
  if (statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, mask, &info) != 0 || !(info.stx_mask & mask)) return 0;
  return info.stx_mnt_id;
}

// A stick taken out and another put in at the same place, which the kernel gives the freed
// mount id (and here the same source): the letter of the first must not name the second,
// whether the first was used before the swap or only listed.
TEST(DriveTable, ALetterNeverPassesToAMountThatReusedTheId) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting needs root";
  volmera_test::FixtureFolder fixture;
  const std::string stick = fixture.Folder("stick");
  constexpr unsigned kUniqueMountId = 0x4000;  // STATX_MNT_ID_UNIQUE
  for (const bool usedBeforeTheSwap : {true, false}) {
    SCOPED_TRACE(usedBeforeTheSwap ? "used before the swap" : "only listed before the swap");
    const std::string problem = volmera_test::RunWithPrivateMounts([&]() -> std::string {
      if (mount("first", stick.c_str(), "tmpfs", 0, nullptr) != 0) return "cannot mount";
      const uint64_t id = MountIdOf(stick, STATX_MNT_ID);
      struct statx born {};
      const bool recordsBirth = statx(AT_FDCWD, stick.c_str(), 0, STATX_BTIME, &born) == 0 && (born.stx_mask & STATX_BTIME);
      if (MountIdOf(stick, kUniqueMountId) == 0 && !recordsBirth) {
        return "skip: this kernel has neither unique mount ids nor birth times on tmpfs";
      }
      // The table as mountinfo shows it, before and after: same id, device, source and place.
      DriveTable table = DriveTable::FromText(
          "1 0 8:1 / / rw - ext4 /dev/sda1 rw\n" + std::to_string(id) + " 1 8:17 / " + stick + " rw - vfat /dev/sdb1 rw\n",
          "");
      if (usedBeforeTheSwap ? !table.ForLetter('D') : table.Drives().size() != 2) return "the first stick got no letter";
      if (umount(stick.c_str()) != 0 || mount("second", stick.c_str(), "tmpfs", 0, nullptr) != 0) return "cannot remount";
      if (MountIdOf(stick, STATX_MNT_ID) != id) return "skip: the kernel gave the second mount another id";
      if (table.ForLetter('D')) return "the first stick's letter names the second";
      const std::optional<Drive> next = table.ForLetter('E');
      if (!next || next->root != stick) return "the second stick got no letter of its own";
      if (!table.ForLetter('E')) return "the second stick's letter does not last";
      return "";
    });
    if (problem == volmera_test::kNoMountNamespace || problem.starts_with("skip: ")) GTEST_SKIP() << problem;
    EXPECT_EQ(problem, "");
  }
}

}  // namespace
}  // namespace volmera_host::platform
