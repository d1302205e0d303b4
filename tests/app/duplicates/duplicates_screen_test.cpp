// The duplicates screen over the real controller, with the host's method channel faked: what a
// search shows, the marks, the confirmed removal, the list's place across refreshes, and the
// live theme.
#include "app/features/duplicates/duplicates_screen.h"

#include <filesystem>
#include <functional>
#include <set>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_theme.h"
#include "app/widgets/buttons.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using testing::errorReply;
using testing::successReply;
using testing::recycleReply;

constexpr int64_t kMarch5 = 1709647620;  // 2024-03-05 14:07 UTC

// Builds one duplicate set in the map shape the host's channel returns. wastedBytes counts every
// copy after the first: 1536 bytes with three paths gives 1536 × 2 = 3072, which shows as "3.0 KB
// wasted". paths needs at least one entry, because one is subtracted from its unsigned size.
EncodableMap set(const QString& hash, int64_t fileSize, std::vector<QString> paths, std::vector<int64_t> dates = {}) {
  EncodableList pathList;
  for (const QString& path : paths) pathList.emplace_back(path.toStdString());
  EncodableList dateList;
  // Dates are padded with kMarch5 until there is one per path, so any copy given no date shows
  // "Modified: 2024-03-05 14:07".
  for (int64_t date : dates) dateList.emplace_back(date);
  while (dateList.size() < pathList.size()) dateList.emplace_back(kMarch5);
  return EncodableMap{{"hash", hash.toStdString()},
                      {"fileSize", fileSize},
                      {"wastedBytes", fileSize * static_cast<int64_t>(paths.size() - 1)},
                      {"paths", std::move(pathList)},
                      {"dates", std::move(dateList)}};
}

// Expects arguments to be a map that holds a string under key; std::get throws
// std::bad_variant_access for any other shape.
std::string textArgument(const EncodableValue& arguments, const char* key) {
  return std::get<std::string>(*std::get<EncodableMap>(arguments).Find(key));
}

// 1,250 sets of two copies, "C:\\one\\f<n>.bin" and "C:\\two\\f<n>.bin" of hash "h<n>": 3,750 rows.
EncodableList thousandsOfCopies() {
  EncodableList sets;
  // Each i gives its own hash and file names, so rowOf can find every copy by path. Every set has
  // the same size, and set i's heading sits at row 3 × i.
  for (int i = 0; i < 1250; ++i) {
    const QString n = QString::number(i);
    sets.emplace_back(set("h" + n, 4096, {"C:\\one\\f" + n + ".bin", "C:\\two\\f" + n + ".bin"}));
  }
  return sets;
}

