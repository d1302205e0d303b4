/*
 * Drives the cleaner screen through a faked host method channel and a ManualScheduler, so each
 * reply arrives only when the test runs pending work. The four measured categories cover the
 * System, Apps and RecycleBin groups, and one of them is a zero-byte unsafe category. The tests
 * check sections, row text, ticks, subtitle totals, the confirm dialog and what performCleanup
 * receives. They also check the result banner and that ticks survive a rescan and a second screen
 * over the same scope.
 */
#include "app/features/cleaner/cleaner_screen.h"

#include <QApplication>
#include <QPushButton>

#include <gtest/gtest.h>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/widgets/modal_overlay.h"
#include "tests/app/storage/scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;

// Builds one category in the shape of the host's reply. itemCount is bytes/1024, so 4096 bytes
// gives 4 files and 0 bytes gives 0.
EncodableValue category(const char* id, const char* name, const char* group, int64_t bytes, bool safe = true) {
  return EncodableMap{{"id", id},         {"name", name},         {"description", "What it holds"},
                      {"group", group},   {"isSafe", safe},       {"totalBytes", bytes},
                      {"itemCount", bytes / 1024}};
}

// The screen over the real cleaner controller, with the host's method channel faked.
class CleanerScreenTest : public ::testing::Test {
 protected:
  // services_ keeps its data in a scratch file for this suite. host_ joins services_ to
  // scheduler_, which is declared before host_ and so is built first.
  CleanerScreenTest() : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "cleaner.json"), host_(services_, scheduler_) {
    measured_ = {category("temp", "User Temporary Files", "System", 4096),
                 category("dumps", "Crash Dumps", "System", 0, false),
                 category("apps", "App Caches", "Apps", 8192),
                 category("bin", "Recycle Bin", "RecycleBin", 2048)};
    (*services_.handlers)["scanCleanableCategories"] = [this](const EncodableValue&) {
      // Replies with whatever measured_ holds when the call comes, so a test may change it between
      // scans.
      return testing::successReply(measured_);
    };
    (*services_.handlers)["getDrives"] = [](const EncodableValue&) { return testing::successReply(EncodableList{}); };
  }

  void openScreen() {
    // A fresh scope, so no provider state from an earlier screen carries over.
    scope_ = std::make_unique<ProviderScope>();
    screen_ = std::make_unique<CleanerScreen>(*scope_);
    screen_->resize(1100, 760);
    screen_->show();
  }

  testing::ScanServices services_;
  ManualScheduler scheduler_;
  testing::ScreenTestHost host_;
  EncodableList measured_;
  std::unique_ptr<ProviderScope> scope_;
  std::unique_ptr<CleanerScreen> screen_;
};

TEST_F(CleanerScreenTest, ShowsTheShownGroupsInTheirSectionsWithTheirTotals) {
  openScreen();
  EXPECT_EQ(screen_->bodyName(), "scanning");
  EXPECT_EQ(screen_->subtitle(), "Analyzing system temp, caches, and browser storage...");
  EXPECT_FALSE(screen_->cleanButton()->isEnabled());
  // Running pending work delivers the scan reply and switches the body to the list.
  scheduler_.runPending();
  EXPECT_EQ(screen_->bodyName(), "list");
  // No browser category: its section is left out. The application caches have their own.
  EXPECT_EQ(screen_->sectionHeadings(),
            (QStringList{"System Temporary & Diagnostics", "Application & Media Caches", "Recycle Bin"}));
  EXPECT_EQ(screen_->categoryRows(),
            (QStringList{"User Temporary Files|4.0 KB|4 files|ticked|enabled", "Crash Dumps|0 B|0 files|unticked|disabled",
                         "App Caches|8.0 KB|8 files|ticked|enabled", "Recycle Bin|2.0 KB|2 files|ticked|enabled"}));
  // These are the totals of the ticked rows: 4096+8192+2048 = 14336 bytes, shown as 14 KB, and
  // 4+8+2 = 14 items. The unsafe Crash Dumps row starts unticked and disabled.
  EXPECT_EQ(screen_->subtitle(), "14 KB ready to clean (14 items)");
  EXPECT_TRUE(screen_->cleanButton()->isEnabled());

  screen_->clickCategory("temp");
  EXPECT_EQ(screen_->categoryRows().at(0), "User Temporary Files|4.0 KB|4 files|unticked|enabled");
  // With temp unticked, 8192+2048 = 10240 bytes and 10 items remain.
  EXPECT_EQ(screen_->subtitle(), "10 KB ready to clean (10 items)");
  screen_->clickCategory("bin");
  screen_->clickCategory("apps");
  EXPECT_FALSE(screen_->cleanButton()->isEnabled());
  // With nothing ticked the button is off and no confirm dialog opens.
  EXPECT_EQ(screen_->confirmCleanup(), nullptr);
}

