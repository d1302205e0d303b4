/*
 * Tests the dashboard's pure rules, then DashboardScreen and AutoCleanDialog over real providers.
 * The host's method channel is faked, a ManualScheduler runs replies and timers, and a ManualClock
 * is fixed at 11:59 so the greeting is known. The rules tests trace usage to percent and colour,
 * hour to greeting, growth to badge, and category percents to bar weights. The screen tests cover
 * drive cards, the header, the loading and error views, the reclaimed summary fed by
 * ActivityService, accessible names and values, and theme colours. The dialog tests run a clean to
 * each outcome body, including the cross-fade and a dialog closed mid-run.
 */
#include "app/features/dashboard/dashboard_screen.h"

#include <QAccessible>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QLabel>
#include <QParallelAnimationGroup>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

#include "app/app/app_routes.h"
#include "app/core/extensions/file_size_extension.h"
#include "app/core/router/app_router.h"
#include "app/core/state/clock.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/app_theme.h"
#include "app/features/dashboard/auto_clean_dialog.h"
#include "app/features/dashboard/donut_chart.h"
#include "app/widgets/stacked_bar.h"
#include "tests/app/storage/scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

// A decimal gigabyte of 10^9 bytes, so the totals below give round percentages.
constexpr int64_t kGB = int64_t{1000} * 1000 * 1000;

// A ready fixed drive D whose free space is total minus used.
DriveInfo driveOf(int64_t total, int64_t used, bool ready = true) {
  return DriveInfo{.driveLetter = "D", .totalBytes = total, .usedBytes = used, .freeBytes = total - used,
                   .driveType = DriveType::fixed, .isReady = ready};
}

TEST(DashboardRules, UsageFractionPercentAndColour) {
  const AppPalette& palette = AppPalette::dark();
  const QColor red(0xEF, 0x44, 0x44), amber(0xF5, 0x9E, 0x0B);
  struct Case {
    int64_t total, used;
    QString percent;
    QColor color;
  };
  // In the expected results, 91% is red, 76% is amber and 75% is still the accent. A zero-sized
  // drive reads 0%, and 125 of 1000 (12.5%) is shown as 13%.
  for (const Case& c : {Case{1000 * kGB, 910 * kGB, "91%", red}, Case{1000 * kGB, 760 * kGB, "76%", amber},
                        Case{1000 * kGB, 750 * kGB, "75%", palette.accent}, Case{0, 0, "0%", palette.accent},
                        Case{1000, 125, "13%", palette.accent}}) {
    const double fraction = dashboard::usageFraction(driveOf(c.total, c.used));
    EXPECT_EQ(dashboard::percentText(fraction), c.percent) << c.used;
    EXPECT_EQ(dashboard::usageColor(fraction, palette), c.color) << c.used;
  }
}

TEST(DashboardRules, GreetingByHourAndGrowthBadge) {
  // The hour decides the greeting: 11 is morning, 12 to 16 is afternoon and 17 is evening.
  EXPECT_EQ(dashboard::greeting(11), "Good Morning");
  EXPECT_EQ(dashboard::greeting(12), "Good Afternoon");
  EXPECT_EQ(dashboard::greeting(16), "Good Afternoon");
  EXPECT_EQ(dashboard::greeting(17), "Good Evening");

  // With no growth figure there is no badge.
  EXPECT_FALSE(dashboard::growthBadge(std::nullopt));
  struct Case {
    double growth;
    QString text;
    bool growing;
  };
  // Negative growth points down, zero counts as growing, and 12.5 shows as +13%.
  for (const Case& c : {Case{-25, "\u25BC -25%", false}, Case{0, "\u25B2 +0%", true}, Case{12.5, "\u25B2 +13%", true}}) {
    const auto badge = dashboard::growthBadge(c.growth);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->text, c.text);
    EXPECT_EQ(badge->growing, c.growing);
  }
}