// services_ holds the faked handlers and the log of calls; host_ joins them to scheduler_, so a
// reply only lands when the test runs the scheduler's pending work.
class DuplicatesScreenTest : public ::testing::Test {
 protected:
  // services_ and scheduler_ are declared before host_, so both exist before host_ is built from
  // them.
  DuplicatesScreenTest()
      : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "duplicates.json"), host_(services_, scheduler_) {
    // Every copy moves except the refused ones.
    (*services_.handlers)["recyclePaths"] = [this](const EncodableValue& arguments) {
      // refused_ is read when the call arrives, not when the handler is installed. A test can
      // therefore fill it after the screen opens, and those paths come back as not moved.
      return recycleReply(arguments, [this](const std::string& path) { return refused_.count(path) > 0; }, 10);
    };
  }

  // A fixed size and the dark theme keep row rectangles, scroll values and sampled pixels the same
  // from run to run. processEvents lets the show and the layout finish before any check.
  void openScreen() {
    screen_ = std::make_unique<DuplicatesScreen>(scope_);
    applyTheme(screen_.get(), AppTheme::dark());
    screen_->resize(1100, 760);
    screen_->show();
    QApplication::processEvents();
  }

  // The lambda holds its own copy of sets, so later searches get the same answer until another
  // handler replaces it.
  void answerSearch(EncodableList sets) {
    (*services_.handlers)["startDuplicateScan"] = [sets](const EncodableValue&) { return successReply(sets); };
  }
  // The click only queues the reply; runPending delivers it, and processEvents lets the list
  // rebuild and repaint before the checks.
  void find(EncodableList sets) {
    answerSearch(std::move(sets));
    screen_->findButton()->click();
    scheduler_.runPending();
    QApplication::processEvents();
  }

  // Headings and copies share one sequence, so a row index counts the set headings too.
  const std::vector<ListRow>& rows() const { return screen_->list()->rowModel().rows(); }
  // One line per row: a set's "size|hash badge|copies", a copy's "[x] path|modified|badge".
  QStringList rowTexts() const {
    QStringList texts;
    for (const ListRow& row : rows()) {
      if (row.isHeading) {
        texts << row.title + "|" + row.subtitle + "|" + row.trailing;
      } else {
        // A copy row with no badge leaves an empty last field.
        texts << QString(row.checked ? "[x] " : "[ ] ") + row.title + "|" + row.subtitle + "|" +
                     (row.badge ? row.badge->text : QString());
      }
    }
    return texts;
  }
  // Only copy rows are matched, and only on an exact title. A missing path records a non-fatal
  // failure and returns -1, so the test goes on and fails later checks.
  int rowOf(const QString& path) const {
    for (size_t i = 0; i < rows().size(); ++i) {
      if (!rows()[i].isHeading && rows()[i].title == path) return static_cast<int>(i);
    }
    ADD_FAILURE() << "no row for " << path.toStdString();
    return -1;
  }
  // Clicks the part of a row that `part` gives, in the list's viewport.
  void clickOn(int row, const std::function<QRect(const RowListView&, int)>& part) {
    RowListView* list = screen_->list();
    list->scrollTo(list->rowModel().index(row));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, part(*list, row).center());
    scheduler_.runPending();
    QApplication::processEvents();
  }
  void clickBox(const QString& path) {
    clickOn(rowOf(path), [](const RowListView& list, int row) { return list.checkRect(row); });
  }

  // Goes through the call log in call order. recyclePaths carries a list under key, which is
  // flattened into the result; any other method gives one string per call.
  std::vector<std::string> argumentsOf(const std::string& method, const char* key) const {
    std::vector<std::string> found;
    for (const auto& call : *services_.calls) {
      if (call.method != method) continue;
      if (method == "recyclePaths") {
        for (const auto& path : std::get<EncodableList>(*std::get<EncodableMap>(call.arguments).Find(key))) {
          found.push_back(std::get<std::string>(path));
        }
      } else {
        found.push_back(textArgument(call.arguments, key));
      }
    }
    return found;
  }

  // Only non-empty labels shown relative to root are counted, so text from body states that are
  // hidden does not match.
  static QStringList labelTexts(QWidget* root) {
    QStringList texts;
    for (QLabel* label : root->findChildren<QLabel*>()) {
      if (label->isVisibleTo(root) && !label->text().isEmpty()) texts << label->text();
    }
    return texts;
  }

  testing::ScanServices services_;
  ManualScheduler scheduler_;
  testing::ScreenTestHost host_;
  // Paths the faked recycle handler reports as not moved.
  std::set<std::string> refused_;
  ProviderScope scope_;
  // Declared last, so the screen is destroyed before the scope, host and services it was built
  // over.
  std::unique_ptr<DuplicatesScreen> screen_;
};

