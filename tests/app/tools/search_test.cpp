// The search controller over the fake channel and the manual scheduler and clock: what a search
// sends, the hits it keeps, the filters and sorts on this side, stale and failed answers,
// recycling, and the typing debounce.
#include <gtest/gtest.h>

#include "app/features/search/search_provider.h"
#include "tool_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using testing::failure;
using testing::success;

// Extension is empty when the name has no dot, and every hit carries a modified time, 0 unless
// given.
EncodableMap hit(const char* path, int64_t size = 10, int64_t modified = 0, bool isDirectory = false) {
  const QString text = QString::fromUtf8(path);
  const QString name = text.mid(text.lastIndexOf('\\') + 1);
  const qsizetype dot = name.lastIndexOf('.');
  return EncodableMap{{"path", path},
                      {"name", name.toStdString()},
                      {"extension", dot < 0 ? std::string() : name.mid(dot + 1).toStdString()},
                      {"sizeBytes", size},
                      {"modifiedTime", modified},
                      {"isDirectory", isDirectory}};
}

std::vector<QString> pathsOf(const std::vector<DiskSearchResult>& hits) {
  std::vector<QString> paths;
  for (const DiskSearchResult& hit : hits) paths.push_back(hit.path);
  return paths;
}

// Assumes the argument exists and holds text; std::get throws otherwise.
std::string textArgument(const testing::ChannelLog::Call& call, const char* key) {
  return std::get<std::string>(*call.arguments.Find(key));
}

class SearchTest : public testing::ToolTest {
 protected:
  // Members are built in declaration order, so wallClock exists before setClock installs it; the
  // notifier is built before the clock is swapped. setClock returns the clock it replaces, which
  // the destructor puts back.
  SearchTest() : previousClock_(setClock(&wallClock)) {}
  ~SearchTest() override { setClock(previousClock_); }

  void answerWith(EncodableList hits) {
    services.log->handlers["searchFiles"] = [hits](const EncodableMap&) { return success(hits); };
  }
  // performSearch sends the call; running pending tasks applies the answer before the test looks
  // at the state.
  void search(const char* query = "", const char* extension = "", const char* root = "C:\\",
              std::optional<SearchCategory> category = std::nullopt,
              std::optional<SearchSizePreset> size = std::nullopt) {
    notifier.performSearch(query, extension, root, category, size);
    manual.runPending();
  }
  // Paths of the hits after this side's filters and the current sort.
  std::vector<QString> shown() const { return pathsOf(notifier.state().filteredResults()); }

  // A fixed time that the date presets count from.
  ManualClock wallClock{QDateTime(QDate(2026, 6, 15), QTime(12, 0))};
  SearchNotifier notifier{services.bridge, services.recycler, services.activity};

 private:
  Clock* previousClock_;
};

TEST_F(SearchTest, SendsTheCategoryListUnlessAnExtensionIsTyped) {
  answerWith({});
  // A category with no typed extension sends its whole list, joined by commas; the medium preset
  // sends a 1 MiB floor and a 100 MiB ceiling.
  search("report", "", "D:\\", SearchCategory::documents, SearchSizePreset::medium);
  // The typed extension is sent trimmed and on its own, while the state keeps it as typed and
  // keeps the earlier category.
  search("report", " pdf ", "D:\\");
  const auto calls = services.log->callsOf("searchFiles");
  EXPECT_EQ(textArgument(*calls[0], "extension"), "pdf,doc,docx,txt,rtf,odt,xlsx,xls,csv,pptx,ppt,md,epub");
  EXPECT_EQ(calls[0]->arguments.Find("minSize")->IntegerOr(-1), 1024 * 1024);
  EXPECT_EQ(calls[0]->arguments.Find("maxSize")->IntegerOr(-1), 100 * 1024 * 1024);
  EXPECT_EQ(calls[0]->arguments.Find("maxResults")->IntegerOr(-1), 1000);
  EXPECT_EQ(textArgument(*calls[1], "extension"), "pdf");  // the category stays documents
  EXPECT_EQ(notifier.state().extension, " pdf ");
  EXPECT_EQ(notifier.state().selectedCategory, SearchCategory::documents);
  EXPECT_EQ(notifier.state().rootPath, "D:\\");
}

// Drive-letter case, separators and a doubled slash are treated as one path and the first spelling
// wins; a name differing only in letter case stays as a separate hit, and an empty path is
// dropped.
TEST_F(SearchTest, KeepsTheFirstSpellingOfEachPath) {
  answerWith({hit("C:\\Data\\A.TXT"), hit("c:/Data//A.TXT"), hit("C:\\Data\\a.txt"), hit("")});
  search("a");
  EXPECT_EQ(pathsOf(notifier.state().results), (std::vector<QString>{"C:\\Data\\A.TXT", "C:\\Data\\a.txt"}));
  EXPECT_TRUE(notifier.state().hasSearched);
  EXPECT_FALSE(notifier.state().isSearching);
}

