// What a cleanup that runs without asking takes from the Recycle Bin: only the items whose
// records say they were trashed more than a day ago, and its figures count only those.
#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

#include "native/services/junk/junk_categories.h"
#include "native/services/recycle/recycle_bin.h"
#include "tests/native/recycle/trash_fixture.h"

namespace volmera_host::testing {
namespace {

constexpr int64_t kDay = 24 * 60 * 60;

int64_t Number(const engine::EncodableMap& map, std::string_view key) { return map.Find(key)->IntegerOr(-1); }

// Rewrites the record of the trashed item `name` to say it was trashed at `when`.
void Redate(const std::string& name, std::time_t when) {
  const fs::path record = World().homeTrash / "info" / (name + ".trashinfo");
  std::ifstream in(record);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = text.find("DeletionDate=");
  ASSERT_NE(at, std::string::npos) << text;
  char date[32];
  std::tm local{};
  ::localtime_r(&when, &local);
  std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
  text.replace(at + 13, text.find('\n', at) - at - 13, date);
  std::ofstream(record, std::ios::trunc) << text;
}

using RecycleBinAgeTest = TrashTest;

TEST_F(RecycleBinAgeTest, TakesOnlyWhatWasTrashedMoreThanADayAgo) {
  WriteFile(workD / "old" / "a", 60);
  WriteFile(workD / "old" / "sub" / "b", 40);
  WriteFile(workD / "older.bin", 7);
  WriteFile(workD / "today.bin", 30);
  ASSERT_EQ(Recycle({OnD("old"), OnD("older.bin"), OnD("today.bin")}).succeeded, 3);
  const std::time_t now = std::time(nullptr);
  Redate("old", now - 2 * kDay);
  Redate("older.bin", now - 40 * kDay);
  // An item without a record has no known age; one whose record says nothing readable neither.
  WriteFile(World().homeTrash / "files" / "unrecorded.bin", 5);
  WriteFile(workD / "undated.bin", 3);
  ASSERT_EQ(Recycle({OnD("undated.bin")}).succeeded, 1);
  std::ofstream(World().homeTrash / "info" / "undated.bin.trashinfo", std::ios::trunc)
      << "[Trash Info]\nPath=/x\nDeletionDate=yesterday\n";

  EXPECT_EQ(Query(u"D:\\"), std::make_pair(int64_t{145}, int64_t{5}));
  const engine::EncodableMap old = QueryRecycleBin(u"D:\\", now - kDay);
  EXPECT_EQ(Number(old, "totalBytes"), 107);
  EXPECT_EQ(Number(old, "itemCount"), 2);

  // As the one-click clean asks for it.
  const engine::EncodableMap summary = PerformCleanup({"recycle_bin"}, "D", kDay);
  EXPECT_EQ(Number(summary, "bytesCleaned"), 107);
  EXPECT_EQ(Number(summary, "itemsDeleted"), 2);
  EXPECT_EQ(Number(summary, "errorsCount"), 0);
  EXPECT_EQ(Names(World().homeTrash / "files"),
            (std::vector<std::string>{"today.bin", "undated.bin", "unrecorded.bin"}));
  EXPECT_EQ(Names(World().homeTrash / "info"),
            (std::vector<std::string>{"today.bin.trashinfo", "undated.bin.trashinfo"}));

  // Asked first, the cleaner empties the whole bin.
  const engine::EncodableMap all = PerformCleanup({"recycle_bin"}, "D");
  EXPECT_EQ(Number(all, "bytesCleaned"), 38);
  EXPECT_EQ(Number(all, "itemsDeleted"), 3);
  EXPECT_TRUE(Names(World().homeTrash / "files").empty());
  EXPECT_TRUE(Names(World().homeTrash / "info").empty());
}

TEST_F(RecycleBinAgeTest, ReadsDeletionDatesOnlyInTheTrashsOwnForm) {
  std::tm local{};
  local.tm_year = 2024 - 1900;
  local.tm_mon = 1;
  local.tm_mday = 29;
  local.tm_hour = 23;
  local.tm_min = 5;
  local.tm_sec = 9;
  local.tm_isdst = -1;
  const int64_t expected = static_cast<int64_t>(std::mktime(&local));
  // Through a record, as the emptying reads it.
  for (const auto& [text, readable] : std::vector<std::pair<std::string, bool>>{
           {"2024-02-29T23:05:09", true},
           {"2024-02-29 23:05:09", false},
           {"2024-2-29T23:05:09", false},
           {"2024-13-01T00:00:00", false},
           {"2024-02-29T23:05:09Z", false},
           {"", false},
       }) {
    SCOPED_TRACE(text);
    const fs::path record = World().homeTrash / "info" / "probe.trashinfo";
    fs::create_directories(record.parent_path());
    std::ofstream(record, std::ios::trunc) << "[Trash Info]\nPath=/probe\nDeletionDate=" << text << "\n";
    WriteFile(World().homeTrash / "files" / "probe", 1);
    const engine::EncodableMap counted = QueryRecycleBin(u"D:\\", expected);
    EXPECT_EQ(Number(counted, "itemCount"), readable ? 1 : 0);
    if (readable) {
      EXPECT_EQ(Number(QueryRecycleBin(u"D:\\", expected - 1), "itemCount"), 0);
    }
    fs::remove(record);
    fs::remove(World().homeTrash / "files" / "probe");
  }
}

}  // namespace
}  // namespace volmera_host::testing