TEST_F(DuplicatesScreenTest, ASearchShowsEachSetAsACardOfItsCopies) {
  openScreen();
  EXPECT_EQ(screen_->folderField()->text(), defaultDuplicatesFolder());
  EXPECT_EQ(screen_->bodyName(), "empty");
  EXPECT_TRUE(labelTexts(screen_.get()).contains("No duplicate files found"));
  EXPECT_TRUE(labelTexts(screen_.get()).contains("Select a folder above and click Find Duplicates to start scanning."));
  EXPECT_EQ(screen_->summaryText(), "");

  // The spaces around the folder are trimmed before the search is sent (see the rootPath check
  // below).
  screen_->folderField()->setText("  C:\\home\\me  ");
  answerSearch({set("0123456789abcdef", 1536, {"C:\\a\\x.bin", "C:\\b\\x.bin", "C:\\c\\x.bin"}),
                set("abc", 10, {"C:\\p", "C:\\q"}, {0, 0})});
  screen_->findButton()->click();  // the answer waits in the scheduler
  EXPECT_EQ(screen_->bodyName(), "scanning");
  EXPECT_EQ(screen_->findButton()->text(), "Scanning...");
  EXPECT_FALSE(screen_->findButton()->isEnabled());
  EXPECT_TRUE(labelTexts(screen_.get()).contains("Computing file hashes & comparing duplicates..."));
  // Delivers the waiting answer; the body turns to the list and the button is enabled again.
  scheduler_.runPending();

  EXPECT_EQ(argumentsOf("startDuplicateScan", "rootPath"), (std::vector<std::string>{"C:\\home\\me"}));
  EXPECT_EQ(screen_->bodyName(), "list");
  EXPECT_EQ(screen_->findButton()->text(), "Find Duplicates");
  EXPECT_TRUE(screen_->findButton()->isEnabled());
  // A long hash is shown as its first 12 characters plus "...", while "abc" is shown whole. The
  // sizes work out as 1536 B = 1.5 KB, and 3072 wasted bytes = 3.0 KB.
  EXPECT_EQ(rowTexts(), (QStringList{"Size: 1.5 KB|SHA-256: 0123456789ab...|3 copies (3.0 KB wasted)",
                                     "[ ] C:\\a\\x.bin|Modified: 2024-03-05 14:07|Keep",
                                     "[x] C:\\b\\x.bin|Modified: 2024-03-05 14:07|Delete copy",
                                     "[x] C:\\c\\x.bin|Modified: 2024-03-05 14:07|Delete copy",
                                     "Size: 10 B|SHA-256: abc...|2 copies (10 B wasted)",
                                     "[ ] C:\\p|Modified: 1970-01-01 00:00|Keep",
                                     "[x] C:\\q|Modified: 1970-01-01 00:00|Delete copy"}));
  // Wasted bytes sum over the sets: 3072 + 10 = 3082, shown as "3.0 KB".
  EXPECT_EQ(screen_->summaryText(), "2 duplicate groups (3.0 KB wasted)");
  // A fresh result marks every copy but the first, so the removal is offered at once.
  EXPECT_TRUE(screen_->deleteButton()->isVisibleTo(screen_.get()));
  // Three marked copies: 2 × 1536 + 10 = 3082 bytes.
  EXPECT_EQ(screen_->deleteButton()->text(), "Delete 3 Copies (3.0 KB)");
}

TEST_F(DuplicatesScreenTest, MarksFollowTheBoxesAndTheRulesAndASetMarkedWholeKeepsItsFirstCopy) {
  openScreen();
  find({set("t", 100, {"C:\\x\\first", "C:\\x\\second", "C:\\x\\third"}, {100, 300, 300}),
        set("p", 10, {"D:\\a\\x.bin", "C:\\x.bin"})});

  // Rows are heading 0, the three t copies at 1–3, heading 4, then copies 5–6. Unmarking C:\x.bin
  // takes the marked total from 210 B (100 + 100 + 10) down to 200 B.
  clickBox("C:\\x.bin");
  EXPECT_EQ(rowTexts().at(6), "[ ] C:\\x.bin|Modified: 2024-03-05 14:07|Keep");
  EXPECT_EQ(screen_->deleteButton()->text(), "Delete 2 Copies (200 B)");
  clickBox("C:\\x.bin");

  // Every copy of the first set marked: the removal still keeps its first copy, and says so.
  clickBox("C:\\x\\first");
  EXPECT_EQ(rowTexts().at(1), "[x] C:\\x\\first|Modified: 1970-01-01 00:01|Keep");
  EXPECT_EQ(screen_->deleteButton()->text(), "Delete 3 Copies (210 B)");

  // The dates 100, 300 and 300 seconds show as 00:01, 00:05 and 00:05. The two 300s tie, and
  // second wins over third.
  screen_->keepNewestButton()->click();  // of the two newest, the earlier copy stays
  EXPECT_EQ(rowTexts().mid(1, 3), (QStringList{"[x] C:\\x\\first|Modified: 1970-01-01 00:01|Delete copy",
                                               "[ ] C:\\x\\second|Modified: 1970-01-01 00:05|Keep",
                                               "[x] C:\\x\\third|Modified: 1970-01-01 00:05|Delete copy"}));
  // The oldest copy is first, so it becomes the kept, unmarked one.
  screen_->keepOldestButton()->click();
  EXPECT_EQ(rowTexts().at(1).left(3), "[ ]");
  // C:\x.bin is shorter than D:\a\x.bin, so it is kept and the other is marked.
  screen_->keepShortestButton()->click();
  EXPECT_EQ(rowTexts().mid(5, 2), (QStringList{"[x] D:\\a\\x.bin|Modified: 2024-03-05 14:07|Delete copy",
                                               "[ ] C:\\x.bin|Modified: 2024-03-05 14:07|Keep"}));

  // The rules stay usable while a search runs.
  screen_->findButton()->click();
  EXPECT_TRUE(screen_->keepNewestButton()->isEnabled());
  screen_->keepNewestButton()->click();
  EXPECT_EQ(rowTexts().at(1).left(3), "[x]");
  scheduler_.runPending();  // the search ends while the test's channel is still there
}

