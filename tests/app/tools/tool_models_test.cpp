// Reading the tool replies into their records.
#include <gtest/gtest.h>

#include <ostream>

#include "app/core/errors/type_error.h"
#include "app/core/utils/path_key.h"
#include "app/models/cleanup_category_item.h"
#include "app/models/disk_search_result.h"
#include "app/models/duplicate_group.h"
#include "app/models/installed_app.h"

inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// The first two paths differ only in the drive letter's case and in their separators, so they
// share one comparison key and only the first is kept. The blank path is dropped, and "count" is
// not used to decide how many items there are. Dates are matched to paths by their index in the
// reply, not by their index among the kept items: C:\B\x.bin is at index 3, so it takes 400.7,
// which is cut to 400. wastedBytes arrives as int32 and is still read.
TEST(DuplicateGroupFromMap, KeepsOneItemPerFileAndPairsDatesByReplyPosition) {
  const DuplicateGroup group = DuplicateGroup::fromMap(EncodableMap{
      {"hash", "ab12"},
      {"fileSize", int64_t{4096}},
      {"wastedBytes", int32_t{8192}},
      {"count", int32_t{3}},
      {"paths", EncodableList{"C:\\A\\x.bin", "c:/A//x.bin", "", "C:\\B\\x.bin"}},
      {"dates", EncodableList{int64_t{100}, int64_t{200}, int64_t{300}, 400.7}},
  });
  EXPECT_EQ(group.hash, "ab12");
  EXPECT_EQ(group.fileSize, 4096);
  EXPECT_EQ(group.wastedBytes, 8192);
  ASSERT_EQ(group.items.size(), 2u);
  EXPECT_EQ(group.items[0], (DuplicateItem{"C:\\A\\x.bin", 100, false}));
  EXPECT_EQ(group.items[1], (DuplicateItem{"C:\\B\\x.bin", 400, true}));
}

// Only the drive letter is folded, so X.bin, x.bin and "x.bin " with its trailing blank are three
// separate files. The reply has one date, so paths at index 1 and 2 get 0 instead of failing. An
// empty map gives an empty group with no hash.
TEST(DuplicateGroupFromMap, MissingDatesGiveZeroAndFilesDifferingInCaseStayApart) {
  const DuplicateGroup group = DuplicateGroup::fromMap(EncodableMap{
      {"paths", EncodableList{"C:\\d\\X.bin", "C:\\d\\x.bin", "C:\\d\\x.bin "}},
      {"dates", EncodableList{int64_t{5}}},
  });
  ASSERT_EQ(group.items.size(), 3u);
  EXPECT_EQ(group.items[0].modifiedTime, 5);
  EXPECT_EQ(group.items[1].modifiedTime, 0);
  EXPECT_EQ(group.items[2].modifiedTime, 0);
  EXPECT_TRUE(DuplicateGroup::fromMap(EncodableMap{}).items.empty());
  EXPECT_EQ(DuplicateGroup::fromMap(EncodableMap{}).hash, "");
}

// A value of the wrong kind anywhere throws TypeError for the whole group instead of being
// skipped. That covers a number inside "paths", a string inside "dates", and a plain string where
// the "paths" list should be.
TEST(DuplicateGroupFromMap, WrongKindsFailTheWholeGroup) {
  EXPECT_THROW(DuplicateGroup::fromMap(EncodableMap{{"paths", EncodableList{int32_t{1}}}}), TypeError);
  EXPECT_THROW(DuplicateGroup::fromMap(EncodableMap{{"paths", EncodableList{"C:\\a"}}, {"dates", EncodableList{"x"}}}),
               TypeError);
  EXPECT_THROW(DuplicateGroup::fromMap(EncodableMap{{"paths", "C:\\a"}}), TypeError);
}

// The group's copyWith replaces only the items and keeps hash and wastedBytes. The item's
// copyWith(true) changes only the selection and keeps the path.
TEST(DuplicateGroupCopy, ReplacesOnlyWhatIsGiven) {
  const DuplicateGroup group{"h", 10, 20, {{"C:\\a", 1, false}}};
  const DuplicateGroup changed = group.copyWith({group.items[0].copyWith(true)});
  EXPECT_EQ(changed.hash, "h");
  EXPECT_EQ(changed.wastedBytes, 20);
  EXPECT_TRUE(changed.items[0].isSelected);
  EXPECT_EQ(changed.items[0].path, "C:\\a");
}