// Each window includes both ends: 1 MiB falls in small and medium, 100 MiB in medium and large,
// and exactly 1 GiB in large and huge.
TEST_F(SearchTest, SizeWindowsIncludeTheirBounds) {
  constexpr int64_t mb = 1024 * 1024;
  answerWith({hit("C:\\zero", 0), hit("C:\\one", mb), hit("C:\\hundred", 100 * mb), hit("C:\\giga", 1024 * mb),
              hit("C:\\more", 1024 * mb + 1)});
  search("x");
  const struct {
    SearchSizePreset preset;
    std::vector<QString> shown;
  } cases[] = {
      {SearchSizePreset::any, {"C:\\giga", "C:\\hundred", "C:\\more", "C:\\one", "C:\\zero"}},
      {SearchSizePreset::small, {"C:\\one", "C:\\zero"}},
      {SearchSizePreset::medium, {"C:\\hundred", "C:\\one"}},
      {SearchSizePreset::large, {"C:\\giga", "C:\\hundred"}},
      {SearchSizePreset::huge, {"C:\\giga", "C:\\more"}},
  };
  for (const auto& c : cases) {
    notifier.setSizePreset(c.preset);
    EXPECT_EQ(shown(), c.shown) << label(c.preset).toStdString();
  }
}

// "today" starts at local midnight, so one second before midnight falls outside it; seven days
// back at the clock's own time still counts, and only "any" shows modified time 0.
TEST_F(SearchTest, DatePresetsCountFromLocalMidnightAndTheClock) {
  const auto at = [](QDate date, QTime time) { return QDateTime(date, time).toSecsSinceEpoch(); };
  answerWith({hit("C:\\midnight", 1, at(QDate(2026, 6, 15), QTime(0, 0))),
              hit("C:\\before", 1, at(QDate(2026, 6, 14), QTime(23, 59, 59))),
              hit("C:\\week", 1, at(QDate(2026, 6, 8), QTime(12, 0))),
              hit("C:\\newyear", 1, at(QDate(2026, 1, 1), QTime(0, 0))), hit("C:\\epoch", 1, 0)});
  search("x");
  const struct {
    SearchDatePreset preset;
    std::vector<QString> shown;
  } cases[] = {
      {SearchDatePreset::any, {"C:\\before", "C:\\epoch", "C:\\midnight", "C:\\newyear", "C:\\week"}},
      {SearchDatePreset::today, {"C:\\midnight"}},
      {SearchDatePreset::past7Days, {"C:\\before", "C:\\midnight", "C:\\week"}},
      {SearchDatePreset::past30Days, {"C:\\before", "C:\\midnight", "C:\\week"}},
      {SearchDatePreset::thisYear, {"C:\\before", "C:\\midnight", "C:\\newyear", "C:\\week"}},
  };
  for (const auto& c : cases) {
    notifier.setDatePreset(c.preset);
    EXPECT_EQ(shown(), c.shown) << label(c.preset).toStdString();
  }
}

// The filter uses the detected category, so "bat", detected as code, is not an app; changing the
// category filters the kept hits and sends no new search.
TEST_F(SearchTest, CategoryFilterUsesTheDetectedCategory) {
  answerWith({hit("C:\\run.bat"), hit("C:\\setup.exe"), hit("C:\\song.MP3")});
  search("", "", "C:\\", SearchCategory::apps);
  EXPECT_EQ(shown(), (std::vector<QString>{"C:\\setup.exe"}));  // bat is code, not apps
  notifier.setCategory(SearchCategory::audio);
  EXPECT_EQ(shown(), (std::vector<QString>{"C:\\song.MP3"}));
  EXPECT_EQ(services.log->callsOf("searchFiles").size(), 1u);
}

// nameAsc ignores case, and typeAsc orders by extension, txt before zip.
TEST_F(SearchTest, TheSevenSorts) {
  answerWith({hit("C:\\b.txt", 30, 100), hit("C:\\A.zip", 10, 300), hit("C:\\c.txt", 20, 200)});
  search("x");
  const struct {
    SearchSort sort;
    std::vector<QString> shown;
  } cases[] = {
      {SearchSort::nameAsc, {"C:\\A.zip", "C:\\b.txt", "C:\\c.txt"}},
      {SearchSort::nameDesc, {"C:\\c.txt", "C:\\b.txt", "C:\\A.zip"}},
      {SearchSort::sizeDesc, {"C:\\b.txt", "C:\\c.txt", "C:\\A.zip"}},
      {SearchSort::sizeAsc, {"C:\\A.zip", "C:\\c.txt", "C:\\b.txt"}},
      {SearchSort::dateDesc, {"C:\\A.zip", "C:\\c.txt", "C:\\b.txt"}},
      {SearchSort::dateAsc, {"C:\\b.txt", "C:\\c.txt", "C:\\A.zip"}},
      {SearchSort::typeAsc, {"C:\\b.txt", "C:\\c.txt", "C:\\A.zip"}},
  };
  for (const auto& c : cases) {
    notifier.setSortBy(c.sort);
    EXPECT_EQ(shown(), c.shown) << label(c.sort).toStdString();
  }
}