TEST(DashboardRules, ReclaimedBarTakesTheFirstFiveWithAWeightOfAtLeastOne) {
  std::vector<CategoryReclaimedStat> categories;
  for (double percent : {60.0, 30.0, 9.0, 0.996, 0.004, 0.0, 0.0}) categories.push_back({.percent = percent});
  // Only the first five categories count. Each weight is the percent times 100 cut to a whole
  // number but at least 1, so 0.996 gives 99 and 0.004 gives 1 instead of 0.
  EXPECT_EQ(dashboard::reclaimedBarWeights(categories), (std::vector<int>{6000, 3000, 900, 99, 1}));
  EXPECT_EQ(dashboard::reclaimedBarWeights({{.percent = 100}}), (std::vector<int>{10000}));
}

// A drive in the shape of the host's reply. driveType is sent as a number, 3 unless a caller
// passes another.
EncodableValue driveMap(const char* letter, int64_t total, int64_t used, bool ready = true, int64_t type = 3) {
  return EncodableMap{{"driveLetter", letter}, {"totalBytes", total}, {"usedBytes", used},
                      {"freeBytes", total - used}, {"driveType", type}, {"isReady", ready}};
}

// The screen over the real providers and services, with the host's method channel faked.
class DashboardScreenTest : public ::testing::Test {
 protected:
  // The members are built in declaration order. setClock installs the fixed clock and returns the
  // previous one, which the destructor puts back.
  DashboardScreenTest()
      : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "dashboard.json"), host_(services_, scheduler_),
        clock_(QDateTime(QDate(2026, 3, 2), QTime(11, 59))), previousClock_(setClock(&clock_)),
        router_(appRoutes()) {
    // The app-wide history lives in the settings folder: one of this test's own, so tests that
    // run side by side never read each other's records.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const auto folder = std::filesystem::path(VOLMERA_TEST_SCRATCH) / "config" / test->test_suite_name() / test->name();
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    // Points the config home at this test's folder, which was emptied first so no history from an
    // earlier run remains.
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(folder.string()));
  }
  ~DashboardScreenTest() override {
    // The screen goes before the scope it was built over, then the clock is put back.
    screen_.reset();
    scope_.reset();
    setClock(previousClock_);
  }

  void openScreen(EncodableList drives) {
    (*services_.handlers)["getDrives"] = [drives](const EncodableValue&) { return testing::successReply(drives); };
    scope_ = std::make_unique<ProviderScope>();
    // Reading the selected drive starts the drives load. Running pending work delivers it before
    // the screen is built, so the screen opens on content.
    scope_->read(selectedDriveProvider);
    scheduler_.runPending();
    screen_ = std::make_unique<DashboardScreen>(*scope_, router_);
    screen_->resize(1280, 800);
    screen_->show();
  }

  testing::ScanServices services_;
  ManualScheduler scheduler_;
  testing::ScreenTestHost host_;
  ManualClock clock_;
  Clock* previousClock_;
  AppRouter router_;
  std::unique_ptr<ProviderScope> scope_;
  std::unique_ptr<DashboardScreen> screen_;
};

TEST_F(DashboardScreenTest, OneDriveHidesTheAllDrivesListAndTwoShowIt) {
  // One drive with 910 of 1000 GB used: 91%, red, and no all-drives list.
  openScreen({driveMap("C", 1000 * kGB, 910 * kGB)});
  EXPECT_EQ(screen_->contentName(), "content");
  EXPECT_EQ(screen_->driveCardCount(), 1);
  EXPECT_TRUE(screen_->driveRowTexts().isEmpty());
  EXPECT_EQ(screen_->overviewPercent(), "91%");
  EXPECT_EQ(screen_->overviewColor(), QColor(0xEF, 0x44, 0x44));
  EXPECT_EQ(screen_->headerTexts(), (QStringList{"Good Morning", "Analyzing C: \u2014 Local Disk"}));

  // A second openScreen replaces the scope and the screen. D is zero-sized and reads "No media",
  // and E is not ready and reads "Not ready".
  openScreen({driveMap("C", 1000 * kGB, 760 * kGB), driveMap("D", 0, 0), driveMap("E", 0, 0, false, 2)});
  EXPECT_EQ(screen_->driveCardCount(), 3);
  EXPECT_EQ(screen_->driveRowTexts(), (QStringList{"76%", "No media", "Not ready"}));
}

