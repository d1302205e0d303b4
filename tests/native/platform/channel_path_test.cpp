#include "native/platform/channel_path.h"

#include <gtest/gtest.h>

#include "native/platform/drive_table.h"
#include "tests/native/platform/fixture_folder.h"

namespace volmera_host::platform {
namespace {

class ChannelPathTest : public ::testing::Test {
 protected:
  volmera_test::FixtureFolder fixture;
  std::string root = fixture.Folder("drive");
  DriveTable table = DriveTable::FromText("", "T=" + root);
};

TEST_F(ChannelPathTest, ChannelPathsThatNameAFileOnTheDrive) {
  struct Case {
    std::string channel;
    std::string native;
  };
  const Case cases[] = {
      {"T:\\", root},
      {"t:\\", root},
      {"T:/", root},
      {"T:\\a\\b.txt", root + "/a/b.txt"},
      {"T:/a/b", root + "/a/b"},
      {"T:\\a\\b\\", root + "/a/b"},  // one trailing separator names the same folder
      {"T:\\with space\\c:d\\...x\\ü🙂", root + "/with space/c:d/...x/ü🙂"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToNativePath(c.channel, table).value_or("<refused>"), c.native) << c.channel;
  }
}

TEST_F(ChannelPathTest, RefusesEveryFormThatCouldNameSomethingElse) {
  const std::string refused[] = {
      "",
      "T",
      "T:",                     // the drive's current folder
      "T:a\\b",                 // relative to it
      "\\a\\b",                 // relative to the current drive
      "/etc/passwd",            // a native path is not a channel path
      "\\\\server\\share\\x",   // UNC
      "//server/share/x",
      "\\\\?\\T:\\a",           // device and long-path prefixes
      "\\\\.\\PhysicalDrive0",
      "Q:\\a",                  // no such drive
      "1:\\a",
      "T:\\a\\..\\..\\etc",     // leaving the drive
      "T:\\..",
      "T:\\.\\a",
      "T:\\a\\.",
      "T:\\a\\\\b",             // an empty component
      "T:\\\\a",
      "T:\\a\\\\",
      std::string("T:\\a\0b", 6),  // a NUL would cut the native path short
      "T:\\bad\xFF",            // not UTF-8: no listing could have sent it
      "T:\\over\xC0\xAFlong",
  };
  for (const std::string& path : refused) {
    EXPECT_FALSE(ToNativePath(path, table)) << path;
  }
}

TEST_F(ChannelPathTest, NativePathsAndTheNamesThatCannotTravel) {
  struct Case {
    std::string native;
    std::optional<std::string> channel;
  };
  const Case cases[] = {
      {root, "T:\\"},
      {root + "/", "T:\\"},
      {root + "/a/b.txt", "T:\\a\\b.txt"},
      {root + "//a", "T:\\a"},
      {root + "/a\\b", std::nullopt},        // would come back as folder a, file b
      {root + "/x\xFF" "y", std::nullopt},   // would come back as another name
      {root + "/a/../b", std::nullopt},
      {root + "/./a", std::nullopt},
      {root + "x", std::nullopt},            // beside the drive, not on it
      {fixture.path(), std::nullopt},
      {"relative/a", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ToChannelPath(c.native, table), c.channel) << c.native;
  }
}

TEST_F(ChannelPathTest, EveryNameThatTravelsComesBackAsTheSameFile) {
  const std::string names[] = {"plain.txt", "with space", "c:d", "trailing.", " lead", "ü🙂", "...", "a*b?"};
  for (const std::string& name : names) {
    const std::string native = root + "/dir/" + name;
    const std::optional<std::string> channel = ToChannelPath(native, table);
    ASSERT_TRUE(channel) << name;
    EXPECT_EQ(ToNativePath(*channel, table), native) << name;
  }
}

TEST(IsRepresentableName, ValidUtf8WithoutBackslash) {
  EXPECT_TRUE(IsRepresentableName("plain"));
  EXPECT_TRUE(IsRepresentableName("日本"));
  EXPECT_FALSE(IsRepresentableName("a\\b"));
  EXPECT_FALSE(IsRepresentableName("\xFF"));
  EXPECT_FALSE(IsRepresentableName("\xED\xA0\x80"));  // a surrogate
}

}  // namespace
}  // namespace volmera_host::platform
