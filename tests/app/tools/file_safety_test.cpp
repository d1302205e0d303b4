// The safety rating and the large-file categories, over paths as the native side sends them.
#include <gtest/gtest.h>

#include "app/features/large_files/file_safety.h"

namespace volmera {
namespace {

FileNode fileAt(const QString& path) {
  FileNode file;
  file.path = path;
  const qsizetype slash = std::max(path.lastIndexOf('\\'), path.lastIndexOf('/'));
  file.name = path.mid(slash + 1);
  const qsizetype dot = file.name.lastIndexOf('.');
  file.extension = dot < 0 ? QString() : file.name.mid(dot + 1);
  return file;
}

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
    EXPECT_EQ(classifyFileSafety(fileAt(QString::fromUtf8(c.path))), c.level) << c.path;
  }
}

TEST(ClassifyFileSafety, EveryLevelHasItsTexts) {
  EXPECT_STREQ(textsOf(FileSafetyLevel::safeToClear).badgeLabel, "Safe to Clear");
  EXPECT_STREQ(textsOf(FileSafetyLevel::systemApp).label, "System / Protected");
  EXPECT_STREQ(textsOf(FileSafetyLevel::personalMedia).badgeLabel, "Personal File");
}

TEST(LargeFileCategory, MembershipByExtensionAndRating) {
  const FileNode temporaryLog = fileAt("C:\\Windows\\Temp\\setup.log");
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::safeToClear, temporaryLog));
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::other, temporaryLog));
  EXPECT_FALSE(belongsToCategory(LargeFileCategory::document, temporaryLog));

  const FileNode portable = fileAt("D:\\Tools\\portable.exe");
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::installer, portable));
  EXPECT_FALSE(belongsToCategory(LargeFileCategory::other, portable));

  EXPECT_TRUE(belongsToCategory(LargeFileCategory::video, fileAt("D:\\Media\\CLIP.MP4")));
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::other, fileAt("D:\\Media\\README")));
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::all, fileAt("D:\\Media\\README")));
  // Exact extensions only: "tar.gz" is an archive by its last part, "mp4x" is no video.
  EXPECT_TRUE(belongsToCategory(LargeFileCategory::archive, fileAt("D:\\src.tar.gz")));
  EXPECT_FALSE(belongsToCategory(LargeFileCategory::video, fileAt("D:\\x.mp4x")));
  EXPECT_EQ(label(LargeFileCategory::archive), "Archives & ZIPs");
}

}  // namespace
}  // namespace volmera