// The free space is written in the theme's secondary colour, a green, not in the accent blue.
TEST_F(DashboardScreenTest, TheFreeFigureIsInTheThemesSecondaryColour) {
  openScreen({driveMap("C", 1000 * kGB, 400 * kGB)});
  struct Case {
    const char* theme;
    AppThemeData (*build)();
    const char* colour;
  };
  for (const Case& c : {Case{"dark", &AppTheme::dark, "rgba(63, 185, 80, 255)"},
                        Case{"light", &AppTheme::light, "rgba(26, 127, 55, 255)"}}) {
    SCOPED_TRACE(c.theme);
    // sendPostedEvents lets the theme change reach the labels before their style sheets are read.
    applyTheme(screen_.get(), c.build());
    QCoreApplication::sendPostedEvents();
    const QLabel* free = nullptr;
    for (const QLabel* label : screen_->findChildren<QLabel*>()) {
      // The free figure is 1000 - 400 = 600 GB, and the visible label with that text is the one
      // checked.
      if (label->text() == toReadableFileSize(600 * kGB) && label->isVisibleTo(screen_.get())) free = label;
    }
    ASSERT_NE(free, nullptr);
    EXPECT_TRUE(free->styleSheet().contains(c.colour)) << free->styleSheet().toStdString();
  }
}

TEST_F(DashboardScreenTest, WithoutADriveTheHeaderAsksForOneAndAutoCleanLeadsToTheCleaner) {
  openScreen({});
  // With no drives there is no selection, so the header buttons and the overview stay hidden,
  // while the quick actions still navigate.
  EXPECT_EQ(screen_->headerTexts().at(1), "Select a drive to begin");
  EXPECT_FALSE(screen_->headerButtonsShown());
  EXPECT_FALSE(screen_->overviewShown());
  screen_->runQuickAction("Auto Clean");
  EXPECT_EQ(router_.currentPath(), "/cleaner");
  screen_->runQuickAction("Duplicates");
  EXPECT_EQ(router_.currentPath(), "/duplicates");
}

TEST_F(DashboardScreenTest, TheRefreshButtonShowsLoadingUntilTheListArrivesAndKeepsTheSelection) {
  openScreen({driveMap("C", 1000 * kGB, 100 * kGB), driveMap("D", 1000 * kGB, 950 * kGB)});
  screen_->selectDrive(DriveInfo{.driveLetter = "D"});
  EXPECT_EQ(screen_->overviewPercent(), "95%");  // the figures of the list, not of the bare selection
  // Refresh shows loading until the pending reply runs, then content returns with D still
  // selected.
  screen_->refreshDrives();
  EXPECT_EQ(screen_->contentName(), "loading");
  scheduler_.runPending();
  EXPECT_EQ(screen_->contentName(), "content");
  EXPECT_EQ(screen_->headerTexts().at(1), "Analyzing D: \u2014 Local Disk");

  // A reload after an invalidation keeps the content on screen.
  scope_->invalidate(drivesProvider);
  EXPECT_EQ(screen_->contentName(), "content");
  scheduler_.runPending();
  EXPECT_EQ(screen_->contentName(), "content");
}

TEST_F(DashboardScreenTest, AFailedLoadShowsTheErrorView) {
  (*services_.handlers)["getDrives"] = [](const EncodableValue&) { return testing::errorReply("DRIVE_ERROR", "boom"); };
  // No openScreen: the screen starts the failing load itself, and the error view appears once
  // pending work runs.
  scope_ = std::make_unique<ProviderScope>();
  screen_ = std::make_unique<DashboardScreen>(*scope_, router_);
  scheduler_.runPending();
  EXPECT_EQ(screen_->contentName(), "error");
  EXPECT_FALSE(screen_->errorText().isEmpty());
}

