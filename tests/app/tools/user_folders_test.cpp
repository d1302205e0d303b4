// Where the tools look by default: the presented form of local folders and the Downloads folder
// from the user's XDG folder list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/features/file_tools/user_folders.h"
#include "app/services/app_folders.h"

namespace volmera {
namespace {

// "/" is shown as drive C:, and every slash becomes a backslash. A trailing separator is dropped
// everywhere except on the root itself, which stays "C:\".
TEST(PresentedPath, RootFileSystemIsDriveC) {
  EXPECT_EQ(presentedPath("/home"), "C:\\home");
  EXPECT_EQ(presentedPath("/home/me/Downloads/"), "C:\\home\\me\\Downloads");
  EXPECT_EQ(presentedPath("/"), "C:\\");
}

// The home folder here is the scratch home that the test binary sets itself. As the cases show, a
// missing, relative or unquoted entry falls back to Downloads under home. $HOME is expanded,
// escaped quotes are unescaped, and when an entry appears twice the last one wins.
TEST(DownloadsFolder, ReadsTheUserDirsEntry) {
  const std::filesystem::path home = homeFolder();
  const std::filesystem::path dirs = configHomeFolder() / "user-dirs.dirs";
  std::filesystem::create_directories(dirs.parent_path());
  const struct {
    const char* content;
    std::filesystem::path expected;
  } cases[] = {
      {"", home / "Downloads"},
      {"# comment\nXDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n", home / "Fetched"},
      {"XDG_DOWNLOAD_DIR=\"/srv/in box\"\n", "/srv/in box"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/a \\\"b\\\"\"\n", home / "a \"b\""},
      {"XDG_DOWNLOAD_DIR=\"relative/path\"\n", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=$HOME/unquoted\n", home / "Downloads"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/first\"\nXDG_DOWNLOAD_DIR=\"$HOME/last\"\n", home / "last"},
  };
  for (const auto& c : cases) {
    // The temporary stream is closed at the end of the statement, so the file is flushed before
    // downloadsFolder reads it.
    std::ofstream(dirs, std::ios::trunc) << c.content;
    EXPECT_EQ(downloadsFolder(), c.expected) << c.content;
  }
  // Without the file, the result falls back to Downloads under home.
  std::filesystem::remove(dirs);
  EXPECT_EQ(downloadsFolder(), home / "Downloads");
}

}  // namespace
}  // namespace volmera
