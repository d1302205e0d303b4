// The monitor and the settings as a user meets them: the real volmera_app, with the real app and
// a driver clicking through it (monitor_driver.cpp). The monitor's figures come from this
// machine's own sampler, so they are checked against what /proc says now; the settings' theme and
// switch are checked in what the app showed and in the preferences file it wrote.
#include <unistd.h>

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSysInfo>

#include "app/core/utils/decimal_format.h"
#include "app/models/system_metrics.h"
#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::texts;

// An unreadable file gives an empty array, so meminfoBytes returns -1 and uptimeSeconds reads 0.
QByteArray readProc(const char* path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A "Name:   123 kB" line of /proc/meminfo, in bytes.
qint64 meminfoBytes(const QByteArray& meminfo, const char* name) {
  for (const QByteArray& line : meminfo.split('\n')) {
    // The ':' stops one name from matching a longer one; "MemTotal:   16303816 kB" gives
    // "16303816" after the name, times 1024 = 16695107584 bytes.
    if (line.startsWith(QByteArray(name) + ':')) return line.mid(qstrlen(name) + 1).trimmed().split(' ').at(0).toLongLong() * 1024;
  }
  // -1 when the name is absent; the test asserts the total is above zero.
  return -1;
}

// The first field is seconds since boot with a fraction; the cast truncates, so "12345.67 …" gives
// 12345.
qint64 uptimeSeconds() { return static_cast<qint64>(readProc("/proc/uptime").split(' ').at(0).toDouble()); }

// The preferences file the run wrote (below its XDG_CONFIG_HOME), as JSON.
QJsonObject preferencesOf(const QString& home) {
  QFile file(home + "/.config/volmera/shared_preferences.json");
  if (!file.open(QIODevice::ReadOnly)) return {};
  // A missing or unparsable file gives an empty object, so every preference lookup then fails.
  return QJsonDocument::fromJson(file.readAll()).object();
}

// Keys are matched by suffix, so a key with any prefix before the name is found; the first match
// in key order wins, and none gives an undefined value, which never equals false.
QJsonValue preference(const QJsonObject& preferences, const QString& name) {
  for (auto it = preferences.begin(); it != preferences.end(); ++it) {
    if (it.key().endsWith(name)) return it.value();
  }
  return {};
}

class MonitorEndToEndTest : public ::testing::Test {
 protected:
  // The program runs once for the whole suite; uptime read just before and after brackets it, so
  // each poll's uptime must fall between the two.
  static void SetUpTestSuite() {
    run_ = new volmera::e2e::ProgramRun("monitor");
    uptimeBefore_ = uptimeSeconds();
    report_ = new QJsonObject(run_->start());
    uptimeAfter_ = uptimeSeconds();
  }
  static void TearDownTestSuite() {
    delete report_;
    delete run_;
  }
  // Every test checks the run's outcome first, so a failed run shows the driver's failure
  // description instead of assertions on a partial report.
  void SetUp() override { ASSERT_TRUE((*report_)["ok"].toBool()) << volmera::e2e::describeFailure(*report_); }

  const QJsonObject& report() const { return *report_; }
  QJsonArray polls() const { return report()["polls"].toArray(); }

  static volmera::e2e::ProgramRun* run_;
  static QJsonObject* report_;
  static qint64 uptimeBefore_;
  static qint64 uptimeAfter_;
};

volmera::e2e::ProgramRun* MonitorEndToEndTest::run_ = nullptr;
QJsonObject* MonitorEndToEndTest::report_ = nullptr;
qint64 MonitorEndToEndTest::uptimeBefore_ = 0;
qint64 MonitorEndToEndTest::uptimeAfter_ = 0;

TEST_F(MonitorEndToEndTest, PollsTheMachinesOwnFigures) {
  const qint64 memTotal = meminfoBytes(readProc("/proc/meminfo"), "MemTotal");
  ASSERT_GT(memTotal, 0);
  // The driver records exactly four polls.
  ASSERT_EQ(polls().size(), 4);
  for (const QJsonValue& value : polls()) {
    const QJsonObject poll = value.toObject();
    SCOPED_TRACE(QJsonDocument(poll).toJson(QJsonDocument::Compact).toStdString());
    EXPECT_EQ(poll["ramTotalBytes"].toInteger(), memTotal);
    EXPECT_GT(poll["ramUsedBytes"].toInteger(), 0);
    EXPECT_LE(poll["ramUsedBytes"].toInteger(), memTotal);
    // Checks the app's percentage against its own used bytes and this machine's total, within 0.01
    // points.
    EXPECT_NEAR(poll["ramPercent"].toDouble(), 100.0 * poll["ramUsedBytes"].toDouble() / memTotal, 0.01);
    EXPECT_GE(poll["cpuPercent"].toDouble(), 0);
    EXPECT_LE(poll["cpuPercent"].toDouble(), 100);
    EXPECT_EQ(poll["logicalCores"].toInteger(), sysconf(_SC_NPROCESSORS_ONLN));
    EXPECT_GE(poll["uptimeSeconds"].toInteger(), uptimeBefore_);
    EXPECT_LE(poll["uptimeSeconds"].toInteger(), uptimeAfter_);
    EXPECT_EQ(poll["hostname"].toString(), QSysInfo::machineHostName());
  }
}

TEST_F(MonitorEndToEndTest, ShowsTheLatestPollAndItsHistory) {
  const QJsonObject last = polls().last().toObject();
  // Entries 26 to 29 are the tail of the 30-entry history; the last must equal the newest poll's
  // CPU figure.
  EXPECT_EQ(report()["cpuHistoryLength"].toInteger(), 30);
  EXPECT_EQ(report()["cpuHistoryTail"].toArray().last().toDouble(), last["cpuPercent"].toDouble());
  // Only the uptime is set, so formattedUptime builds the chip text the app should have shown.
  volmera::CpuMetrics cpu;
  cpu.uptimeSeconds = last["uptimeSeconds"].toInteger();
  EXPECT_EQ(report()["uptimeChip"].toString(), "Uptime: " + cpu.formattedUptime());
  const QStringList shown = texts(report()["shownPercents"]);
  // One decimal place, as the cards show it: 12.5 gives "12.5%".
  EXPECT_TRUE(shown.contains(QString::fromStdString(volmera::formatFixed(last["cpuPercent"].toDouble(), 1)) + "%"))
      << shown.join(", ").toStdString();
  EXPECT_TRUE(shown.contains(QString::fromStdString(volmera::formatFixed(last["ramPercent"].toDouble(), 1)) + "%"))
      << shown.join(", ").toStdString();
}

TEST_F(MonitorEndToEndTest, AThemeChosenInSettingsReachesTheWholeAppAndTheRailsToggleReachesSettings) {
  EXPECT_EQ(report()["themeAtStart"].toString(), "dark");
  EXPECT_EQ(report()["badgeAtStart"].toString(), "Active: Dark");
  EXPECT_EQ(report()["badgeAfterLight"].toString(), "Active: Light");
  // After settings chose light, the rail's toggle brings the app back to dark, and the badge must
  // follow it.
  EXPECT_EQ(report()["themeAfterRailToggle"].toString(), "dark");
  EXPECT_EQ(report()["badgeAfterRailToggle"].toString(), "Active: Dark");
  EXPECT_FALSE(report()["monitorDarkAfterSettings"].toBool());
  const QImage shot = run_->screenshot("monitor-after-settings-light.png");
  ASSERT_FALSE(shot.isNull());
  // A pixel four in from the bottom-right corner must have the light palette's background.
  volmera::e2e::expectColours(shot, volmera::AppPalette::light(),
                              {{"the page below the tabs", [](const QImage& s) { return QPoint(s.width() - 4, s.height() - 4); },
                                &volmera::AppPalette::background}});
  // saveInBothThemes writes a -dark and a -light file for each name.
  for (const char* file : {"monitor-live-dark.png", "monitor-live-light.png", "monitor-settings-dark.png",
                           "monitor-settings-light.png"}) {
    EXPECT_FALSE(run_->screenshot(file).isNull()) << file;
  }
}

TEST_F(MonitorEndToEndTest, ASwitchTurnedInSettingsIsStoredAndReadByTheNextSettingsScreen) {
  // The switch starts on, one click turns it off, and a new settings screen must read the stored
  // off.
  EXPECT_TRUE(report()["confirmAtStart"].toBool());
  EXPECT_FALSE(report()["confirmAfterClick"].toBool());
  EXPECT_TRUE(report()["newSettingsScreen"].toBool());
  EXPECT_FALSE(report()["confirmWhenBack"].toBool());
  const QJsonObject preferences = preferencesOf(run_->home());
  // The stored value is also checked in the preferences file itself; the dump shows it on failure.
  EXPECT_EQ(preference(preferences, "volmera_confirm_deletion"), QJsonValue(false))
      << QJsonDocument(preferences).toJson().toStdString();
}

}  // namespace