TEST_F(CleanerScreenTest, CleaningAsksFirstSendsOnlyWhatIsShownAndTickedAndShowsTheResult) {
  openScreen();
  scheduler_.runPending();
  screen_->clickCategory("apps");
  screen_->clickCategory("bin");
  engine::EncodableValue sent;
  (*services_.handlers)["performCleanup"] = [&sent](const EncodableValue& arguments) {
    // Keeps the arguments so the test can check which categories were sent.
    sent = arguments;
    return testing::successReply(EncodableMap{
        {"bytesCleaned", int64_t{6144}}, {"itemsDeleted", int64_t{6}}, {"errorsCount", int64_t{0}},
        {"breakdown", EncodableList{EncodableMap{{"id", "temp"}, {"name", "User Temporary Files"},
                                                 {"bytes", int64_t{6144}}, {"itemCount", int64_t{6}}}}}});
  };

  ConfirmDialog* dialog = screen_->confirmCleanup();
  ASSERT_NE(dialog, nullptr);
  // Cancelling the dialog sends nothing.
  dialog->cancelButton()->click();
  scheduler_.runPending();
  EXPECT_EQ(services_.callsOf("performCleanup"), 0);

  dialog = screen_->confirmCleanup();
  dialog->confirmButton()->click();
  EXPECT_EQ(screen_->cleanButton()->text(), "Cleaning...");
  EXPECT_FALSE(screen_->rescanButton()->isEnabled());
  // Runs several rounds, because each reply may post further work.
  for (int i = 0; i < 10; ++i) scheduler_.runPending();
  ASSERT_EQ(services_.callsOf("performCleanup"), 1);
  const EncodableValue* list = sent.As<EncodableMap>() ? sent.As<EncodableMap>()->Find("categories") : nullptr;
  const auto* ids = list ? list->As<EncodableList>() : nullptr;
  ASSERT_NE(ids, nullptr);
  std::vector<std::string> names;
  for (const EncodableValue& id : *ids) names.push_back(*id.As<std::string>());
  EXPECT_EQ(names, (std::vector<std::string>{"temp"}));  // never an unticked one, never the empty one
  EXPECT_EQ(screen_->cleanButton()->text(), "Clean Selected");
  EXPECT_EQ(screen_->bannerText(), "Freed 6.0 KB (6 files)");
  // Measured again, every category keeps its tick: the Recycle Bin unticked stays unticked.
  const QStringList ticks{"User Temporary Files|4.0 KB|4 files|ticked|enabled", "Crash Dumps|0 B|0 files|unticked|disabled",
                          "App Caches|8.0 KB|8 files|unticked|enabled", "Recycle Bin|2.0 KB|2 files|unticked|enabled"};
  EXPECT_EQ(screen_->categoryRows(), ticks);
  {
    // Coming back, the list shows as it is now, not under the result of the visit that cleaned.
    CleanerScreen again(*scope_);
    EXPECT_EQ(again.bannerText(), "");
    EXPECT_EQ(again.categoryRows(), ticks);
  }

  // Any change of state clears the banner.
  screen_->clickCategory("temp");
  EXPECT_EQ(screen_->bannerText(), "");

  // Ticks temp again, then rescans. The new measurement keeps every tick, so only temp's 4.0 KB
  // and 4 items count.
  screen_->clickCategory("temp");
  screen_->rescanButton()->click();
  for (int i = 0; i < 10; ++i) scheduler_.runPending();
  EXPECT_EQ(screen_->categoryRows(), ticks);
  EXPECT_EQ(screen_->subtitle(), "4.0 KB ready to clean (4 items)");
}

}  // namespace
}  // namespace volmera
