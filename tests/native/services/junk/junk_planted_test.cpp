// Junk folders that someone else has tampered with: a link, a mount or another user's folder
// at a category folder or above it, as the temporary or cache folder, or at a drive root that
// others may write. Whatever was planted, the category measures nothing and a cleanup of it
// deletes nothing anywhere.
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native/services/junk/junk_categories.h"
#include "tests/native/services/junk/junk_fixture.h"
#include "tests/native/support/child_process.h"

namespace volmera_host {
namespace {

namespace fs = std::filesystem;
using engine::EncodableMap;
using volmera_test::FixtureSurroundings;
using volmera_test::MakeFile;

constexpr uid_t kOtherUser = volmera_test::kNobody;

// Every file below `folder` (links as links) and its size.
std::map<std::string, uintmax_t> FilesBelow(const fs::path& folder) {
  std::map<std::string, uintmax_t> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_symlink()) files[entry.path()] = 0;
    else if (entry.is_regular_file()) files[entry.path()] = entry.file_size();
  }
  return files;
}

// Sets environment variables for one test and puts the old values back afterwards.
class EnvironmentGuard {
 public:
  void Set(const char* name, const std::string& value) {
    if (!saved_.contains(name)) {
      const char* old = std::getenv(name);
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
    }
    ::setenv(name, value.c_str(), 1);
  }
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) ::setenv(name.c_str(), value->c_str(), 1);
      else ::unsetenv(name.c_str());
    }
  }

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

void Chown(const fs::path& path, uid_t user) {
  ASSERT_EQ(::lchown(path.c_str(), user, user), 0) << path;
}

// The test's folders: a home, cache, configuration and temporary folder, the system's own
// folders and a drive root, all as the user's private folders; and "outside", files that are
// no junk of any category (a Documents folder, an /etc, a browser profile) for links to point at.
class Scene {
 public:
  explicit Scene(const fs::path& root) : root(fs::canonical(root)), fixture(this->root) {
    for (const char* folder : {"home", "cache", "config", "temp", "sys/tmp", "sys/var/tmp", "sys/var/crash",
                               "sys/var/cache/apt/archives", "drive"}) {
      fs::create_directories(this->root / folder);
    }
    for (const char* file : {"Documents/photo1.png", "Documents/photo2.png", "Documents/letter.tmp",
                             "etc/passwd", "etc/hosts", "etc/ssh/sshd_config", "etc/old.chk",
                             "cachetree/thumbnails/t.png", "cachetree/google-chrome/Default/Cache/c",
                             "profile/Default/Cache/data_1"}) {
      MakeFile(outside() / file, 1000);
    }
    environment.Set("HOME", (this->root / "home").string());
    environment.Set("XDG_CACHE_HOME", cache().string());
    environment.Set("XDG_CONFIG_HOME", (this->root / "config").string());
    environment.Set("TMPDIR", (this->root / "temp").string());
    environment.Set("VOLMERA_SYSTEM_ROOT", (this->root / "sys").string());
  }

  fs::path outside() const { return root / "outside"; }
  fs::path cache() const { return root / "cache"; }
  fs::path drive() const { return root / "drive"; }

  // The surroundings a call would meet now: the folders resolved from the environment.
  const JunkSurroundings& AtThisCall() {
    fixture.value.folders = ResolveJunkFolders();
    fixture.value.drive.root = drive().string();
    return fixture.AtThisCall();
  }

  const fs::path root;
  FixtureSurroundings fixture;
  EnvironmentGuard environment;
};

struct PlantedCase {
  const char* name;
  const char* category;
  bool needsOtherUser;  // plants what only another user could (root makes it and hands it over)
  std::function<void(Scene&)> plant;
};