TEST_F(SearchTest, AnOlderSearchAnsweringLateChangesNothing) {
  // Both searches are held; answering index 1 before index 0 makes the first one the late answer.
  services.log->held.insert("searchFiles");
  notifier.performSearch("old", "", "C:\\");
  notifier.performSearch("new", "", "C:\\");
  services.log->answer("searchFiles", 1, success(EncodableList{hit("C:\\new.txt")}));
  manual.runPending();
  services.log->answer("searchFiles", 0, success(EncodableList{hit("C:\\old.txt")}));
  manual.runPending();
  EXPECT_EQ(pathsOf(notifier.state().results), (std::vector<QString>{"C:\\new.txt"}));
  EXPECT_EQ(notifier.state().query, "new");
}

// "c:\\Users" is on the same drive as "C:\\", so the failure keeps the earlier hit; a failure on D
// drops it.
TEST_F(SearchTest, AFailedSearchKeepsHitsOfTheSameDriveOnly) {
  answerWith({hit("C:\\a.txt")});
  search("a", "", "C:\\");
  services.log->handlers["searchFiles"] = [](const EncodableMap&) { return failure("SEARCH_ERROR", "x"); };
  search("a", "", "c:\\Users");
  EXPECT_EQ(notifier.state().results.size(), 1u);
  EXPECT_TRUE(notifier.state().error.value_or("").startsWith("Search failed: AppException: Failed to search files."));
  search("a", "", "D:\\");
  EXPECT_TRUE(notifier.state().results.empty());
  EXPECT_TRUE(notifier.state().hasSearched);
  // The next change of sort clears the error.
  notifier.setSortBy(SearchSort::sizeAsc);
  EXPECT_FALSE(notifier.state().error.has_value());
}

// A selection hidden by the category still counts toward the selected size; selectAll replaces it
// with only the shown hits.
TEST_F(SearchTest, SelectAllTakesTheShownHitsAndHiddenSelectionsStillCount) {
  answerWith({hit("C:\\a.txt", 5), hit("C:\\b.png", 7), hit("C:\\c.png", 11)});
  search("x");
  notifier.toggleSelectPath("C:\\a.txt");
  notifier.setCategory(SearchCategory::images);
  EXPECT_EQ(notifier.state().selectedSizeBytes(), 5);  // hidden, still selected
  EXPECT_EQ(notifier.state().totalFilteredSizeBytes(), 18);
  notifier.selectAll();
  EXPECT_EQ(notifier.state().selectedPaths.inOrder(), (std::vector<QString>{"C:\\b.png", "C:\\c.png"}));
  notifier.clearSelection();
  EXPECT_TRUE(notifier.state().selectedPaths.empty());
}

