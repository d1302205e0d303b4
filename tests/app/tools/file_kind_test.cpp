// Every screen reads an extension's kind from one table, so they agree on it.
#include <gtest/gtest.h>

#include <optional>

#include "app/features/large_files/file_safety.h"
#include "app/features/large_files/large_files_texts.h"
#include "app/features/storage/storage_rules.h"
#include "app/models/disk_search_result.h"
#include "app/models/file_kind.h"

namespace volmera {
namespace {

// Sets only extension, name and path, and builds the name as "x." plus the extension exactly as
// the table spells it, so mixed case such as "M4V" or "Iso" reaches every classifier unchanged.
FileNode fileWithExtension(const char* extension) {
  FileNode file;
  file.extension = QString::fromUtf8(extension);
  file.name = "x." + file.extension;
  file.path = "D:\\Downloads\\" + file.name;
  return file;
}

TEST(FileKind, TheScreensAgreeOnEachExtension) {
  const struct {
    const char* extension;
    std::optional<TileColour> tile;  // none: the colour of its place
    LargeFileCategory largeFiles;
    SearchCategory detected;
    FileSafetyLevel rating;
  } cases[] = {
      {"M4V", TileColour::purple, LargeFileCategory::video, SearchCategory::videos, FileSafetyLevel::personalMedia},
      {"opus", TileColour::pink, LargeFileCategory::audio, SearchCategory::audio, FileSafetyLevel::personalMedia},
      {"psd", TileColour::orange, LargeFileCategory::document, SearchCategory::images, FileSafetyLevel::personalMedia},
      {"pptx", TileColour::sky, LargeFileCategory::document, SearchCategory::documents, FileSafetyLevel::personalMedia},
      {"tgz", TileColour::amber, LargeFileCategory::archive, SearchCategory::archives, FileSafetyLevel::archive},
      {"Iso", TileColour::amber, LargeFileCategory::installer, SearchCategory::archives, FileSafetyLevel::installer},
      {"deb", TileColour::red, LargeFileCategory::installer, SearchCategory::apps, FileSafetyLevel::installer},
      {"exe", TileColour::red, LargeFileCategory::installer, SearchCategory::apps, FileSafetyLevel::personalMedia},
      {"dll", TileColour::red, LargeFileCategory::other, SearchCategory::all, FileSafetyLevel::personalMedia},
      {"ts", std::nullopt, LargeFileCategory::video, SearchCategory::code, FileSafetyLevel::personalMedia},
      {"log", std::nullopt, LargeFileCategory::other, SearchCategory::all, FileSafetyLevel::safeToClear},
      {"xyz", std::nullopt, LargeFileCategory::other, SearchCategory::all, FileSafetyLevel::personalMedia},
  };
  // Default user folders and an empty swap list; the Downloads path of each file is rated here
  // with these places, as the other screens would rate it.
  const SafetyPlaces places(LinuxUserFolders{}, {});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.extension);
    const FileNode file = fileWithExtension(c.extension);
    // Where the table gives no colour, the expected tile is the one for position 2, the same index
    // passed to getNodeColor; "ts", "log" and "xyz" take this branch.
    EXPECT_EQ(getNodeColor(file, 2), c.tile ? tileColour(*c.tile) : tileColourInTurn(2));
    // Only membership in the listed category is checked; a file may also belong to others, such as
    // "other" or "safeToClear".
    EXPECT_TRUE(belongsToCategory(c.largeFiles, file));
    // SearchCategory::all is the answer for an extension with no search category of its own, as
    // "dll", "log" and "xyz" show.
    EXPECT_EQ(searchCategoryOfExtension(file.extension), c.detected);
    EXPECT_EQ(classifyFileSafety(file, places), c.rating);
  }
}

TEST(FileKind, AnExtensionOfTwoKindsIsListedUnderBoth) {
  // "bat" sits in both the code and the apps lists, yet the single detected category is code, and
  // the lookup for "BAT" ignores the capitals.
  EXPECT_TRUE(extensions(SearchCategory::code).contains("bat"));
  EXPECT_TRUE(extensions(SearchCategory::apps).contains("bat"));
  EXPECT_TRUE(extensions(SearchCategory::videos).contains("ts"));
  EXPECT_EQ(searchCategoryOfExtension("BAT"), SearchCategory::code);
}

TEST(FileKind, LookUpIgnoresLetterCaseAndKnowsNoStranger) {
  // findExtension has both a std::string_view and a QString overload; each is checked here to
  // match without regard to letter case.
  ASSERT_NE(findExtension(std::string_view("WebM")), nullptr);
  EXPECT_EQ(findExtension(std::string_view("WebM"))->kind, FileKind::video);
  // The QString form finds an all-capitals extension as well, and the entry carries a safety hint
  // besides its kind.
  EXPECT_EQ(findExtension(QString::fromUtf8("CRDOWNLOAD"))->safety, SafetyHint::junk);
  // The kelvin sign lowers to "k".
  ASSERT_NE(findExtension(QString::fromUtf8("M\u212AV")), nullptr);
  EXPECT_EQ(findExtension(QString::fromUtf8("M\u212AV"))->kind, FileKind::video);
  // The match is exact: an empty text, a prefix, a longer word and a non-ASCII extension all
  // return nullptr rather than a near entry.
  for (const char* stranger : {"", "mp", "mp44", "crdownloads", "\xC3\xA9"}) {
    EXPECT_EQ(findExtension(std::string_view(stranger)), nullptr) << stranger;
  }
}

}  // namespace
}  // namespace volmera
