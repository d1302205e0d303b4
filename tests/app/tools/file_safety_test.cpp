// The safety rating and the large-file categories, over paths as the native side sends them.
#include <cstdlib>
#include <map>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "app/features/large_files/file_safety.h"

namespace volmera {
namespace {

// Sets environment variables for one test and puts their old values back after it.
class EnvironmentGuard {
 public:
  EnvironmentGuard() = default;
  EnvironmentGuard(const EnvironmentGuard&) = delete;
  // Puts back every variable this guard touched: a saved value is written again with overwrite on,
  // and a variable that had none before is removed.
  ~EnvironmentGuard() {
    for (const auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1); else unsetenv(name.c_str());
    }
  }
  // Saves before writing, so the value recorded is the one from before the test.
  void set(const char* name, const char* value) {
    save(name);
    setenv(name, value, 1);
  }
  void unset(const char* name) {
    save(name);
    unsetenv(name);
  }

 private:
  // Only the first touch of a name is recorded; a second set in the same test would otherwise save
  // the test's own value, and the destructor would restore that instead of the original.
  void save(const char* name) {
    if (saved_.contains(name)) return;
    const char* value = std::getenv(name);
    // nullopt marks a variable that was absent, so the destructor can tell it from one set to an
    // empty text.
    saved_[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  }
  // Keyed by name, holding the pre-test value or nullopt.
  std::map<std::string, std::optional<std::string>> saved_;
};

// Mirrors how a path arrives: the name starts after whichever separator comes last, and
// lastIndexOf gives -1 when there is none, so mid(0) keeps the whole path. "D:\\src.tar.gz" yields
// name "src.tar.gz" and extension "gz"; "C:\\swapfile" has no dot and an empty extension.
FileNode fileAt(const QString& path) {
  FileNode file;
  file.path = path;
  const qsizetype slash = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
  file.name = path.mid(slash + 1);
  const qsizetype dot = file.name.lastIndexOf('.');
  file.extension = dot < 0 ? QString() : file.name.mid(dot + 1);
  return file;
}

// The folder outranks the extension: a .log under Program Files rates systemApp while one under
// Windows\Temp is safeToClear, and the same .exe rates installer or personalMedia by its name.
// Either separator and any letter case match.
TEST(ClassifyFileSafety, RatesByFolderExtensionAndName) {
  const struct {
    const char* path;
    FileSafetyLevel level;
  } cases[] = {
      {"C:\\Windows\\System32\\drivers\\x.sys", FileSafetyLevel::systemApp},
      {"c:/windows/system32/drivers/x.sys", FileSafetyLevel::systemApp},
      {"C:\\Windows\\Temp\\setup.log", FileSafetyLevel::safeToClear},
      {"C:\\Windows\\SoftwareDistribution\\Download\\abc\\update.cab", FileSafetyLevel::safeToClear},
      {"C:\\Program Files\\Tool\\trace.log", FileSafetyLevel::systemApp},
      {"C:\\Program Files\\Tool\\crash.dmp", FileSafetyLevel::safeToClear},
      {"C:\\Users\\u\\AppData\\Local\\Browser\\User Data\\Default\\Cache\\Cache_Data\\f_00001a",
       FileSafetyLevel::safeToClear},
      {"C:\\Users\\u\\AppData\\Local\\Packages\\App\\LocalState\\data.db", FileSafetyLevel::systemApp},
      {"D:\\Installers\\tool-Setup-2.1.exe", FileSafetyLevel::installer},
      {"D:\\Tools\\portable.exe", FileSafetyLevel::personalMedia},
      {"D:\\Backup\\photos.7z", FileSafetyLevel::archive},
      {"D:\\Media\\film.mkv", FileSafetyLevel::personalMedia},
      {"D:\\Images\\disk.iso", FileSafetyLevel::installer},
      {"C:\\ProgramData\\Vendor\\big.bin", FileSafetyLevel::systemApp},
      {"C:\\WindowsApps\\pkg\\file.dat", FileSafetyLevel::systemApp},
      {"D:\\Temp\\x.log", FileSafetyLevel::safeToClear},
      {"C:\\Program Files\\Tool\\notes.bak", FileSafetyLevel::systemApp},
      {"C:\\home\\me\\.gradle\\caches\\x.jar", FileSafetyLevel::safeToClear},
  };
  for (const auto& c : cases) {
    // The one-argument form of classifyFileSafety, with no Linux places given.
    EXPECT_EQ(classifyFileSafety(fileAt(QString::fromUtf8(c.path))), c.level) << c.path;
  }
}

// A Linux machine's folders as the rating reads them from the environment.
const LinuxUserFolders kMe{.home = "/home/me",
                           .cache = "/home/me/.cache",
                           .data = "/home/me/.local/share",
                           .temp = "/home/me/build-tmp"};

// The Linux folders are matched under drive C only, as exact path prefixes. A listed swap file
// matches only by its full name: "C:\\data\\my swap" is systemApp, but "my swap.img" falls back to
// its extension and rates installer.
TEST(ClassifyFileSafety, KnowsALinuxSystemsFoldersWhereTheyStand) {
  // The kernel swaps to "/data/my swap" and "/var/tmp/swap.bin" besides.
  const SafetyPlaces places(kMe, {"/data/my swap", "/var/tmp/swap.bin"});
  const struct {
    const char* path;
    FileSafetyLevel level;
  } cases[] = {
      // The system's and its programs' folders at the root of drive C, whatever the file.
      {"C:\\usr\\lib\\x86_64-linux-gnu\\libLLVM-15.so.1", FileSafetyLevel::systemApp},
      {"C:\\usr\\local\\cuda-13.0\\lib\\libcublasLt.so.13", FileSafetyLevel::systemApp},
      {"C:/usr/lib/jvm/java-17/lib/modules", FileSafetyLevel::systemApp},
      {"C:\\usr\\share\\doc\\tool\\changelog.log", FileSafetyLevel::systemApp},
      {"C:\\usr\\lib\\python3\\dist-packages\\pkg\\cache\\model.bin", FileSafetyLevel::systemApp},
      {"C:\\lib\\modules\\6.1.0-13-amd64\\kernel\\big.ko", FileSafetyLevel::systemApp},
      {"C:\\lib64\\ld-linux-x86-64.so.2", FileSafetyLevel::systemApp},
      {"C:\\boot\\initrd.img-6.1.0-13-amd64", FileSafetyLevel::systemApp},
      {"C:\\etc\\ssl\\certs\\ca-certificates.crt", FileSafetyLevel::systemApp},
      {"C:\\opt\\tf-plugins\\registry\\aws\\terraform-provider-aws_v5.100.0_x5", FileSafetyLevel::systemApp},
      {"C:\\opt\\tool\\setup.exe", FileSafetyLevel::systemApp},
      {"C:\\var\\lib\\snapd\\snaps\\core22_1380.snap", FileSafetyLevel::systemApp},
      {"C:\\snap\\code\\170\\usr\\share\\code\\code", FileSafetyLevel::systemApp},
      {"C:\\var\\lib\\flatpak\\repo\\objects\\ab\\cdef.file", FileSafetyLevel::systemApp},
      {"C:\\home\\me\\.local\\share\\flatpak\\repo\\objects\\ab\\cdef.file", FileSafetyLevel::systemApp},
      {"C:\\var\\lib\\docker\\overlay2\\x\\diff\\data.tmp", FileSafetyLevel::systemApp},
      // All of /var is the system's state, its logs and spools included.
      {"C:\\var\\log\\decoy.log", FileSafetyLevel::systemApp},
      {"C:\\var\\spool\\cron\\crontabs\\root", FileSafetyLevel::systemApp},
      {"C:\\var\\crash\\_usr_bin_tool.1000.crash", FileSafetyLevel::systemApp},
      // The swap files, whatever their extension says.
      {"C:\\swapfile", FileSafetyLevel::systemApp},
      {"C:\\swap.img", FileSafetyLevel::systemApp},
      {"C:\\data\\my swap", FileSafetyLevel::systemApp},
      {"C:\\data\\my swap.img", FileSafetyLevel::installer},
      {"C:\\var\\tmp\\swap.bin", FileSafetyLevel::systemApp},
      // The temporary and cache folders, the user's own included.
      {"C:\\tmp\\render-01.bin", FileSafetyLevel::safeToClear},
      {"C:\\var\\tmp\\systemd-private-x\\large.img", FileSafetyLevel::safeToClear},
      {"C:\\var\\cache\\apt\\archives\\llvm-15_1.0_amd64.deb", FileSafetyLevel::safeToClear},
      {"C:\\var\\cache\\fontconfig\\x.cache-8", FileSafetyLevel::safeToClear},
      {"C:\\home\\me\\.cache\\huggingface\\hub\\model.safetensors", FileSafetyLevel::safeToClear},
      {"C:\\home\\me\\build-tmp\\cc1plus.o", FileSafetyLevel::safeToClear},
      // Anchored where they stand: the same names elsewhere are the user's.
      {"C:\\home\\me\\usr\\lib\\libmine.so", FileSafetyLevel::personalMedia},
      {"C:\\home\\me\\opt\\tool.bin", FileSafetyLevel::personalMedia},
      {"C:\\home\\me\\snap\\firefox\\common\\video.mp4", FileSafetyLevel::personalMedia},
      {"C:\\home\\me\\tmp\\notes.bin", FileSafetyLevel::personalMedia},
      {"C:\\home\\other\\.cache\\blob.bin", FileSafetyLevel::personalMedia},
      {"C:\\home\\me\\.cache-old\\blob.bin", FileSafetyLevel::personalMedia},
      {"C:\\usr2\\data.bin", FileSafetyLevel::personalMedia},
      {"C:\\Usr\\data.bin", FileSafetyLevel::personalMedia},
      {"D:\\usr\\lib\\libx.so", FileSafetyLevel::personalMedia},
      {"D:\\tmp\\data.bin", FileSafetyLevel::personalMedia},
      {"C:\\home\\me\\Videos\\holiday.mkv", FileSafetyLevel::personalMedia},
      {"C:\\home\\me\\Music\\album.flac", FileSafetyLevel::personalMedia},
      {"C:\\home\\me\\Downloads\\debian-12.iso", FileSafetyLevel::installer},
      {"C:\\home\\me\\Backup\\photos.tar", FileSafetyLevel::archive},
      // The drive letter in any case, as the channel may write it.
      {"c:\\usr\\bin\\tool", FileSafetyLevel::systemApp},
      {"c:/tmp/x.bin", FileSafetyLevel::safeToClear},
      // The Windows markers stay: a Windows partition mounted as a drive shows them.
      {"E:\\Windows\\System32\\big.dll", FileSafetyLevel::systemApp},
      {"E:\\Program Files\\Tool\\tool.dat", FileSafetyLevel::systemApp},
      {"E:\\Users\\u\\AppData\\Local\\Temp\\x.bin", FileSafetyLevel::safeToClear},
  };
  // The same cases are rated against places built from kMe and the two swap paths.
  for (const auto& c : cases) {
    EXPECT_EQ(classifyFileSafety(fileAt(QString::fromUtf8(c.path)), places), c.level) << c.path;
  }
}

// A TMPDIR equal to home, holding home, at the root or relative is dropped, leaving temp empty, so
// a file in home keeps its personal rating. Otherwise a trailing slash is trimmed, and
// XDG_DATA_HOME, when unset, becomes home plus "/.local/share".
TEST(ClassifyFileSafety, ATemporaryFolderThatHoldsTheHomeIsNoTemporaryFolder) {
  // All four variables this test sets or unsets are put back when the guard is destroyed.
  EnvironmentGuard guard;
  guard.set("HOME", "/home/me");
  guard.set("XDG_CACHE_HOME", "/srv/cache/me/");
  guard.unset("XDG_DATA_HOME");
  const FileNode inHome = fileAt("C:\\home\\me\\Videos\\film.bin");
  for (const char* tmpdir : {"/home/me", "/home/me/", "/home", "/", "relative/tmp"}) {
    // Setting TMPDIR again in the loop leaves its saved pre-test value as it was, since only the
    // first set records it.
    guard.set("TMPDIR", tmpdir);
    const LinuxUserFolders folders = LinuxUserFolders::fromEnvironment();
    EXPECT_TRUE(folders.temp.empty()) << tmpdir;
    EXPECT_EQ(classifyFileSafety(inHome, SafetyPlaces(folders)), FileSafetyLevel::personalMedia) << tmpdir;
  }
  guard.set("TMPDIR", "/home/me/.tmp/");
  const LinuxUserFolders folders = LinuxUserFolders::fromEnvironment();
  EXPECT_EQ(folders.temp, "/home/me/.tmp");
  // The trailing slash of XDG_CACHE_HOME is trimmed like TMPDIR's.
  EXPECT_EQ(folders.cache, "/srv/cache/me");
  EXPECT_EQ(folders.data, "/home/me/.local/share");
  const SafetyPlaces places(folders);
  EXPECT_EQ(classifyFileSafety(fileAt("C:\\home\\me\\.tmp\\a.bin"), places), FileSafetyLevel::safeToClear);
  EXPECT_EQ(classifyFileSafety(fileAt("C:\\srv\\cache\\me\\b.bin"), places), FileSafetyLevel::safeToClear);
  // Once XDG_CACHE_HOME points elsewhere, the default "~/.cache" is no longer a cache folder, and
  // its file stays personal.
  EXPECT_EQ(classifyFileSafety(fileAt("C:\\home\\me\\.cache\\c.bin"), places), FileSafetyLevel::personalMedia);
}

// Each level has a label and a badge label, and the two can differ.
TEST(ClassifyFileSafety, EveryLevelHasItsTexts) {
  EXPECT_STREQ(textsOf(FileSafetyLevel::safeToClear).badgeLabel, "Safe to Clear");
  EXPECT_STREQ(textsOf(FileSafetyLevel::systemApp).label, "System / Protected");
  EXPECT_STREQ(textsOf(FileSafetyLevel::personalMedia).badgeLabel, "Personal File");
}

// A file may belong to several categories at once: a temporary log is both "safeToClear" and
// "other".
TEST(LargeFileCategory, MembershipByExtensionAndRating) {
  const FileNode temporaryLog = fileAt("C:\\Windows\\Temp\\setup.log");
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::safeToClear, temporaryLog));
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::other, temporaryLog));
  EXPECT_FALSE(belongsToCategory(LargeFileCategory::document, temporaryLog));

  const FileNode portable = fileAt("D:\\Tools\\portable.exe");
  // An .exe counts as an installer by its extension even though the rating of this path is
  // personalMedia, and then it is no longer "other".
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::installer, portable));
  EXPECT_FALSE(belongsToCategory(LargeFileCategory::other, portable));

  // Extension case is ignored ("MP4"); a file with no extension falls under "other" and, like
  // every file, "all".
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::video, fileAt("D:\\Media\\CLIP.MP4")));
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::other, fileAt("D:\\Media\\README")));
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::all, fileAt("D:\\Media\\README")));
  // Exact extensions only: "tar.gz" is an archive by its last part, "mp4x" is no video.
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::archive, fileAt("D:\\src.tar.gz")));
  // Only the text after the last dot counts, so "mp4x" matches no video extension.
  EXPECT_FALSE(belongsToCategory(LargeFileCategory::video, fileAt("D:\\x.mp4x")));
  EXPECT_EQ(label(LargeFileCategory::archive), "Archives & ZIPs");
}

}  // namespace
}  // namespace volmera