TEST_F(DashboardScreenTest, ReclaimedSummaryFollowsTheHistory) {
  openScreen({driveMap("C", 1000 * kGB, 100 * kGB)});
  // The config folder is fresh, so there is no history yet: every figure is 0 B and the bar has no
  // segments.
  EXPECT_EQ(screen_->reclaimedTexts(), (QStringList{"0 B", "0 B", "0 B"}));
  EXPECT_EQ(screen_->reclaimedSegmentCount(), 0);
  ActivityService::instance().recordCleanup(CleanupActivity{.category = ActivityCategory::systemCleaner,
                                                            .title = "Junk",
                                                            .bytes = 2048,
                                                            .items = 3,
                                                            .breakdown = {{"Temporary Files", 2048, 3}},
                                                            .driveLetter = "C"});
  // After the pending work runs, the first two figures show the 2048 bytes as 2.0 KB and the third
  // stays 0 B.
  scheduler_.runPending();
  EXPECT_EQ(screen_->reclaimedTexts().mid(0, 3), (QStringList{"2.0 KB", "2.0 KB", "0 B"}));
  EXPECT_EQ(screen_->reclaimedSegmentCount(), 1);
}

// The ring and the bar only paint: what they show reaches screen readers through their role,
// their name and their value.
TEST_F(DashboardScreenTest, TheUsageRingAndTheReclaimedBarTellScreenReadersWhatTheyShow) {
  openScreen({driveMap("C", 1000 * kGB, 910 * kGB), driveMap("D", 1000 * kGB, 250 * kGB)});
  ActivityService::instance().recordCleanup(CleanupActivity{.category = ActivityCategory::systemCleaner,
                                                            .title = "Junk",
                                                            .bytes = 2048,
                                                            .items = 4,
                                                            .breakdown = {{"Browser Cache", 1536, 3},
                                                                          {"Temporary Files", 512, 1}},
                                                            .driveLetter = "C"});
  scheduler_.runPending();
  struct Reading {
    QAccessible::Role role;
    QString name;
    QString value;
  };
  const auto check = [](QWidget* widget, const Reading& expected) {
    ASSERT_NE(widget, nullptr);
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(widget);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), expected.role);
    EXPECT_EQ(reader->text(QAccessible::Name), expected.name);
    EXPECT_EQ(reader->text(QAccessible::Value), expected.value);
  };
  const auto ring = [this] { return screen_->findChild<dashboard_parts::DonutChart*>(); };
  // The ring names the selected drive and gives its used percent, and selecting D changes both.
  check(ring(), {QAccessible::ProgressBar, QString::fromUtf8("Used space of C: \u2014 Local Disk"), "91%"});
  screen_->selectDrive(DriveInfo{.driveLetter = "D"});
  check(ring(), {QAccessible::ProgressBar, QString::fromUtf8("Used space of D: \u2014 Local Disk"), "25%"});
  // The bar's value lists each category with its share: 1536 of 2048 bytes is 75.0% and 512 is
  // 25.0%.
  check(screen_->findChild<StackedBar*>(), {QAccessible::Chart, "Space reclaimed by category",
                                            "Browser Cache: 1.5 KB (75.0%); Temporary Files: 512 B (25.0%)"});
}

// The dialog over the real auto clean service, with the host's answers faked.
class AutoCleanDialogTest : public DashboardScreenTest {
 protected:
  // Each dialog test starts with the dashboard open on a C drive and a host window shown.
  AutoCleanDialogTest() {
    openScreen({driveMap("C", 1000 * kGB, 100 * kGB)});
    window_.resize(1000, 700);
    window_.show();
  }

  void answerMeasuring(EncodableList categories) {
    (*services_.handlers)["scanCleanableCategories"] = [categories](const EncodableValue&) {
      return testing::successReply(categories);
    };
  }
  void answerCleanup(int64_t bytes, int64_t items, int64_t errors) {
    (*services_.handlers)["performCleanup"] = [=](const EncodableValue&) {
      return testing::successReply(EncodableMap{
          {"bytesCleaned", bytes}, {"itemsDeleted", items}, {"errorsCount", errors},
          {"breakdown", EncodableList{EncodableMap{{"id", "temp"}, {"name", "Temporary Files"}, {"bytes", bytes},
                                                   {"itemCount", items}}}}});
    };
  }
  // Shows the dialog for C, then runs 20 steps of 100 ms of virtual time, each followed by Qt
  // events, so 2 s of timers and replies play out.
  AutoCleanDialog* runToEnd() {
    AutoCleanDialog* dialog = AutoCleanDialog::show(&window_, DriveInfo{.driveLetter = "C", .driveType = DriveType::fixed},
                                                    *scope_, router_);
    for (int i = 0; i < 20; ++i) {
      scheduler_.advance(100ms);
      QApplication::processEvents();
    }
    return dialog;
  }