TEST_F(DuplicatesScreenTest, ARemovalAsksFirstSendsTheMarkedCopiesAndDropsOnlyWhatMoved) {
  openScreen();
  // Fresh marks are a2, a3 and b2: 1000 + 1000 + 24 = 2024 bytes, shown in the dialog as 2.0 KB.
  find({set("a", 1000, {"C:\\a1", "C:\\a2", "C:\\a3"}), set("b", 24, {"C:\\b1", "C:\\b2"})});
  refused_ = {"C:\\a3"};

  ConfirmDialog* dialog = screen_->confirmDelete();
  ASSERT_NE(dialog, nullptr);
  const QStringList texts = labelTexts(dialog);
  EXPECT_TRUE(texts.contains("Move Duplicates to Recycle Bin?"));
  EXPECT_TRUE(texts.contains("Are you sure you want to move 3 duplicate files (2.0 KB) to the Windows Recycle Bin?\n\n"
                             "One copy of each duplicate set will be kept."));
  EXPECT_EQ(dialog->confirmButton()->text(), "Delete Duplicates");
  // Cancelling sends nothing, even after the scheduler runs.
  dialog->cancelButton()->click();
  scheduler_.runPending();
  EXPECT_TRUE(argumentsOf("recyclePaths", "paths").empty());

  dialog = screen_->confirmDelete();
  ASSERT_NE(dialog, nullptr);
  // While the recycle call is in flight, the delete button is busy and disabled, and no second
  // dialog is offered.
  dialog->confirmButton()->click();
  EXPECT_FALSE(screen_->deleteButton()->isEnabled());  // while the copies move
  EXPECT_TRUE(qobject_cast<PrimaryButton*>(screen_->deleteButton())->isBusy());
  EXPECT_EQ(screen_->confirmDelete(), nullptr) << "the marked copies are on their way already";
  scheduler_.runPending();
  QApplication::processEvents();

  // Marked paths are sent together in one call, in row order.
  EXPECT_EQ(argumentsOf("recyclePaths", "paths"), (std::vector<std::string>{"C:\\a2", "C:\\a3", "C:\\b2"}));
  EXPECT_EQ(services_.callsOf("recyclePaths"), 1);
  // The refused copy stays in its set, still marked, and the set now wastes one copy; the set
  // of two is down to one and goes.
  EXPECT_EQ(rowTexts(), (QStringList{"Size: 1000 B|SHA-256: a...|2 copies (1000 B wasted)",
                                     "[ ] C:\\a1|Modified: 2024-03-05 14:07|Keep",
                                     "[x] C:\\a3|Modified: 2024-03-05 14:07|Delete copy"}));
  // Only the a set is left, wasting 1000 B through its one refused copy.
  EXPECT_EQ(screen_->summaryText(), "1 duplicate groups (1000 B wasted)");
  EXPECT_TRUE(screen_->deleteButton()->isEnabled());
  EXPECT_EQ(screen_->deleteButton()->text(), "Delete 1 Copies (1000 B)");

  // Nothing left to send: no removal is offered.
  clickBox("C:\\a3");
  EXPECT_FALSE(screen_->deleteButton()->isVisibleTo(screen_.get()));
  EXPECT_EQ(screen_->confirmDelete(), nullptr);
}