TEST_F(SearchTest, RecyclingDropsAndRecordsOnlyWhatMoved) {
  answerWith({hit("C:\\a.txt", 5), hit("C:\\locked.txt", 7), hit("C:\\dir", 0, 0, true), hit("C:\\d.txt", 11)});
  search("x");
  services.recycleRefusing({"C:\\locked.txt"});

  // A refused path stays listed and records nothing.
  const Future<bool> refused = notifier.deleteResult("C:\\locked.txt");
  manual.runPending();
  EXPECT_FALSE(refused.value());
  EXPECT_EQ(notifier.state().results.size(), 4u);
  EXPECT_TRUE(services.activity.records().empty());

  // A folder moves like a file, and its record names it as a folder.
  const Future<bool> moved = notifier.deleteResult("C:\\dir");
  manual.runPending();
  EXPECT_TRUE(moved.value());
  ASSERT_EQ(services.activity.records().size(), 1u);
  EXPECT_EQ(services.activity.records()[0].title, "Recycled dir");
  EXPECT_EQ(services.activity.records()[0].breakdown.at(0).categoryName, "Folder");

  for (const char* path : {"C:\\a.txt", "C:\\locked.txt", "C:\\d.txt"}) notifier.toggleSelectPath(path);
  services.log->held.insert("recyclePaths");
  const Future<RecycleReport> batch = notifier.deleteSelected();
  manual.runPending();
  EXPECT_TRUE(notifier.state().isRecycling);
  // A second request while the first is on its way resolves at once with an empty report and sends
  // no call.
  const Future<RecycleReport> twice = notifier.deleteSelected();  // the selection is on its way already
  manual.runPending();
  ASSERT_TRUE(twice.isReady());
  EXPECT_TRUE(twice.value().moved.empty() && twice.value().notMoved.empty());
  const auto calls = services.log->callsOf("recyclePaths");
  ASSERT_EQ(calls.size(), 3u);  // the two single hits, then the whole selection in one call
  services.log->held.clear();
  // Answers the held third call with what the refusing handler would have returned for its
  // arguments.
  services.log->answer("recyclePaths", 2, services.log->handlers["recyclePaths"](calls[2]->arguments));
  manual.runPending();
  EXPECT_FALSE(notifier.state().isRecycling);
  EXPECT_EQ(batch.value().moved, (std::vector<QString>{"C:\\a.txt", "C:\\d.txt"}));
  EXPECT_EQ(batch.value().notMoved, (std::vector<QString>{"C:\\locked.txt"}));
  EXPECT_EQ(pathsOf(notifier.state().results), (std::vector<QString>{"C:\\locked.txt"}));
  EXPECT_TRUE(notifier.state().selectedPaths.empty());
  const auto records = services.activity.records();
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0].title, "Recycled 2 search items");
  EXPECT_EQ(records[0].bytesAffected, 16);
  EXPECT_EQ(records[0].itemCount, 2);
  EXPECT_EQ(records[0].category, ActivityCategory::manualRecycle);

  // With a failed call the remaining hit and its selection both stay.
  services.log->handlers["recyclePaths"] = [](const EncodableMap&) { return failure("RECYCLE_ERROR", "x"); };
  notifier.toggleSelectPath("C:\\locked.txt");
  notifier.deleteSelected();
  manual.runPending();
  EXPECT_EQ(notifier.state().results.size(), 1u);
  EXPECT_TRUE(notifier.state().selectedPaths.contains("C:\\locked.txt"));
}

TEST_F(SearchTest, CancelAndFolderPicking) {
  // With no search running, cancel sends nothing to the native side.
  notifier.cancelSearch();
  manual.runPending();
  EXPECT_TRUE(services.log->callsOf("cancelSearch").empty());

  services.log->held.insert("searchFiles");
  notifier.performSearch("x", "", "C:\\");
  notifier.cancelSearch();
  manual.runPending();
  EXPECT_EQ(services.log->callsOf("cancelSearch").size(), 1u);
  EXPECT_FALSE(notifier.state().isSearching);

  std::optional<QString> chosen = QString("unset");
  // An empty answer from the picker resolves with nullopt and leaves the root as it was.
  services.log->handlers["pickFolder"] = [](const EncodableMap&) { return success(engine::EncodableValue()); };
  notifier.pickCustomFolder().then([&](const std::optional<QString>& folder) { chosen = folder; });
  manual.runPending();
  EXPECT_FALSE(chosen.has_value());
  EXPECT_EQ(notifier.state().rootPath, "C:\\");
  services.log->handlers["pickFolder"] = [](const EncodableMap&) { return success("D:\\photos"); };
  notifier.pickCustomFolder().then([&](const std::optional<QString>& folder) { chosen = folder; });
  manual.runPending();
  EXPECT_EQ(chosen, QString("D:\\photos"));
  EXPECT_EQ(notifier.state().rootPath, "D:\\photos");
}

// Each restart moves the firing to 350 ms after it: 200 ms, a restart, then 349 ms fire nothing,
// and one more millisecond fires once. A cancel after a restart stops the firing.
TEST_F(SearchTest, TheDebounceFiresOnce350msAfterTheLastChange) {
  int fired = 0;
  SearchQueryDebounce debounce([&] { ++fired; });
  debounce.restart();
  manual.advance(std::chrono::milliseconds(200));
  debounce.restart();
  manual.advance(std::chrono::milliseconds(349));
  EXPECT_EQ(fired, 0);
  manual.advance(std::chrono::milliseconds(1));
  EXPECT_EQ(fired, 1);
  debounce.restart();
  debounce.cancel();
  manual.advance(std::chrono::milliseconds(1000));
  EXPECT_EQ(fired, 1);

  // Whether a query starts a search depends on its text and the flag: " a " with false does not,
  // while "ab" with false and "" with true do.
  EXPECT_FALSE(queryStartsSearch(" a ", false));
  EXPECT_TRUE(queryStartsSearch("ab", false));
  EXPECT_TRUE(queryStartsSearch("", true));
}

}  // namespace
}  // namespace volmera