// As the cases show, the drive letter is lowercased, every "/" becomes "\", and runs of separators
// shrink to one, so "C:\\\\/Users" gives "c:\Users" and a leading "\\\\" also shrinks to one. A
// path made only of blanks gives "", but a path with content keeps its blanks, and its drive
// letter stays uppercase when it is not the first character.
TEST(PathComparisonKey, FoldsSeparatorsAndDriveLetterOnly) {
  const struct {
    const char* path;
    const char* key;
  } cases[] = {
      {"C:\\Users\\Me", "c:\\Users\\Me"},
      {"c:/Users//Me", "c:\\Users\\Me"},
      {"C:\\\\/Users", "c:\\Users"},
      {"  ", ""},
      {"", ""},
      {" C:\\a ", " C:\\a "},
      {"\\\\server\\share", "\\server\\share"},
  };
  for (const auto& c : cases) EXPECT_EQ(pathComparisonKey(c.path), c.key) << c.path;
}

// All seven compared fields are read as sent, and 1 << 20 gives 1048576 bytes. displayIcon does
// not take part in the comparison, but it is still type-checked: a number there throws. An empty
// map gives a default app.
TEST(InstalledAppFromMap, ReadsEveryFieldAndChecksTheIcon) {
  const InstalledApp app = InstalledApp::fromMap(EncodableMap{
      {"displayName", "Editor"},
      {"displayVersion", "2.1"},
      {"publisher", "Maker"},
      {"installLocation", "C:\\opt\\editor"},
      {"uninstallString", "C:\\opt\\editor\\uninstall --all"},
      {"installDate", "20240131"},
      {"estimatedSizeBytes", int32_t{1 << 20}},
      {"displayIcon", "C:\\opt\\editor\\icon.png"},
  });
  EXPECT_EQ(app, (InstalledApp{"Editor", "2.1", "Maker", "C:\\opt\\editor", "C:\\opt\\editor\\uninstall --all",
                               "20240131", 1 << 20}));
  EXPECT_EQ(InstalledApp::fromMap(EncodableMap{}), InstalledApp{});
  EXPECT_THROW(InstalledApp::fromMap(EncodableMap{{"displayIcon", int32_t{3}}}), TypeError);
}