const PlantedCase kPlantedCases[] = {
    {"link at the category folder", "chrome_cache", false,
     [](Scene& s) {
       fs::create_directories(s.cache() / "google-chrome/Default");
       fs::create_directory_symlink(s.outside() / "Documents", s.cache() / "google-chrome/Default/Cache");
     }},
    {"link above the category folder", "chrome_cache", false,
     [](Scene& s) { fs::create_directory_symlink(s.outside() / "profile", s.cache() / "google-chrome"); }},
    {"another user's link in a cache folder others may write", "chrome_cache", true,
     [](Scene& s) {
       fs::permissions(s.cache(), fs::perms::all);
       fs::create_directories(s.cache() / "google-chrome/Default");
       fs::create_directory_symlink(s.outside() / "Documents", s.cache() / "google-chrome/Default/Cache");
       for (const char* made : {"google-chrome", "google-chrome/Default", "google-chrome/Default/Cache"}) {
         Chown(s.cache() / made, kOtherUser);
       }
     }},
    {"real cache folders inside a cache folder others may write", "chrome_cache", false,
     [](Scene& s) {
       fs::permissions(s.cache(), fs::perms::all);
       MakeFile(s.cache() / "google-chrome/Default/Cache/moved-in", 1000);
     }},
    {"another user's folder on the way in a sticky cache folder", "firefox_cache", true,
     [](Scene& s) {
       fs::permissions(s.cache(), fs::perms::all | fs::perms::sticky_bit);
       // The user's files, moved under a folder the other user owns and may swap at will.
       MakeFile(s.cache() / "mozilla/firefox/cache2/entry", 1000);
       Chown(s.cache() / "mozilla", kOtherUser);
     }},
    {"another user's link as the category folder in a sticky cache folder", "thumbnail_cache", true,
     [](Scene& s) {
       fs::permissions(s.cache(), fs::perms::all | fs::perms::sticky_bit);
       fs::create_directory_symlink(s.outside() / "Documents", s.cache() / "thumbnails");
       Chown(s.cache() / "thumbnails", kOtherUser);
     }},
    {"TMPDIR as another user's link in a sticky folder", "user_temp", true,
     [](Scene& s) {
       fs::create_directories(s.root / "shared");
       fs::permissions(s.root / "shared", fs::perms::all | fs::perms::sticky_bit);
       fs::create_directory_symlink(s.outside() / "etc", s.root / "shared/user-tmp");
       Chown(s.root / "shared/user-tmp", kOtherUser);
       s.environment.Set("TMPDIR", (s.root / "shared/user-tmp").string());
     }},
    {"TMPDIR renamed in a folder others may write and a link put in its place", "user_temp", false,
     [](Scene& s) {
       fs::create_directories(s.root / "open/user-tmp");
       fs::permissions(s.root / "open", fs::perms::all);
       fs::rename(s.root / "open/user-tmp", s.root / "open/moved");
       fs::create_directory_symlink(s.outside() / "etc", s.root / "open/user-tmp");
       s.environment.Set("TMPDIR", (s.root / "open/user-tmp").string());
     }},
    {"XDG_CACHE_HOME as another user's link in a sticky folder", "thumbnail_cache", true,
     [](Scene& s) {
       fs::create_directories(s.root / "shared");
       fs::permissions(s.root / "shared", fs::perms::all | fs::perms::sticky_bit);
       fs::create_directory_symlink(s.outside() / "cachetree", s.root / "shared/user-cache");
       Chown(s.root / "shared/user-cache", kOtherUser);
       s.environment.Set("XDG_CACHE_HOME", (s.root / "shared/user-cache").string());
     }},
    {"Temp link at a drive root others may write", "drive_temp", false,
     [](Scene& s) {
       fs::permissions(s.drive(), fs::perms::all);
       fs::create_directory_symlink(s.outside() / "etc", s.drive() / "Temp");
     }},
    {"real junk at a drive root others may write", "drive_temp", false,
     [](Scene& s) {
       fs::permissions(s.drive(), fs::perms::all);
       MakeFile(s.drive() / "Temp/setup.log", 1000);
       MakeFile(s.drive() / "left.tmp", 1000);
     }},
    {"$SysReset link at a drive root", "drive_temp", false,
     [](Scene& s) { fs::create_directory_symlink(s.outside() / "etc", s.drive() / "$SysReset"); }},
    {"found.000 link at a drive root", "chkdsk_fragments", false,
     [](Scene& s) { fs::create_directory_symlink(s.outside() / "etc", s.drive() / "found.000"); }},
};

bool IsDriveCategory(std::string_view id) { return id == "drive_temp" || id == "chkdsk_fragments"; }

int64_t Number(const EncodableMap& map, std::string_view key) { return map.Find(key)->IntegerOr(-1); }

int64_t MeasuredBytes(const JunkSurroundings& surroundings, std::string_view id) {
  for (const auto& value : ScanCleanableCategories(surroundings)) {
    const auto& category = *value.As<EncodableMap>();
    if (*category.Find("id")->As<std::string>() == id) return Number(category, "totalBytes");
  }
  return -1;
}

using JunkPlantedTest = volmera_test::JunkFolderTest;

TEST_F(JunkPlantedTest, PlantedLinksAndFoldersMeasureNothingAndLoseNothing) {
  for (const PlantedCase& planted : kPlantedCases) {
    SCOPED_TRACE(planted.name);
    if (planted.needsOtherUser && geteuid() != 0) {
      std::cout << "skipped \"" << planted.name << "\": handing files to another user needs root\n";
      continue;
    }
    const fs::path caseRoot = root() / planted.category / std::to_string(&planted - kPlantedCases);
    fs::create_directories(caseRoot);
    Scene scene(caseRoot);
    // The drive's own categories are listed for a drive other than the system drive.
    scene.fixture.value.drive.systemDrive = !IsDriveCategory(planted.category);
    planted.plant(scene);
    const auto before = FilesBelow(scene.root);

    const JunkSurroundings& surroundings = scene.AtThisCall();
    ASSERT_TRUE(volmera_test::AllInside(surroundings, scene.root));
    EXPECT_EQ(MeasuredBytes(surroundings, planted.category), 0);
    const EncodableMap summary = PerformCleanup({planted.category}, scene.AtThisCall());
    EXPECT_EQ(Number(summary, "bytesCleaned"), 0);
    EXPECT_EQ(Number(summary, "itemsDeleted"), 0);
    EXPECT_EQ(FilesBelow(scene.root), before);
  }
}