TEST_F(DuplicatesScreenTest, FailedSearchesKeepWhatIsShown) {
  openScreen();
  (*services_.handlers)["startDuplicateScan"] = [](const EncodableValue& arguments) {
    // As the native side: no root, no search.
    return textArgument(arguments, "rootPath").empty() ? errorReply("INVALID_ARGS", "rootPath is required")
                                                       : errorReply("DUPLICATE_ERROR", "Failed");
  };
  // Blank text trims to an empty rootPath, which is still sent; the handler's error leaves the
  // empty body in place.
  screen_->folderField()->setText("   ");
  screen_->findButton()->click();
  scheduler_.runPending();
  EXPECT_EQ(argumentsOf("startDuplicateScan", "rootPath"), (std::vector<std::string>{""}));
  EXPECT_EQ(screen_->bodyName(), "empty");

  screen_->folderField()->setText("C:\\data");
  find({set("a", 10, {"C:\\1", "C:\\2"})});
  // A snapshot of a good result, to compare with after a failed search.
  const QStringList shown = rowTexts();
  (*services_.handlers)["startDuplicateScan"] = [](const EncodableValue&) { return errorReply("DUPLICATE_ERROR", "x"); };
  screen_->findButton()->click();
  scheduler_.runPending();
  EXPECT_EQ(screen_->bodyName(), "list");
  EXPECT_EQ(rowTexts(), shown);
  EXPECT_EQ(screen_->summaryText(), "1 duplicate groups (10 B wasted)");
}

TEST_F(DuplicatesScreenTest, ShowInExplorerSendsThePathExactlyAsFound) {
  openScreen();
  // Mixed separators, a double space and a trailing space all have to reach the host unchanged.
  const QString odd = "C:\\Data//Mixed\\ two  spaces.bin ";
  find({set("a", 10, {"C:\\plain.bin", odd})});
  // Action 0 of a copy row is the one that sends openInExplorer.
  clickOn(rowOf(odd), [](const RowListView& list, int row) { return list.actionRect(row, 0); });
  EXPECT_EQ(argumentsOf("openInExplorer", "path"), (std::vector<std::string>{odd.toStdString()}));
  clickBox(odd);  // the exact path finds the copy to unmark
  // Row 2 is the odd copy (heading at 0, C:\plain.bin at 1). It was marked from the search and is
  // now unmarked.
  EXPECT_EQ(rowTexts().at(2).left(3), "[ ]");
}

TEST_F(DuplicatesScreenTest, TheListKeepsItsPlaceAcrossRefreshesWithThousandsOfCopies) {
  openScreen();
  find(thousandsOfCopies());
  screen_->repaint();
  ASSERT_EQ(rows().size(), 3750u);

  RowListView* list = screen_->list();
  // f600's first copy follows its heading at 600 × 3 = 1800, so this is row 1801.
  const int row = rowOf("C:\\one\\f600.bin");
  // Centring the row guarantees a nonzero scroll offset to compare against.
  list->scrollTo(list->rowModel().index(row), QAbstractItemView::PositionAtCenter);
  list->setCurrentKey(rows()[static_cast<size_t>(row)].key);
  const int scroll = list->verticalScrollBar()->value();
  ASSERT_GT(scroll, 0);
  const QString current = list->currentKey();

  // A mark only repaints; a removal rebuilds the rows. Both keep the place and the current copy.
  // What they cost is measured by `bench/run lists`.
  QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->checkRect(row).center());
  scheduler_.runPending();
  screen_->repaint();
  EXPECT_EQ(rowTexts().at(row).left(3), "[x]");
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
  EXPECT_EQ(list->currentKey(), current);

  // Unmarking it again leaves only each set's second copy marked for the removal.
  clickBox("C:\\one\\f600.bin");  // unmarked again
  // Only the first ten sets lose a copy (and so go); every other set keeps both.
  for (int i = 10; i < 1250; ++i) refused_.insert("C:\\two\\f" + std::to_string(i) + ".bin");
  screen_->confirmDelete()->confirmButton()->click();
  scheduler_.runPending();
  QApplication::processEvents();
  EXPECT_EQ(rows().size(), 3720u);
  EXPECT_EQ(list->verticalScrollBar()->value(), scroll);
  EXPECT_EQ(list->currentKey(), current);
}