  QWidget window_;
};

// A category with a fixed name and item count, where only the id and the size vary.
EncodableValue category(const char* id, int64_t bytes) {
  return EncodableMap{{"id", id}, {"name", "Temporary Files"}, {"totalBytes", bytes}, {"itemCount", int64_t{3}}};
}

TEST_F(AutoCleanDialogTest, ASuccessfulRunShowsWhatWasReclaimedAndOffersTheLog) {
  answerMeasuring({category("temp", 4096)});
  answerCleanup(4096, 3, 0);
  AutoCleanDialog* dialog = runToEnd();
  EXPECT_EQ(dialog->body(), AutoCleanDialog::Body::success);
  const QStringList texts = dialog->visibleTexts();
  EXPECT_TRUE(texts.contains("Drive C: (Local Disk)"));
  EXPECT_TRUE(texts.contains("Auto Clean Finished!"));
  EXPECT_TRUE(texts.contains("4.0 KB"));
  EXPECT_TRUE(texts.contains("3 items"));
  EXPECT_TRUE(texts.contains("Temporary Files"));
  EXPECT_TRUE(dialog->activityButton()->isVisibleTo(dialog));
  QPointer<AutoCleanDialog> alive(dialog);
  dialog->activityButton()->click();
  QApplication::processEvents();
  // The log button leads to the activity route.
  EXPECT_EQ(router_.currentPath(), "/activity");
}

// The outcome takes the progress's place in a cross-fade: for its length both show, the
// progress fading out as the outcome fades in, and afterwards the outcome alone, unfaded.
TEST_F(AutoCleanDialogTest, TheOutcomeCrossFadesWithTheProgress) {
  answerMeasuring({});
  answerCleanup(0, 0, 0);
  AutoCleanDialog* dialog = AutoCleanDialog::show(&window_, DriveInfo{.driveLetter = "C", .driveType = DriveType::fixed},
                                                  *scope_, router_);
  // Steps at most 40 times, stopping as soon as the body leaves progress.
  for (int i = 0; i < 40 && dialog->body() == AutoCleanDialog::Body::progress; ++i) {
    scheduler_.advance(100ms);
    QApplication::processEvents();
  }
  ASSERT_EQ(dialog->body(), AutoCleanDialog::Body::alreadyClean);
  auto* stack = dialog->findChild<QStackedWidget*>();
  ASSERT_NE(stack, nullptr);
  QWidget* progress = stack->widget(0);
  QWidget* outcome = stack->currentWidget();
  ASSERT_NE(progress, outcome);
  auto* fade = dialog->findChild<QParallelAnimationGroup*>();
  ASSERT_NE(fade, nullptr) << "the change is under way";
  // Paused at a third of its length: the progress has faded from 1 to 2/3 and the outcome has
  // risen from 0 to 1/3.
  fade->pause();
  fade->setCurrentTime(fade->totalDuration() / 3);
  const auto opacity = [](QWidget* page) {
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(page->graphicsEffect());
    return effect != nullptr ? effect->opacity() : -1.0;
  };
  EXPECT_TRUE(progress->isVisible());
  EXPECT_TRUE(outcome->isVisible());
  EXPECT_NEAR(opacity(progress), 2.0 / 3, 0.02);
  EXPECT_NEAR(opacity(outcome), 1.0 / 3, 0.02);

  fade->setCurrentTime(fade->totalDuration());
  QApplication::processEvents();
  EXPECT_FALSE(progress->isVisible());
  EXPECT_TRUE(outcome->isVisible());
  // When the fade ends, the opacity effects are removed and only the outcome page stays visible.
  EXPECT_EQ(outcome->graphicsEffect(), nullptr);
  EXPECT_EQ(progress->graphicsEffect(), nullptr);
}

