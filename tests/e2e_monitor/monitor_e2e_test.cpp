// The monitor and settings screens as a user meets them: the real volmera_app with the real app
// and a driver (monitor_driver_module.cpp). The monitor's figures come from this machine's own
// sampler, so they are checked against /proc; the settings' theme must reach the monitor.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <string>

#include "app/core/theme/app_palette.h"

namespace {

constexpr int kRunTimeoutMs = 240'000;

// A value of /proc/meminfo in bytes, or -1.
qint64 meminfo(const char* key) {
  QFile file("/proc/meminfo");
  if (!file.open(QIODevice::ReadOnly)) return -1;
  const QRegularExpression line(QString("^%1:\\s+(\\d+) kB$").arg(key), QRegularExpression::MultilineOption);
  const auto match = line.match(QString::fromLatin1(file.readAll()));
  return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

double uptimeSeconds() {
  QFile file("/proc/uptime");
  if (!file.open(QIODevice::ReadOnly)) return -1;
  return QString::fromLatin1(file.readAll()).split(' ').value(0).toDouble();
}

QString screenshot(const char* name) { return QStringLiteral(VOLMERA_SCREENSHOTS_DIR "/") + name; }

TEST(MonitorEndToEndTest, PollsTheRealSamplerAndFollowsTheSettingsTheme) {
  for (const char* name : {"monitor-live.png", "monitor-light.png", "settings-light.png", "monitor-failure.png"}) {
    QFile::remove(screenshot(name));
  }
  std::string run = std::string(VOLMERA_TEST_SCRATCH) + "/run-XXXXXX";
  ASSERT_NE(mkdtemp(run.data()), nullptr);
  const QString home = QString::fromStdString(run) + "/home";
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const auto& [name, below] : {std::pair{"HOME", ""}, {"XDG_CONFIG_HOME", "/.config"},
                                    {"XDG_DATA_HOME", "/.local/share"}, {"XDG_STATE_HOME", "/.local/state"},
                                    {"XDG_CACHE_HOME", "/.cache"}, {"TMPDIR", "/tmp"}}) {
    QDir().mkpath(home + below);
    env.insert(name, home + below);
  }
  const QString report = QString::fromStdString(run) + "/report.json";
  env.insert("VOLMERA_MONITOR_DRIVER_REPORT", report);
  env.insert("VOLMERA_MONITOR_DRIVER_SCREENSHOTS", VOLMERA_SCREENSHOTS_DIR);
  QProcess program;
  program.setProcessEnvironment(env);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(VOLMERA_E2E_PROGRAM, {});
  ASSERT_TRUE(program.waitForStarted());
  const bool finished = program.waitForFinished(kRunTimeoutMs);
  if (!finished) program.kill();
  ASSERT_TRUE(finished) << "the program did not end";
  EXPECT_EQ(program.exitCode(), 0);
  QFile reportFile(report);
  ASSERT_TRUE(reportFile.open(QIODevice::ReadOnly)) << "the driver wrote no report";
  const QJsonObject r = QJsonDocument::fromJson(reportFile.readAll()).object();
  ASSERT_TRUE(r["ok"].toBool()) << r["error"].toString().toStdString();

  // Plausible against this machine's own figures.
  EXPECT_EQ(r["totalPhysicalBytes"].toInteger(), meminfo("MemTotal"));
  EXPECT_GT(r["usedPhysicalBytes"].toInteger(), 0);
  EXPECT_LT(r["usedPhysicalBytes"].toInteger(), r["totalPhysicalBytes"].toInteger());
  EXPECT_EQ(r["logicalCores"].toInteger(), sysconf(_SC_NPROCESSORS_ONLN));
  EXPECT_NEAR(r["uptimeSeconds"].toDouble(), uptimeSeconds(), 300);
  EXPECT_GT(r["processCount"].toInteger(), 0);
  EXPECT_GE(r["cpuUsage"].toDouble(), 0);
  EXPECT_LE(r["cpuUsage"].toDouble(), 100);
  char host[256] = {};
  gethostname(host, sizeof host - 1);
  EXPECT_EQ(r["computerName"].toString(), QString::fromLocal8Bit(host));
  std::printf("UI thread per poll at 1 s: %.2f ms\n", r["uiMsPerPoll"].toDouble());

  // The settings stored the theme (light is 1) and the switch; the monitor came back light.
  EXPECT_TRUE(r["autoCleanStored"].toBool());
  EXPECT_EQ(r["themeStored"].toInt(), 1);
  EXPECT_TRUE(r["monitorFollowsTheme"].toBool());
  const QImage light(screenshot("monitor-light.png"));
  ASSERT_FALSE(light.isNull());
  EXPECT_EQ(light.pixelColor(light.width() - 40, 6).name(),
            volmera::AppPalette::light().background.name());
  EXPECT_FALSE(QImage(screenshot("monitor-live.png")).isNull());
  EXPECT_FALSE(QImage(screenshot("settings-light.png")).isNull());
}

}  // namespace
