// Items on another file system go to the trash at the top of their own volume, and only to a
// trash folder that is safe to use; nothing is ever copied across file systems.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include "tests/native/recycle/trash_fixture.h"

namespace volmera_host::testing {
namespace {

// Fixture for items on the second file system: it skips when there is none, and sets privateTrash
// to the per-user trash at the volume's top and uid to the effective user id as text, which names
// this user's folder inside a shared trash.
class RecycleVolumeTest : public TrashTest {
 protected:
  void SetUp() override {
    // Checked before the base SetUp, so a machine without the volume builds no test world at all.
    if (World().volume.empty()) GTEST_SKIP() << "no second writable file system (/dev/shm) on this machine";
    TrashTest::SetUp();
    privateTrash = World().volume / PrivateTrashName();
    uid = std::to_string(::geteuid());
  }
  fs::path privateTrash;
  std::string uid;
};

// Permission, setuid, setgid and sticky bits of the path itself, not of a link's target, since
// lstat is used; 0 when lstat fails, so a missing trash never passes a 0700 check.
mode_t ModeOf(const fs::path& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 ? status.st_mode & 07777 : 0;
}

TEST_F(RecycleVolumeTest, GoesToAPrivateTrashAtTheVolumesTop) {
  WriteFile(workE / "dir" / "f.txt", 7);

  EXPECT_EQ(Recycle({OnE("dir\\f.txt")}), (RecycleCounts{1, 0, 7}));

  EXPECT_EQ(ModeOf(privateTrash), 0700u);
  EXPECT_EQ(fs::file_size(privateTrash / "files" / "f.txt"), 7u);
  // Restore paths in a volume's trash start at the volume's top.
  const std::string record = ReadFile(privateTrash / "info" / "f.txt.trashinfo");
  // The path is relative to the volume's top, so a workE of <volume>/w must give Path=w/dir/f.txt;
  // this holds only while workE sits directly under that top.
  EXPECT_NE(record.find("\nPath=" + workE.filename().string() + "/dir/f.txt\n"), std::string::npos) << record;
  // No fallback to the home trash, which would mean a copy across file systems.
  EXPECT_FALSE(fs::exists(World().homeTrash / "files" / "f.txt"));
}

TEST_F(RecycleVolumeTest, NeverUsesATrashFolderThatIsNotSafe) {
  const fs::path elsewhereOnVolume = workE / "elsewhere";
  const fs::path elsewhereOnDisk = workD / "elsewhere";
  // Each plant puts something unsafe where the private trash belongs; the move must then be
  // refused, with nothing landing in either elsewhere folder or in the home trash.
  std::vector<std::pair<std::string, std::function<void()>>> plants = {
      {"a link to a folder on the volume", [&] { fs::create_symlink(elsewhereOnVolume, privateTrash); }},
      {"a link to a folder on another file system", [&] { fs::create_symlink(elsewhereOnDisk, privateTrash); }},
      {"a folder others may read", [&] {
         fs::create_directory(privateTrash);
         fs::permissions(privateTrash, fs::perms(0755));
       }},
      {"a file", [&] { WriteFile(privateTrash, 1); }},
      {"files/ as a link", [&] {
         fs::create_directory(privateTrash);
         fs::permissions(privateTrash, fs::perms(0700));
         fs::create_symlink(elsewhereOnVolume, privateTrash / "files");
       }},
  };
  // Only root can give a folder to another user.
  if (::geteuid() == 0) {
    plants.emplace_back("a folder of another user", [&] {
      fs::create_directory(privateTrash);
      // chown to another user needs root, which the guard above ensures.
      ASSERT_EQ(::chown(privateTrash.c_str(), 65534, 65534), 0);
    });
  }
  for (const auto& [plant, make] : plants) {
    SCOPED_TRACE(plant);
    std::error_code ignored;
    // Reset each round so one plant's leftovers cannot shape the next; the elsewhere folders are
    // remade so the links lead to real folders.
    fs::remove_all(privateTrash, ignored);
    fs::create_directories(elsewhereOnVolume);
    fs::create_directories(elsewhereOnDisk);
    WriteFile(workE / "keep.txt", 5);
    make();

    // Nothing moved, one refused, no bytes freed.
    EXPECT_EQ(Recycle({OnE("keep.txt")}), (RecycleCounts{0, 1, 0}));

    EXPECT_TRUE(fs::exists(workE / "keep.txt"));
    EXPECT_TRUE(Names(elsewhereOnVolume).empty());
    EXPECT_TRUE(Names(elsewhereOnDisk).empty());
    EXPECT_TRUE(Names(World().homeTrash / "files").empty());
  }
}

// The shared .Trash is used only when sticky, through the uid subfolder; without the bit the item
// goes to the private trash and no uid folder is made in the shared one.
TEST_F(RecycleVolumeTest, UsesTheSharedTrashOnlyWithItsStickyBit) {
  const fs::path shared = World().volume / ".Trash";
  for (const bool sticky : {true, false}) {
    SCOPED_TRACE(sticky ? "sticky" : "not sticky");
    std::error_code ignored;
    fs::remove_all(shared, ignored);
    fs::remove_all(privateTrash, ignored);
    fs::create_directory(shared);
    // 01777 is world-writable plus sticky; 0777 is the same without the sticky bit.
    fs::permissions(shared, fs::perms(sticky ? 01777 : 0777));
    WriteFile(workE / "g.txt", 3);

    EXPECT_EQ(Recycle({OnE("g.txt")}), (RecycleCounts{1, 0, 3}));

    EXPECT_EQ(fs::exists(shared / uid / "files" / "g.txt"), sticky);
    EXPECT_EQ(fs::exists(privateTrash / "files" / "g.txt"), !sticky);
    if (!sticky) {
      EXPECT_TRUE(Names(shared).empty());
    }
  }
}

}  // namespace
}  // namespace volmera_host::testing