TEST_F(AutoCleanDialogTest, EachOutcomeHasItsOwnBody) {
  struct Case {
    EncodableList measured;
    int64_t bytes, items, errors;
    AutoCleanDialog::Body body;
    QString title;
    bool offersLog;
  };
  // Nothing measured gives already clean. Errors with nothing freed give files in use. Items
  // deleted with zero bytes still count as success.
  const Case cases[] = {
      {{}, 0, 0, 0, AutoCleanDialog::Body::alreadyClean, "Drive is Already Optimized! \u2728", false},
      {{category("temp", 4096)}, 0, 0, 2, AutoCleanDialog::Body::filesInUse, "Files In Use by Running Apps", true},
      {{category("temp", 4096)}, 0, 5, 0, AutoCleanDialog::Body::success, "Auto Clean Finished!", true},
  };
  for (const Case& c : cases) {
    answerMeasuring(c.measured);
    answerCleanup(c.bytes, c.items, c.errors);
    AutoCleanDialog* dialog = runToEnd();
    EXPECT_EQ(dialog->body(), c.body) << c.title.toStdString();
    EXPECT_TRUE(dialog->visibleTexts().contains(c.title)) << dialog->visibleTexts().join("|").toStdString();
    EXPECT_EQ(dialog->activityButton()->isVisibleTo(dialog), c.offersLog) << c.title.toStdString();
    EXPECT_TRUE(dialog->doneButton()->isVisibleTo(dialog));
    // Done closes the dialog, so the next case opens a fresh one.
    dialog->doneButton()->click();
    QApplication::processEvents();
  }
}

// The sparkle after "Drive is Already Optimized!" is drawn from the colour-emoji font: its title
// shows a saturated colour, where a missing glyph would draw a grey box.
TEST_F(AutoCleanDialogTest, TheAlreadyOptimizedTitleShowsItsSparkleInColour) {
  answerMeasuring({});
  answerCleanup(0, 0, 0);
  AutoCleanDialog* dialog = runToEnd();
  ASSERT_EQ(dialog->body(), AutoCleanDialog::Body::alreadyClean);
  QLabel* title = nullptr;
  for (QLabel* label : dialog->findChildren<QLabel*>()) {
    if (label->text().endsWith(QString::fromUtf8("\u2728"))) title = label;
  }
  ASSERT_NE(title, nullptr);
  const QImage shot = title->grab().toImage();
  int colourful = 0;
  for (int y = 0; y < shot.height(); ++y) {
    for (int x = 0; x < shot.width(); ++x) {
      // Counts strongly saturated, bright pixels, which a grey box would not give.
      if (shot.pixelColor(x, y).hsvSaturation() > 150 && shot.pixelColor(x, y).value() > 150) ++colourful;
    }
  }
  EXPECT_GT(colourful, 10) << "no colour emoji font: install fonts-noto-color-emoji (scripts/setup.sh)";
  dialog->doneButton()->click();
  QApplication::processEvents();
}

TEST_F(AutoCleanDialogTest, AFailedRunShowsTheErrorAndAClosedDialogShowsNothing) {
  (*services_.handlers)["scanCleanableCategories"] = [](const EncodableValue&) {
    return testing::errorReply("SCAN_ERROR", "Failed to scan categories.");
  };
  AutoCleanDialog* dialog = runToEnd();
  EXPECT_EQ(dialog->body(), AutoCleanDialog::Body::error);
  ASSERT_TRUE(dialog->errorText());
  EXPECT_TRUE(dialog->errorText()->startsWith("Auto Clean failed: AppException: ")) << dialog->errorText()->toStdString();
  dialog->doneButton()->click();
  QApplication::processEvents();

  // Closed while the run goes on: the run still ends, and nothing reaches the gone dialog.
  answerMeasuring({category("temp", 4096)});
  answerCleanup(4096, 3, 0);
  QPointer<AutoCleanDialog> closed = AutoCleanDialog::show(&window_, DriveInfo{.driveLetter = "C"}, *scope_, router_);
  // One pending step starts the run before the dialog is closed.
  scheduler_.runPending();
  closed->closeButton()->click();
  QApplication::processEvents();
  // Flushes deferred deletes so the closed dialog is really destroyed before the run goes on.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(closed.isNull());
  for (int i = 0; i < 20; ++i) scheduler_.advance(100ms);
  // The run still reached performCleanup after its dialog was gone.
  EXPECT_GE(services_.callsOf("performCleanup"), 1);
}

}  // namespace
}  // namespace volmera
