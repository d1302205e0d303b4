// Which paths may be recycled: the text rules on channel paths, and the rules on where a path
// really leads once it is converted and resolved.
#include <gtest/gtest.h>

#include "engine/kernel_tables.h"
#include "native/platform/linux/trash_location.h"
#include "native/services/recycle/recycle_bin.h"
#include "tests/native/recycle/trash_fixture.h"

namespace volmera_host::testing {
namespace {

bool Safe(const std::string& channelPath) { return IsPathSafeToRecycle(Utf8ToWide(channelPath)); }

class RecycleSafetyTest : public TrashTest {
 protected:
  void SetUp() override {
    TrashTest::SetUp();
    WriteFile(workD / "Windows" / "System32" / "x.txt", 3);
    WriteFile(workD / "usr" / "bin" / "tool", 3);
    WriteFile(World().home / "notes.txt", 3);
    fs::create_symlink("/etc", workD / "to_etc");
  }
};

// Real system locations are only ever asked about here, never handed to a move.
TEST_F(RecycleSafetyTest, RefusesSystemLocationsAndEverySpellingOfThem) {
  const std::string home = "D:\\home";
  const std::vector<std::string> refused = {
      // Drive C's Windows folders, by text, in any case and with either separator.
      "C:\\Windows\\System32\\drivers\\etc\\hosts", "c:\\windows\\system32\\DRIVERS\\etc\\hosts",
      "C:/Windows/System32/drivers/etc/hosts", "C:\\BootSector.bak", "C:\\Recovery.old",
      "C:\\Windows.\\System32\\x", "C:\\Windows \\System32\\x",
      // Roots and texts too short to name an item.
      "C:\\", "D:\\", "C:", "C", "",
      // Linux system folders and every way to spell them.
      "C:\\etc", "C:/etc/", "C:\\etc.", "C:\\etc ", "C:\\usr.\\bin\\ls", "C:\\usr\\bin\\ls",
      "C:\\usr\\..\\etc", "C:\\usr\\.\\bin", "\\\\?\\C:\\etc", "\\\\.\\C:\\etc", "C:etc", "\\etc",
      "C:\\var\\lib\\dpkg\\status", "C:\\var\\log\\decoy.log", "C:\\var\\spool\\cron\\crontabs\\root",
      "C:\\swapfile", "C:\\swap.img", "C:\\boot\\vmlinuz", "C:\\proc\\self", "C:\\sys\\kernel",
      // Programs installed in /opt, as in C:\\Program Files.
      "C:\\opt\\tf-plugins\\terraform-provider-aws_v5.100.0_x5", "C:\\opt\\tool\\bin",
      // Anything directly in "/", and the mount points.
      "C:\\opt", "C:\\home", "C:\\work", "C:\\dev\\shm", "E:\\",
      // The home folder itself, the trash, and a link that leads into /etc.
      home, home + "\\", home + "\\data\\Trash", home + "\\data\\Trash\\files\\x", OnD("to_etc\\passwd"),
      // What the channel cannot name on this machine: network shares, unmapped letters.
      "\\\\server\\share\\file.txt", "Q:\\x.txt",
  };
  for (const std::string& path : refused) EXPECT_FALSE(Safe(path)) << path;
}

TEST_F(RecycleSafetyTest, AllowsTheUsersOwnItems) {
  const std::vector<std::string> allowed = {
      OnD("Windows\\System32\\x.txt"),  // only drive C's Windows folders are the system's
      OnD("usr\\bin\\tool"),            // a folder called usr that is not /usr
      OnD("to_etc"),                    // the link itself; its target is never touched
      OnD("missing.txt"),               // its place is fine; the move itself will fail
      "D:\\home\\notes.txt",
      "D:/home//notes.txt",
  };
  for (const std::string& path : allowed) EXPECT_TRUE(Safe(path)) << path;
}

TEST_F(RecycleSafetyTest, RefusedItemsStayWhereTheyAre) {
  fs::create_directories(World().homeTrash / "files");
  const std::vector<std::string> refused = {"D:\\", "D:\\home", "D:\\home\\data\\Trash", "D:\\home\\data\\Trash\\files",
                                            "E:\\"};
  EXPECT_EQ(Recycle(refused), (RecycleCounts{0, 5, 0}));
  EXPECT_TRUE(fs::exists(World().home / "notes.txt"));
  EXPECT_TRUE(fs::exists(World().homeTrash / "files"));
  EXPECT_TRUE(fs::exists(workD / "usr" / "bin" / "tool"));
}

TEST(ProtectedLocation, ComparesRealPathsByWholeComponents) {
  const std::string home = World().home.string();
  const std::string trash = World().homeTrash.string();
  const std::vector<std::pair<std::string, bool>> cases = {
      {"/", true},
      {"/usr", true},
      {"/usr/share/doc/x", true},
      {"/usr2/x", false},
      {"/etc.", true},
      {"/etc. /hosts", true},
      {"/var/lib/dpkg", true},
      {"/var/library/x", true},
      {"/var/cache/x", true},
      {"/var/tmp/x", true},
      {"/var/log/decoy.log", true},
      {"/var/spool/cron/crontabs/root", true},
      {"/variable/x", false},
      {"/swapfile", true},
      {"/swap.img", true},
      {"/opt", true},
      {"/opt/tool/bin", true},
      {"/optional/x", false},
      {"/srv", true},
      {"/srv/data/a", false},
      {"/lib64/x", true},
      {"/dev/shm", true},
      {"/dev/pts/0", true},
      {"/run/media", true},
      {"/run/media/me", true},
      {"/run/user/0/x", true},
      {home, true},
      {home + "/x", false},
      {trash, true},
      {trash + "/info/a.trashinfo", true},
      {"/mnt/usb/.Trash-1000/files/a", true},
      {"/mnt/usb/.Trash/1000", true},
      {"/mnt/usb/.Trash-old/a", false},
  };
  for (const auto& [path, isProtected] : cases) {
    EXPECT_EQ(platform::trash::IsProtectedLocation(path), isProtected) << path;
  }
}

TEST(ProtectedLocation, RefusesTheSwapFilesTheKernelUses) {
  platform::trash::ProtectedPlaces places;
  places.swapFiles = {"/data/my swap"};
  EXPECT_TRUE(platform::trash::IsProtectedLocation("/data/my swap", places));
  EXPECT_FALSE(platform::trash::IsProtectedLocation("/data/my swap.old", places));
}

TEST(SwapList, ReadsFileNamesWithTheKernelsEscapes) {
  const std::string text =
      "Filename\t\t\t\tType\t\tSize\t\tUsed\t\tPriority\n"
      "/dev/dm-1                               partition\t8388604\t\t0\t\t-2\n"
      "/data/my\\040swap\\134file                file\t\t1048572\t\t0\t\t-3\n"
      // An escape stands for one byte, so its first digit is at most 3: this one is no escape.
      "/data/odd\\477name                     file\t\t1048572\t\t0\t\t-4\n";
  EXPECT_EQ(engine::ParseSwapFiles(text),
            (std::vector<std::string>{"/dev/dm-1", "/data/my swap\\file", "/data/odd\\477name"}));
  EXPECT_TRUE(engine::ParseSwapFiles("Filename Type Size Used Priority\n").empty());
}

}  // namespace
}  // namespace volmera_host::testing