// The same folders untouched by anyone else are cleaned: the refusals above come from what was
// planted, not from the layout. The user's own link to a temporary folder is the user's choice.
TEST_F(JunkPlantedTest, TheSameFoldersUnplantedAreCleaned) {
  Scene scene(root());
  fs::create_directory_symlink(scene.root / "temp", scene.root / "home/tmp");
  scene.environment.Set("TMPDIR", (scene.root / "home/tmp").string());
  MakeFile(scene.cache() / "google-chrome/Default/Cache/c", 10);
  MakeFile(scene.cache() / "thumbnails/large/t.png", 20);
  MakeFile(scene.root / "temp/work.bin", 30);
  // A drive root's junk counts once it has been left alone for a day.
  for (const std::string& file :
       {MakeFile(scene.drive() / "Temp/setup.log", 40), MakeFile(scene.drive() / "found.000/file0000.chk", 50)}) {
    volmera_test::Age(file, 2 * 24 * 60 * 60);
  }
  const auto outside = FilesBelow(scene.outside());

  const JunkSurroundings& surroundings = scene.AtThisCall();
  ASSERT_TRUE(volmera_test::AllInside(surroundings, scene.root));
  const std::vector<std::pair<std::string, int64_t>> expected = {
      {"chrome_cache", 10}, {"thumbnail_cache", 20}, {"user_temp", 30}};
  for (const auto& [id, bytes] : expected) EXPECT_EQ(MeasuredBytes(surroundings, id), bytes) << id;
  const EncodableMap summary =
      PerformCleanup({"chrome_cache", "thumbnail_cache", "user_temp", "drive_temp", "chkdsk_fragments"},
                     scene.AtThisCall());
  EXPECT_EQ(Number(summary, "bytesCleaned"), 10 + 20 + 30 + 40 + 50);
  EXPECT_EQ(FilesBelow(scene.outside()), outside);
}

// A category folder that is a mount (another folder bound over it), and a temporary or cache
// folder that is one, show someone else's tree: nothing in it is counted or deleted. A whole
// file system mounted as the temporary folder (a tmpfs /tmp) is the folder itself, and cleaned.
TEST_F(JunkPlantedTest, FoldersBoundFromElsewhereAreLeftAlone) {
  if (geteuid() != 0) GTEST_SKIP() << "making a bind mount needs root";
  Scene scene(root());
  fs::create_directories(scene.cache() / "thumbnails");
  fs::create_directories(scene.cache() / "google-chrome/Default/Cache");
  const fs::path temp = scene.root / "temp";
  const auto before = FilesBelow(scene.outside());
  using Binds = std::vector<std::pair<fs::path, fs::path>>;
  const std::vector<std::pair<const char*, Binds>> setups = {
      {"at the category folders and as TMPDIR",
       {{scene.outside() / "Documents", scene.cache() / "thumbnails"},
        {scene.outside() / "profile", scene.cache() / "google-chrome"},
        {scene.outside() / "etc", temp}}},
      {"as XDG_CACHE_HOME", {{scene.outside() / "cachetree", scene.cache()}}},
  };
  const std::string problem = volmera_test::RunWithPrivateMounts([&]() -> std::string {
    for (const auto& [name, binds] : setups) {
      for (const auto& [from, onto] : binds) {
        if (::mount(from.c_str(), onto.c_str(), nullptr, MS_BIND, nullptr) != 0) return "cannot bind " + from.string();
      }
      const JunkSurroundings& surroundings = scene.AtThisCall();
      for (const char* id : {"thumbnail_cache", "chrome_cache", "user_temp"}) {
        if (MeasuredBytes(surroundings, id) != 0) return std::string(name) + ": a bound tree was measured in " + id;
      }
      (void)PerformCleanup({"thumbnail_cache", "chrome_cache", "user_temp"}, scene.AtThisCall());
      if (FilesBelow(scene.outside()) != before) return std::string(name) + ": a bound tree lost files";
      for (auto bind = binds.rbegin(); bind != binds.rend(); ++bind) {
        if (::umount(bind->second.c_str()) != 0) return "cannot unmount " + bind->second.string();
      }
    }
    if (::mount("tmpfs", temp.c_str(), "tmpfs", 0, "mode=0700") != 0) return "cannot mount a tmpfs";
    MakeFile(temp / "work.bin", 30);
    if (MeasuredBytes(scene.AtThisCall(), "user_temp") != 30) return "a tmpfs temporary folder was not measured";
    (void)PerformCleanup({"user_temp"}, scene.AtThisCall());
    return fs::exists(temp / "work.bin") ? "a tmpfs temporary folder was not cleaned" : "";
  });
  if (problem == volmera_test::kNoMountNamespace) GTEST_SKIP() << problem;
  EXPECT_EQ(problem, "");
  EXPECT_EQ(FilesBelow(scene.outside()), before);
}

}  // namespace
}  // namespace volmera_host