// Paints with the screen's own delegate and notes which rows it was asked to paint.
class CountingDelegate : public RowListDelegate {
 public:
  // Geometry calls are forwarded to the screen's delegate, so the layout and hit areas stay the
  // same while paints are recorded.
  explicit CountingDelegate(RowListDelegate& painter) : painter_(painter) {}
  int heightOf(const ListRow& row) const override { return painter_.heightOf(row); }
  QRect checkRect(const QRect& rowRect) const override { return painter_.checkRect(rowRect); }
  QRect actionRect(const QRect& rowRect, size_t action) const override { return painter_.actionRect(rowRect, action); }
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override {
    painted.insert(index.row());
    painter_.paint(painter, option, index);
  }
  // mutable because paint is a const override.
  mutable std::set<int> painted;

 private:
  // Held by reference; the wrapped delegate has to outlive this one.
  RowListDelegate& painter_;
};

TEST_F(DuplicatesScreenTest, MarkingACopyAmongThousandsRepaintsThatRowOnly) {
  openScreen();
  find(thousandsOfCopies());
  ASSERT_EQ(rows().size(), 3750u);
  RowListView* list = screen_->list();
  // The screen's own delegate is kept so it can be put back at the end of the test.
  RowListDelegate& card = list->rowDelegate();
  CountingDelegate counting(card);
  list->setRowDelegate(&counting);
  QApplication::processEvents();  // the view lays its rows out again for the new delegate
  screen_->repaint();
  // Confirms the counting delegate is the one doing the painting.
  ASSERT_FALSE(counting.painted.empty());

  // A search marks every copy but the first of each set; this marks a set whole, which still
  // keeps its first copy.
  counting.painted.clear();
  // The copy is named by its set's hash and its exact path.
  screen_->toggleCopy("h2", "C:\\one\\f2.bin");
  scheduler_.runPending();
  // The window paints on its next frame.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !counting.painted.empty(); }));
  // Flushes any further paints before the set is compared.
  QApplication::processEvents();
  // Set 2's first copy is at 2 × 3 + 1 = 7.
  const int marked = rowOf("C:\\one\\f2.bin");
  EXPECT_EQ(counting.painted, std::set<int>{marked});
  EXPECT_EQ(rowTexts().at(marked), "[x] C:\\one\\f2.bin|Modified: 2024-03-05 14:07|Keep");
  // Puts the screen's delegate back before counting goes out of scope.
  list->setRowDelegate(&card);
}

TEST_F(DuplicatesScreenTest, TheCardsFollowTheThemeLive) {
  openScreen();
  find({set("0123456789abcdef0123", 2'500'000, {"C:\\Users\\me\\Pictures\\holiday.jpg", "C:\\Users\\me\\Backup\\holiday.jpg",
                                                 "C:\\Users\\me\\Desktop\\holiday (copy).jpg"}),
        set("abc", 10, {"C:\\p", "C:\\q"})});
  RowListView* list = screen_->list();
  const QRect heading = list->visualRect(list->rowModel().index(0));
  // A point inside the first card, 8 px from its left edge and 6 px above the heading's bottom.
  const QPoint inCard(heading.left() + 8, heading.bottom() - 6);  // left of the header's icon

  const std::filesystem::path shots(VOLMERA_SCREENSHOTS_DIR);
  std::filesystem::create_directories(shots);
  // For each theme: apply it, let the repaint run, sample the card pixel, and save a screenshot.
  for (const auto& [theme, palette, name] :
       {std::tuple{AppTheme::dark(), AppPalette::dark(), "duplicates_dark.png"},
        std::tuple{AppTheme::light(), AppPalette::light(), "duplicates_light.png"}}) {
    applyTheme(screen_.get(), theme);
    QApplication::processEvents();
    // rgb() drops alpha, so only the colour has to match the palette's surface.
    EXPECT_EQ(list->viewport()->grab().toImage().pixelColor(inCard).rgb(), palette.surface.rgb()) << name;
    screen_->grab().save(QString::fromStdString((shots / name).string()));
  }
}

}  // namespace
}  // namespace volmera
