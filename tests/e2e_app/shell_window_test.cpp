// The real window: volmera_app starts the real app from a test module that adds the first-frame
// screenshot hook; it shows the shell in the saved theme, leaves a picture of it and closes the
// window as a user would, so the program ends through its normal close path.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <memory>
#include <string>

#include "tests/e2e_app/first_frame_screenshot.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_palette.h"
#include "app/services/app_logger.h"
#include "app/services/preferences_store.h"
#include "app/services/settings_service.h"

namespace volmera {
namespace {

constexpr int kStartTimeoutMs = 120'000;  // generous: the sanitizer build starts slowly

// A home of the test's own, shared with the app it starts, with the theme mode already saved
// in its settings.
QProcessEnvironment privateHome(ThemeMode mode) {
  std::string home = std::string(VOLMERA_TEST_SCRATCH_DIR) + "/home-XXXXXX";
  if (mkdtemp(home.data()) == nullptr) return {};
  const QString root = QString::fromStdString(home);
  const std::pair<const char*, QString> folders[] = {
      {"HOME", root},
      {"XDG_CONFIG_HOME", root + "/.config"},
      {"XDG_DATA_HOME", root + "/.local/share"},
      {"XDG_STATE_HOME", root + "/.local/state"},
      {"XDG_CACHE_HOME", root + "/.cache"},
      {"TMPDIR", root + "/tmp"},
  };
  for (const auto& [name, folder] : folders) {
    QDir().mkpath(folder);
    qputenv(name, folder.toLocal8Bit());
  }
  // A desktop-sized screen: the window opens at its own size, which an 800 x 600 one would cut.
  qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" VOLMERA_TEST_SCREEN);
  // No desktop portal: the saved mode alone decides the theme.
  qunsetenv("DBUS_SESSION_BUS_ADDRESS");

  ManualScheduler scheduler;
  setScheduler(&scheduler);
  SettingsService settings(
      [] { return std::make_shared<PreferencesStore>(PreferencesStore::defaultFile()); });
  settings.initialize();
  settings.setThemeMode(mode);
  scheduler.runPending();
  return QProcessEnvironment::systemEnvironment();
}

// Starts the program in `env` and waits until it ends by itself, as its first frame closes it.
void runToTheEnd(const QProcessEnvironment& env) {
  QProcess app;
  app.setProcessEnvironment(env);
  app.setProcessChannelMode(QProcess::ForwardedChannels);
  app.start(VOLMERA_APP_EXECUTABLE, {});
  EXPECT_TRUE(app.waitForStarted());
  EXPECT_TRUE(app.waitForFinished(kStartTimeoutMs));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(app.exitCode(), 0);
}

QImage runAndScreenshot(ThemeMode mode, const QString& name) {
  const QString shot = QStringLiteral(VOLMERA_SCREENSHOTS_DIR "/") + name;
  QFile::remove(shot);
  QProcessEnvironment env = privateHome(mode);
  env.insert(kFirstFrameScreenshotVariable, shot);
  runToTheEnd(env);
  // The start-up ran through: the file logger was set up before the app said so.
  QFile log(QString::fromStdString((AppLogger::logFolder() / "volmera.log").string()));
  EXPECT_TRUE(log.open(QIODevice::ReadOnly));
  EXPECT_TRUE(log.readAll().contains("Volmera starting up"));
  return QImage(shot);
}

struct ThemeCase {
  ThemeMode mode;
  const char* screenshot;
  const AppPalette& palette;
};

TEST(ShellWindowTest, ShowsTheShellInTheSavedTheme) {
  for (const ThemeCase& c : {ThemeCase{ThemeMode::dark, "shell-dark.png", AppPalette::dark()},
                             ThemeCase{ThemeMode::light, "shell-light.png", AppPalette::light()}}) {
    SCOPED_TRACE(c.screenshot);
    const QImage shot = runAndScreenshot(c.mode, c.screenshot);
    ASSERT_FALSE(shot.isNull());
    ASSERT_GE(shot.width(), 800);
    ASSERT_GE(shot.height(), 500);
    const int bottom = shot.height() - 20;
    // The rail's background beside the entries, the divider right of the rail, the page.
    EXPECT_EQ(shot.pixelColor(4, shot.height() / 2).rgb(), c.palette.railBackground.rgb());
    EXPECT_EQ(shot.pixelColor(220, bottom).rgb(), c.palette.border.rgb());
    EXPECT_EQ(shot.pixelColor(shot.width() - 10, bottom).rgb(), c.palette.background.rgb());
    // On the dashboard only the first entry carries the selection fill.
    const int firstEntryY = 100;
    const int secondEntryY = firstEntryY + 44;
    EXPECT_NE(shot.pixelColor(200, firstEntryY).rgb(), c.palette.railBackground.rgb());
    EXPECT_EQ(shot.pixelColor(200, secondEntryY).rgb(), c.palette.railBackground.rgb());
  }
}

// The log folder cannot be made (its parent is a file): the program says why and ends with a
// failure instead of leaving an empty window open.
TEST(ShellWindowTest, StartUpFailsWhenTheLogFolderCannotBeWritten) {
  QProcessEnvironment env = privateHome(ThemeMode::dark);
  const QString notAFolder = env.value("HOME") + "/not-a-folder";
  QFile(notAFolder).open(QIODevice::WriteOnly);
  env.insert("LOCALAPPDATA", notAFolder);
  QProcess app;
  app.setProcessEnvironment(env);
  app.start(VOLMERA_APP_EXECUTABLE, {});
  ASSERT_TRUE(app.waitForStarted());
  ASSERT_TRUE(app.waitForFinished(kStartTimeoutMs));
  EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
  EXPECT_NE(app.exitCode(), 0);
  const QByteArray errors = app.readAllStandardError();
  EXPECT_TRUE(errors.contains("Volmera could not start")) << errors.toStdString();
  EXPECT_TRUE(errors.contains("not-a-folder")) << errors.toStdString();
}

// Under a Wayland compositor with no X11 display beside it, the program finds the Wayland one
// by itself and shows its window there.
TEST(ShellWindowTest, ShowsItsWindowUnderAWaylandCompositor) {
  QProcessEnvironment env = privateHome(ThemeMode::dark);
  const QString runtime = env.value("HOME") + "/runtime";
  ASSERT_TRUE(QDir().mkpath(runtime));
  QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert("XDG_RUNTIME_DIR", runtime);
  env.remove("DISPLAY");
  env.remove("QT_QPA_PLATFORM");
  const QString socket = "volmera-wayland";

  QProcess compositor;
  compositor.setProcessEnvironment(env);
  compositor.setProcessChannelMode(QProcess::MergedChannels);
  compositor.start("weston", {"--backend=headless-backend.so", "--socket=" + socket, "--idle-time=0",
                              "--width=1600", "--height=1000"});
  if (!compositor.waitForStarted()) GTEST_SKIP() << "weston cannot be started here (is it installed?)";
  QDeadlineTimer deadline(30'000);
  while (!QFileInfo(runtime + "/" + socket).exists() && compositor.state() == QProcess::Running &&
         !deadline.hasExpired()) {
    compositor.waitForReadyRead(100);
  }
  if (!QFileInfo(runtime + "/" + socket).exists()) {
    compositor.kill();
    compositor.waitForFinished();
    GTEST_SKIP() << "weston's headless compositor does not start in this environment: "
                 << compositor.readAll().right(2000).toStdString();
  }

  const QString shot = QStringLiteral(VOLMERA_SCREENSHOTS_DIR "/shell-wayland.png");
  QFile::remove(shot);
  env.insert("WAYLAND_DISPLAY", socket);
  env.insert(kFirstFrameScreenshotVariable, shot);
  // The system's Wayland client library keeps a few of its objects to the end of the process:
  // the leak checker is told about those alone.
  const QString suppressions = env.value("HOME") + "/wayland-leaks.supp";
  QFile list(suppressions);
  ASSERT_TRUE(list.open(QIODevice::WriteOnly));
  list.write("leak:libwayland-client.so\n");
  list.close();
  const QString leakOptions = env.value("LSAN_OPTIONS");
  env.insert("LSAN_OPTIONS", (leakOptions.isEmpty() ? "" : leakOptions + ":") + "suppressions=" + suppressions);
  runToTheEnd(env);
  compositor.terminate();
  if (!compositor.waitForFinished(10'000)) {
    compositor.kill();
    compositor.waitForFinished();
  }

  // The first frame came, shown on the compositor's output: the shell, its rail in the theme's colour.
  const QImage picture(shot);
  ASSERT_FALSE(picture.isNull()) << "the window never showed its first frame";
  EXPECT_GE(picture.width(), 800);
  EXPECT_EQ(picture.pixelColor(4, picture.height() / 2).rgb(), AppPalette::dark().railBackground.rgb());
}

}  // namespace
}  // namespace volmera

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