// sizeBytes of 5,000,000,000 is larger than any int32 and must come through as int64. A
// modifiedTime of 1,700,000,000 seconds is 22:13:20 UTC on that day, and the test binary's fixed
// TZ turns it into 23:13:20 local time. detectedCategory matches "JPG" to images without regard to
// case.
TEST(DiskSearchResultFromMap, ReadsFieldsWithDefaults) {
  const DiskSearchResult hit = DiskSearchResult::fromMap(EncodableMap{
      {"path", "C:\\pics\\Cat.JPG"}, {"name", "Cat.JPG"}, {"extension", "JPG"},
      {"sizeBytes", int64_t{5'000'000'000}}, {"allocatedBytes", int64_t{4096}},
      {"modifiedTime", int64_t{1'700'000'000}}, {"isDirectory", false},
  });
  EXPECT_EQ(hit.sizeBytes, 5'000'000'000);
  EXPECT_EQ(hit.allocatedBytes, 4096);
  EXPECT_EQ(hit.extension, "JPG");  // kept as sent; only detection folds case
  EXPECT_EQ(hit.detectedCategory(), SearchCategory::images);
  EXPECT_EQ(hit.modifiedDateTime(), QDateTime(QDate(2023, 11, 14), QTime(23, 13, 20)));  // Berlin, UTC+1

  // Missing keys give zero sizes and times and a non-directory, but isDirectory sent as a string
  // throws.
  const DiskSearchResult bare = DiskSearchResult::fromMap(EncodableMap{});
  EXPECT_EQ(bare.modifiedTime, 0);
  EXPECT_EQ(bare.allocatedBytes, 0);
  EXPECT_FALSE(bare.isDirectory);
  EXPECT_THROW(DiskSearchResult::fromMap(EncodableMap{{"isDirectory", "yes"}}), TypeError);
}

// As the cases show, a path that holds any backslash is cut at its last backslash, even when a
// slash comes after it, so "C:\home/me" gives "C:". A path with no backslash is cut at its last
// slash, and a path with neither separator is returned unchanged.
TEST(DiskSearchResult, ParentDirectory) {
  const struct {
    const char* path;
    const char* parent;
  } cases[] = {
      {"C:\\a.txt", "C:"},
      {"C:\\home\\me\\a.txt", "C:\\home\\me"},
      {"C:/home/me/a.txt", "C:/home/me"},
      {"C:\\home/me", "C:"},
      {"a.txt", "a.txt"},
  };
  for (const auto& c : cases) {
    DiskSearchResult hit;
    hit.path = QString::fromUtf8(c.path);
    EXPECT_EQ(hit.parentDirectory(), c.parent) << c.path;
  }
}

// Extensions are matched without regard to case, as "HEIC" shows. Each extension here lands in
// exactly one list. An unknown or empty extension gives SearchCategory::all, which lists no
// extensions of its own.
TEST(SearchCategory, DetectionTriesTheListsInOrder) {
  const struct {
    const char* extension;
    SearchCategory category;
  } cases[] = {
      {"pdf", SearchCategory::documents}, {"HEIC", SearchCategory::images}, {"3gp", SearchCategory::videos},
      {"opus", SearchCategory::audio},    {"7z", SearchCategory::archives}, {"bat", SearchCategory::code},
      {"cmd", SearchCategory::apps},      {"xyz", SearchCategory::all},     {"", SearchCategory::all},
  };
  for (const auto& c : cases) EXPECT_EQ(searchCategoryOfExtension(c.extension), c.category) << c.extension;
  EXPECT_EQ(label(SearchCategory::apps), "Applications");
  EXPECT_EQ(label(SearchCategory::all), "All Files");
  EXPECT_TRUE(extensions(SearchCategory::all).isEmpty());
}

// A missing group becomes "System", and a new item starts safe and selected. itemCount sent as the
// double 3.0 is read as 3, but isSafe sent as a number throws.
TEST(CleanupCategoryItemFromMap, DefaultsAndStartsSelected) {
  const CleanupCategoryItem item = CleanupCategoryItem::fromMap(
      EncodableMap{{"id", "temp"}, {"name", "Temporary Files"}, {"totalBytes", int64_t{12}}, {"itemCount", 3.0}});
  EXPECT_EQ(item.group, "System");
  EXPECT_TRUE(item.isSafe);
  EXPECT_TRUE(item.isSelected);
  EXPECT_EQ(item.itemCount, 3);
  // copyWith(false) clears only the selection, so the group and isSafe values read from the map
  // stay as they were.
  const CleanupCategoryItem unsafe =
      CleanupCategoryItem::fromMap(EncodableMap{{"group", "Browsers"}, {"isSafe", false}}).copyWith(false);
  EXPECT_EQ(unsafe.group, "Browsers");
  EXPECT_FALSE(unsafe.isSafe);
  EXPECT_FALSE(unsafe.isSelected);
  EXPECT_THROW(CleanupCategoryItem::fromMap(EncodableMap{{"isSafe", int32_t{1}}}), TypeError);
}

// Inside breakdown, an entry that is not a map is skipped, and an empty map gives a default
// summary, so three entries give two. A breakdown that is not a list gives an empty breakdown. A
// field of the wrong kind inside a map entry still throws.
TEST(CleanupSummaryResultFromMap, BreakdownTakesOnlyMaps) {
  const CleanupSummaryResult result = CleanupSummaryResult::fromMap(EncodableMap{
      {"bytesCleaned", int64_t{3000}},
      {"itemsDeleted", int32_t{7}},
      {"errorsCount", int32_t{1}},
      {"breakdown", EncodableList{EncodableMap{{"id", "temp"}, {"name", "Temp"}, {"bytes", int64_t{3000}},
                                               {"itemCount", int32_t{7}}},
                                  "not a map", EncodableMap{}}},
  });
  EXPECT_EQ(result.bytesCleaned, 3000);
  EXPECT_EQ(result.itemsDeleted, 7);
  EXPECT_EQ(result.errorsCount, 1);
  ASSERT_EQ(result.breakdown.size(), 2u);
  EXPECT_EQ(result.breakdown[0], (CategoryCleanupSummary{"temp", "Temp", 3000, 7}));
  EXPECT_EQ(result.breakdown[1], CategoryCleanupSummary{});

  EXPECT_TRUE(CleanupSummaryResult::fromMap(EncodableMap{{"breakdown", "none"}}).breakdown.empty());
  EXPECT_TRUE(CleanupSummaryResult::fromMap(EncodableMap{}).breakdown.empty());
  EXPECT_THROW(CleanupSummaryResult::fromMap(EncodableMap{{"breakdown", EncodableList{EncodableMap{{"bytes", "x"}}}}}),
               TypeError);
}

}  // namespace
}  // namespace volmera
