/*
 * Builds the real MonitorScreen inside a ProviderScope and an AppRouter and inspects its Qt widget
 * tree. ScanServices answers channel methods from a table of handlers, and a ManualScheduler
 * drives the polls. The constructor installs the getSystemMetrics and getDrives handlers, and
 * answerWith swaps the metrics handler so later polls return a new sample. Tests open the screen,
 * run pending tasks to deliver the first answer, and call processEvents so widgets created or
 * resized from the event loop settle before they are read. shows() finds labels on tabs that are
 * not chosen, because a page hidden only by the tab stack still counts as shown.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QAction>
#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTest>
#include <QToolButton>

#include "app/app/app_routes.h"
#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_theme.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/monitor/telemetry_chart.h"
#include "app/widgets/fill_bar.h"
#include "app/widgets/icon_glyph.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using std::chrono::seconds;

// The name and link speed are the same for every adapter. The alias titles the adapter on screen,
// and the type is used when the alias is empty.
EncodableMap adapter(const char* alias, const char* type, const char* status, const char* ipv4) {
  return {{"name", "Intel(R) Ethernet"}, {"alias", alias},      {"type", type},
          {"status", status},            {"ipv4", ipv4},        {"linkSpeedBps", int64_t{1000000000}},
          {"mac", "00:11:22:33:44:55"}};
}

// Each value yields a known display text. 12 of 16 GiB gives 75.0% and 4.0 GB free, 2<<20 bytes
// per second reads 2.0 MB/s, and 93784 s = 86400 + 7200 + 180 + 4 gives "1d 2h 3m". The os map has
// no osVersion.
EncodableMap sample(double cpu, EncodableList adapters) {
  return {{"cpu", EncodableMap{{"usagePercent", cpu}, {"brandName", "Test CPU 9000"}, {"logicalCores", int64_t{8}},
                               {"processCount", int64_t{312}}, {"uptimeSeconds", int64_t{93784}}}},
          {"memory", EncodableMap{{"totalPhysicalBytes", int64_t{16} << 30}, {"usedPhysicalBytes", int64_t{12} << 30},
                                  {"freePhysicalBytes", int64_t{4} << 30}}},
          {"battery", EncodableMap{{"hasBattery", true}, {"batteryPercent", int64_t{15}}, {"batteryStatus", "Discharging"},
                                   {"batteryLifeRemainingSec", int64_t{3000}}, {"powerSource", "Battery"}}},
          {"network", EncodableMap{{"downloadSpeedBps", int64_t{2} << 20}, {"uploadSpeedBps", int64_t{300}},
                                   {"adapters", std::move(adapters)}}},
          {"os", EncodableMap{{"osName", "Debian GNU/Linux"}, {"buildNumber", "6.1.0"}, {"computerName", "bench"},
                              {"userName", "tester"}, {"architecture", "x86_64"}}}};
}

// Free space is total minus used, so the three sizes always agree.
EncodableMap drive(const char* letter, const char* volume, int64_t total, int64_t used) {
  return {{"driveLetter", letter}, {"volumeName", volume}, {"fileSystem", "ext4"}, {"totalBytes", total},
          {"usedBytes", used},     {"freeBytes", total - used}, {"driveType", int64_t{3}}};
}

class MonitorScreenTest : public ::testing::Test {
 protected:
  // Drive C is 851 of 1000 GiB, which is 85.1% used and above the 0.85 critical limit. Drive D is
  // 100 of 500 GiB, which is 20.0% used.
  MonitorScreenTest() {
    answerWith(sample(42.5, {adapter("eth0", "Ethernet", "Connected", "10.0.0.2"),
                             adapter("", "Wi-Fi", "Disconnected", "")}));
    (*services_.handlers)["getDrives"] = [](const EncodableValue&) {
      return testing::successReply(EncodableList{drive("C", "", int64_t{1000} << 30, int64_t{851} << 30),
                                                 drive("D", "Backup", int64_t{500} << 30, int64_t{100} << 30)});
    };
  }

  // The map is captured by value. Replacing the handler changes the answers only for calls made
  // after that point.
  void answerWith(const EncodableMap& map) {
    (*services_.handlers)["getSystemMetrics"] = [map](const EncodableValue&) { return testing::successReply(map); };
  }

  // The fixed dark theme and 1280 x 900 size give every test the same starting layout, and show()
  // makes visibility checks meaningful.
  std::unique_ptr<MonitorScreen> open() {
    auto screen = std::make_unique<MonitorScreen>(scope_, router_);
    applyTheme(screen.get(), AppTheme::dark());
    screen->resize(1280, 900);
    screen->show();
    return screen;
  }

  template <typename T = QLabel>
  static T* withText(QWidget* root, const QString& text) {
    // Returns the first child of type T whose text matches exactly, or nullptr when there is none.
    for (T* child : root->findChildren<T*>()) {
      if (child->text() == text) return child;
    }
    return nullptr;
  }
  // Whether a label with `text` would show once its tab is chosen: hidden only by the tab
  // stack does not count.
  static bool shows(QWidget* root, const QString& text) {
    // Walks from each matching label up to root. A hidden widget counts only when its parent is
    // not a QStackedWidget, so pages of tabs that are not chosen do not hide their labels. Any one
    // unhidden match is enough.
    for (QLabel* label : root->findChildren<QLabel*>()) {
      if (label->text() != text) continue;
      bool hidden = false;
      for (QWidget* w = label; w && w != root; w = w->parentWidget()) {
        hidden |= w->isHidden() && !qobject_cast<QStackedWidget*>(w->parentWidget());
      }
      if (!hidden) return true;
    }
    return false;
  }

  // The store file lives under the directory named by the TMPDIR environment variable.
  std::filesystem::path folder_ = std::filesystem::path(qEnvironmentVariable("TMPDIR").toStdString());
  testing::ScanServices services_{folder_ / "monitor_store.json"};
  // Members are built in declaration order, so host_ is made after services_ and scheduler_, which
  // it is constructed from, and is destroyed before them.
  ManualScheduler scheduler_;
  testing::ScreenTestHost host_{services_, scheduler_};
  ProviderScope scope_;
  AppRouter router_{appRoutes()};
};

// Until pending tasks run, the first answer has not been delivered, so the placeholder from
// SystemMetrics::empty() shows, with AC power and "Desktop PC".
TEST_F(MonitorScreenTest, ShowsThePlaceholderUntilTheFirstAnswerThenTheSample) {
  auto screen = open();
  EXPECT_TRUE(shows(screen.get(), "0.0%"));
  EXPECT_TRUE(shows(screen.get(), "AC Powered"));
  EXPECT_TRUE(shows(screen.get(), "Desktop PC"));
  EXPECT_TRUE(shows(screen.get(), "Uptime: 0m"));

  scheduler_.runPending();
  QApplication::processEvents();  // widgets added to a shown screen show from the event loop
  EXPECT_TRUE(shows(screen.get(), "42.5%"));
  EXPECT_TRUE(shows(screen.get(), "Normal"));
  // 12 GiB used of 16 GiB reads 75.0%.
  EXPECT_TRUE(shows(screen.get(), "75.0%"));
  EXPECT_TRUE(shows(screen.get(), "4.0 GB Free"));
  EXPECT_TRUE(shows(screen.get(), "15%"));
  EXPECT_TRUE(shows(screen.get(), "Discharging"));
  EXPECT_TRUE(shows(screen.get(), "2.0 MB/s"));
  // Each tab shows the sample once it is chosen.
  screen->tabBar()->setCurrentIndex(1);
  // Tab 1 shows the brand and the core count of 8 from the sample.
  EXPECT_TRUE(shows(screen.get(), "Test CPU 9000"));
  EXPECT_TRUE(shows(screen.get(), "8 Cores"));
  EXPECT_TRUE(shows(screen.get(), "12 GB (75.0%)"));
  screen->tabBar()->setCurrentIndex(2);
  QApplication::processEvents();
  // The count covers both adapters, connected or not.
  EXPECT_TRUE(shows(screen.get(), "Active Network Interfaces (2)"));
  // An adapter without alias is titled by its type; without an address it has no "IP: " line.
  EXPECT_TRUE(shows(screen.get(), "eth0"));
  EXPECT_TRUE(shows(screen.get(), "IP: 10.0.0.2"));
  EXPECT_TRUE(shows(screen.get(), "Wi-Fi"));
  EXPECT_FALSE(shows(screen.get(), "IP: "));
  screen->tabBar()->setCurrentIndex(3);
  // The sample sets no battery saver flag, so the power tab reports it off.
  EXPECT_TRUE(shows(screen.get(), "Off (Standard Performance)"));
  // An empty OS version hides its row; the build row stays.
  screen->tabBar()->setCurrentIndex(4);
  // The sample's os map has no osVersion, so that row is hidden.
  EXPECT_FALSE(shows(screen.get(), "OS Version / Release"));
  EXPECT_TRUE(shows(screen.get(), "OS Build Number"));
  EXPECT_TRUE(shows(screen.get(), "1d 2h 3m"));

  // The drives: C nearly full is critical, D is titled by its volume name.
  EXPECT_TRUE(shows(screen.get(), "Drive C:\\ (Local Disk)"));
  EXPECT_TRUE(shows(screen.get(), "SYSTEM"));
  // 851 of 1000 GiB reads "85.1% Used".
  EXPECT_TRUE(shows(screen.get(), "85.1% Used"));
  EXPECT_TRUE(shows(screen.get(), "Drive D:\\ (Backup)"));
  EXPECT_TRUE(shows(screen.get(), "20.0% Used"));
}

// Screen readers see the painted bars and charts as what they show, by a name of their own.
TEST_F(MonitorScreenTest, EveryBarAndChartReadsAsWhatItShows) {
  auto screen = open();
  scheduler_.runPending();
  QApplication::processEvents();
  QStringList bars;
  for (FillBar* bar : screen->findChildren<FillBar*>()) {
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::ProgressBar);
    // Each bar is collected as "name: value", so a failure prints every bar that was found.
    bars << reader->text(QAccessible::Name) + ": " + reader->text(QAccessible::Value);
  }
  // The bar's name joins the drive letter, the "Local Disk" fallback and the file system, and its
  // value is the used share.
  EXPECT_TRUE(bars.contains(QString::fromUtf8("Used space of C: — Local Disk (ext4): 85%"))) << bars.join('\n').toStdString();
  EXPECT_TRUE(bars.contains("Battery charge: 15%")) << bars.join('\n').toStdString();
  QStringList charts;
  for (TelemetrySparklineChart* chart : screen->findChildren<TelemetrySparklineChart*>()) {
    QAccessibleInterface* reader = QAccessible::queryAccessibleInterface(chart);
    ASSERT_NE(reader, nullptr);
    EXPECT_EQ(reader->role(), QAccessible::Chart);
    charts << reader->text(QAccessible::Name);
  }
  // There are seven charts, and none may have an empty accessible name.
  EXPECT_EQ(charts.size(), 7);
  EXPECT_FALSE(charts.contains(QString())) << charts.join('\n').toStdString();
  EXPECT_TRUE(charts.contains("CPU Utilization history")) << charts.join('\n').toStdString();
  EXPECT_TRUE(charts.contains("Upload speed history")) << charts.join('\n').toStdString();
}

TEST_F(MonitorScreenTest, FitsTheWidthBesideTheRailOfASmallWindow) {
  auto screen = open();
  scheduler_.runPending();
  // The tick one second later fetches this sample.
  answerWith(sample(100, {}));  // the CPU card with its "Critical" pill
  scheduler_.advance(seconds(1));
  for (int width : {1060, 900}) {  // a 1280 and a 1120 pixel window less the rail
    screen->resize(width, 800);
    QApplication::processEvents();
    QWidget* content = screen->page()->widget();
    // The content fits the viewport, and a horizontal scroll maximum of 0 means the page cannot
    // scroll sideways.
    EXPECT_LE(content->width(), screen->page()->viewport()->width()) << "at " << width;
    EXPECT_EQ(screen->page()->horizontalScrollBar()->maximum(), 0) << "at " << width;
  }
}

// A poll must update the existing widgets in place. The same QLabel gets new text, the tab and the
// scroll position stay, the dropped adapter's rows go, and the chart asks to repaint.
TEST_F(MonitorScreenTest, PollsUpdateInPlaceKeepingTheTabAndScrollPositions) {
  auto screen = open();
  scheduler_.runPending();
  // A height of 500 is low enough that the page has room to scroll.
  screen->resize(1280, 500);  // the page scrolls
  QApplication::processEvents();
  screen->tabBar()->setCurrentIndex(2);
  QScrollBar* pageBar = screen->page()->verticalScrollBar();
  ASSERT_GT(pageBar->maximum(), 0);
  pageBar->setValue(pageBar->maximum() / 2);
  const int pageAt = pageBar->value();
  QLabel* value = withText(screen.get(), "42.5%");
  ASSERT_NE(value, nullptr);
  // The first chart found is the one fed CPU values, as its last value of 91 below shows.
  auto* cpuChart = screen->findChildren<TelemetrySparklineChart*>().front();
  const int repaintsBefore = cpuChart->repaintRequests();

  answerWith(sample(91, {adapter("eth0", "Ethernet", "Connected", "10.0.0.2")}));
  scheduler_.advance(seconds(1));
  scheduler_.advance(seconds(1));
  QApplication::processEvents();

  EXPECT_EQ(value->text(), "91.0%");  // the same label, new text
  // 91 is at least 90, so the label turns to "Critical".
  EXPECT_TRUE(shows(screen.get(), "Critical"));
  EXPECT_EQ(screen->tabBar()->currentIndex(), 2);
  EXPECT_EQ(pageBar->value(), pageAt);
  EXPECT_TRUE(shows(screen.get(), "Active Network Interfaces (1)"));
  EXPECT_FALSE(shows(screen.get(), "Wi-Fi"));
  EXPECT_GT(cpuChart->repaintRequests(), repaintsBefore);
  EXPECT_EQ(cpuChart->data()->back(), 91);
}

// In a low window the tab bar and its content lie below the fold: choosing a tab scrolls the
// page until the content shows whole (the tab bar at the top when it cannot); a page already
// showing them stays where it is.
TEST_F(MonitorScreenTest, ChoosingATabBringsItsContentIntoView) {
  auto screen = open();
  scheduler_.runPending();
  for (const int height : {600, 500}) {
    SCOPED_TRACE(height);
    screen->resize(579, height);  // an 800 x 600 window less the rail
    QApplication::processEvents();
    QScrollBar* pageBar = screen->page()->verticalScrollBar();
    pageBar->setValue(0);
    // This moves to the next tab and wraps around after the last one.
    screen->tabBar()->setCurrentIndex((screen->tabBar()->currentIndex() + 1) % screen->tabBar()->count());
    QApplication::processEvents();
    QWidget* content = screen->tabBar()->parentWidget();  // the tab bar over the tab's content
    const QRect shown = screen->page()->viewport()->rect();
    const QRect tabBar(screen->tabBar()->mapTo(screen->page()->viewport(), QPoint(0, 0)), screen->tabBar()->size());
    const QRect tab(content->mapTo(screen->page()->viewport(), QPoint(0, 0)), content->size());
    EXPECT_GE(tabBar.top(), 0) << "the tab bar stays in view";
    // When the tab bar sits lower than kTabsTopGap, the page had room to scroll, so the content
    // must show whole. Otherwise the tab bar is at the top and the content may run past the
    // bottom.
    if (tabBar.top() > MonitorScreen::kTabsTopGap) {
      EXPECT_LE(tab.bottom(), shown.bottom()) << "the content shows whole";
    } else {
      EXPECT_GT(tab.bottom(), shown.bottom()) << "scrolled no further than the tab bar needs";
    }
    // More than half of the tab's height must stay visible.
    EXPECT_GT(tab.height() - std::max(0, tab.bottom() - shown.bottom()), tab.height() / 2) << "most of the content shows";

    // A second tab change right after, already in view, must leave the scroll position alone.
    const int settled = pageBar->value();
    screen->tabBar()->setCurrentIndex((screen->tabBar()->currentIndex() + 1) % screen->tabBar()->count());
    QApplication::processEvents();
    EXPECT_EQ(pageBar->value(), settled) << "already in view: the page stays";
  }
}

// The screen is destroyed before its first answer arrives. The one call is answered into nothing,
// no timer starts, and the provider is gone. Opening again starts from zeros, and destroying that
// screen cancels its running timer.
TEST_F(MonitorScreenTest, LeavingBeforeTheFirstAnswerLeavesNoTimerAndComingBackStartsOver) {
  auto screen = open();
  screen.reset();  // the answer is still queued
  scheduler_.runPending();
  scheduler_.advance(seconds(10));
  EXPECT_EQ(scheduler_.activeTimers(), 0);
  EXPECT_EQ(services_.callsOf("getSystemMetrics"), 1);
  EXPECT_FALSE(scope_.exists(systemMonitorProvider));

  screen = open();
  EXPECT_EQ(*screen->shownState().cpuHistory, std::vector<double>(30, 0.0));
  EXPECT_EQ(screen->shownState().refreshInterval, seconds(1));
  scheduler_.runPending();
  // Once the first answer is in, one period timer runs.
  EXPECT_EQ(scheduler_.activeTimers(), 1);
  screen.reset();
  EXPECT_EQ(scheduler_.activeTimers(), 0);
}

TEST_F(MonitorScreenTest, PauseKeepsTheValuesAndTheMenuChangesOnlyTheIntervalUntilResumed) {
  auto screen = open();
  scheduler_.runPending();
  // Clicking pause swaps the visible pause and resume buttons.
  QTest::mouseClick(screen->pauseButton(), Qt::LeftButton);
  EXPECT_TRUE(screen->shownState().isPaused);
  EXPECT_FALSE(screen->pauseButton()->isVisible());
  EXPECT_TRUE(screen->resumeButton()->isVisible());
  EXPECT_EQ(screen->resumeButton()->toolTip(), "Resume live monitoring");

  QMenu* menu = screen->intervalMenu()->menu();
  ASSERT_EQ(menu->actions().size(), 3);
  EXPECT_EQ(menu->actions()[2]->text(), "5 sec poll");
  // The third of the three menu entries sets the 5 s interval. While paused it changes only the
  // button text, with no poll for 20 s.
  menu->actions()[2]->trigger();
  EXPECT_EQ(screen->intervalMenu()->text(), "5 sec poll");
  const int polls = services_.callsOf("getSystemMetrics");
  scheduler_.advance(seconds(20));
  EXPECT_EQ(services_.callsOf("getSystemMetrics"), polls);
  EXPECT_TRUE(shows(screen.get(), "42.5%"));

  QTest::mouseClick(screen->resumeButton(), Qt::LeftButton);
  scheduler_.runPending();
  // Resuming polls at once, and then again after the new 5 s period.
  EXPECT_EQ(services_.callsOf("getSystemMetrics"), polls + 1);
  scheduler_.advance(seconds(5));
  EXPECT_EQ(services_.callsOf("getSystemMetrics"), polls + 2);
}

TEST_F(MonitorScreenTest, RefreshReadsTheDrivesAgainAndAnalyzeGoesToStorage) {
  auto screen = open();
  scheduler_.runPending();
  const int drivesRead = services_.callsOf("getDrives");
  const int polls = services_.callsOf("getSystemMetrics");
  // Refresh reads the drives again and also makes one extra metrics poll.
  QTest::mouseClick(screen->refreshButton(), Qt::LeftButton);
  scheduler_.runPending();
  QApplication::processEvents();
  EXPECT_EQ(services_.callsOf("getDrives"), drivesRead + 1);
  EXPECT_EQ(services_.callsOf("getSystemMetrics"), polls + 1);
  EXPECT_TRUE(shows(screen.get(), "Drive D:\\ (Backup)"));

  QPushButton* analyze = withText<QPushButton>(screen.get(), "Analyze");
  ASSERT_NE(analyze, nullptr);
  // Analyze navigates the router to the /storage route.
  analyze->click();
  EXPECT_EQ(router_.currentPath(), "/storage");
}

TEST_F(MonitorScreenTest, AFailedDriveListShowsItsErrorInTheStorageTab) {
  (*services_.handlers)["getDrives"] = [](const EncodableValue&) { return testing::errorReply("DRIVES_ERROR", "x"); };
  auto screen = open();
  scheduler_.runPending();
  bool found = false;
  // Only the prefix is checked, because the error text that follows it is not part of the test.
  for (QLabel* label : screen->findChildren<QLabel*>()) found |= label->text().startsWith("Error loading drives: ");
  EXPECT_TRUE(found);
  EXPECT_TRUE(shows(screen.get(), "42.5%"));  // the rest of the screen is unaffected
}

// Each tick asks once, with the screen painted after every answer; what a poll costs the UI
// thread is measured by `bench/run monitor`.
TEST_F(MonitorScreenTest, EveryTickAsksOnce) {
  auto screen = open();
  scheduler_.runPending();
  QApplication::processEvents();
  constexpr int kPolls = 30;
  for (int i = 0; i < kPolls; ++i) {
    scheduler_.advance(seconds(1));
    screen->repaint();
  }
  // The count is one more than the number of ticks because the screen's first poll is made when it
  // opens.
  EXPECT_EQ(services_.callsOf("getSystemMetrics"), kPolls + 1);
}

// Pictures to look at, light and dark, with every tab that has content of its own.
TEST_F(MonitorScreenTest, Screenshots) {
  // VOLMERA_SCREENSHOTS_DIR is used as a string literal and joined to the file pattern by literal
  // concatenation.
  std::filesystem::create_directories(VOLMERA_SCREENSHOTS_DIR);
  auto screen = open();
  scheduler_.runPending();
  for (int i = 0; i < 3; ++i) {
    // Three samples at 20, 45 and 70 give the charts some shape before the pictures are taken.
    answerWith(sample(20 + 25 * i, {adapter("eth0", "Ethernet", "Connected", "10.0.0.2"),
                                    adapter("", "Wi-Fi", "Disconnected", "")}));
    scheduler_.advance(seconds(1));
  }
  for (bool dark : {true, false}) {
    applyTheme(screen.get(), dark ? AppTheme::dark() : AppTheme::light());
    QApplication::processEvents();
    for (int tab : {0, 1, 2}) {
      screen->tabBar()->setCurrentIndex(tab);
      QApplication::processEvents();
      // The file name records the theme and the tab index, so each picture is saved under its own
      // name.
      const QString file = QString(VOLMERA_SCREENSHOTS_DIR "/monitor_%1_tab%2.png").arg(dark ? "dark" : "light").arg(tab);
      EXPECT_TRUE(screen->grab().save(file));
    }
  }
}

}  // namespace
}  // namespace volmera
