// `cmake --install` of this build into a prefix of the test's own: the program, its data/
// folder, the launcher, the desktop entry and the icons land where the program and the desktop
// look for them, and the program started through the launcher shows its window with its icon.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
#include <string>

namespace {

// Safety nets only: the sanitizer build on a loaded machine is slow, and nothing waits for them
// unless something hangs.
constexpr int kInstallTimeoutMs = 300'000;
constexpr int kRunTimeoutMs = 240'000;

// A new folder below the test's scratch folder, never shared with another run, removed with
// its owner: an installation is hundreds of megabytes, and no run leaves one behind.
std::unique_ptr<QTemporaryDir> newFolder(const char* name) {
  auto folder = std::make_unique<QTemporaryDir>(QString(VOLMERA_TEST_SCRATCH) + "/tmp/" + name + "-XXXXXX");
  return folder->isValid() ? std::move(folder) : nullptr;
}

QString readText(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

class InstalledProgramTest : public testing::Test {
 protected:
  // One installation for the suite, into a prefix holding a blank as users' folders may.
  static void SetUpTestSuite() {
    root_ = newFolder("install").release();
    ASSERT_NE(root_, nullptr);
    prefix_ = new QString(root_->path() + "/my prefix");
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    install.start(VOLMERA_CMAKE_COMMAND, {"--install", VOLMERA_BUILD_DIR, "--prefix", *prefix_});
    ASSERT_TRUE(install.waitForFinished(kInstallTimeoutMs)) << "cmake --install did not end";
    ASSERT_EQ(install.exitStatus(), QProcess::NormalExit);
    ASSERT_EQ(install.exitCode(), 0) << install.readAll().toStdString();
  }
  static void TearDownTestSuite() {
    delete root_;
    root_ = nullptr;
    delete prefix_;
    prefix_ = nullptr;
  }

  static QString installed(const QString& relative) { return *prefix_ + "/" + relative; }

  static QTemporaryDir* root_;
  static QString* prefix_;
};

QTemporaryDir* InstalledProgramTest::root_ = nullptr;
QString* InstalledProgramTest::prefix_ = nullptr;

TEST_F(InstalledProgramTest, PutsTheProgramItsDataTheLauncherTheEntryAndTheIconsInPlace) {
  ASSERT_NE(prefix_, nullptr);
  const QString program = installed("lib/volmera/volmera_app");
  EXPECT_TRUE(QFileInfo(program).isExecutable());
  for (const char* file : {"lib/volmera/data/app.so", "lib/volmera/data/assets/fonts/Roboto-Regular.ttf",
                           "lib/volmera/data/assets/fonts/Roboto-Medium.ttf",
                           "lib/volmera/data/assets/fonts/Roboto-Bold.ttf",
                           "lib/volmera/data/assets/fonts/MaterialIcons-Regular.ttf"}) {
    EXPECT_TRUE(QFileInfo(installed(file)).isFile()) << file;
  }

  // The launcher leads to the program, so that the program finds data/ beside itself.
  const QFileInfo launcher(installed("bin/volmera_app"));
  EXPECT_TRUE(launcher.isSymLink());
  EXPECT_EQ(launcher.canonicalFilePath(), QFileInfo(program).canonicalFilePath());

  const QString entry = readText(installed("share/applications/volmera.desktop"));
  const QStringList lines = entry.split('\n');
  EXPECT_EQ(lines.value(0), "[Desktop Entry]");
  for (const QString& line : {QString("Type=Application"), QString("Name=Volmera"), QString("Icon=volmera"),
                              QString("Exec=\"%1\"").arg(installed("bin/volmera_app"))}) {
    EXPECT_TRUE(lines.contains(line)) << line.toStdString() << " is missing from\n" << entry.toStdString();
  }

  const QImage icon(installed("share/icons/hicolor/256x256/apps/volmera.png"));
  EXPECT_EQ(icon.size(), QSize(256, 256));
  EXPECT_TRUE(readText(installed("share/icons/hicolor/scalable/apps/volmera.svg")).startsWith("<svg"));
}

TEST_F(InstalledProgramTest, TheLauncherStartsTheProgramWhichShowsItsWindowWithItsIcon) {
  ASSERT_NE(prefix_, nullptr);
  // A home of this run's own; the working folder is elsewhere, as when started from a menu.
  const std::unique_ptr<QTemporaryDir> runFolder = newFolder("run");
  ASSERT_NE(runFolder, nullptr);
  const QString run = runFolder->path();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  const QString home = run + "/home";
  env.insert("HOME", home);
  env.insert("XDG_CONFIG_HOME", home + "/.config");
  env.insert("XDG_DATA_HOME", home + "/.local/share");
  env.insert("XDG_STATE_HOME", home + "/.local/state");
  env.insert("XDG_CACHE_HOME", home + "/.cache");
  env.insert("LOCALAPPDATA", "");
  env.insert("DBUS_SESSION_BUS_ADDRESS", "");
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("QT_PLUGIN_PATH", VOLMERA_PROBE_PLUGIN_PATH);
  env.insert("QT_QPA_GENERIC_PLUGINS", "window_probe");
  const QString report = run + "/window.json";
  env.insert("VOLMERA_WINDOW_PROBE_REPORT", report);

  QProcess program;
  program.setProcessEnvironment(env);
  program.setWorkingDirectory(run);
  program.setProcessChannelMode(QProcess::MergedChannels);
  program.start(installed("bin/volmera_app"), {});
  ASSERT_TRUE(program.waitForStarted());
  if (!program.waitForFinished(kRunTimeoutMs)) {
    program.kill();
    program.waitForFinished();
    FAIL() << "the program did not end after its window was closed\n" << program.readAll().toStdString();
  }
  const std::string output = program.readAll().toStdString();
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << output;
  EXPECT_EQ(program.exitCode(), 0) << output;

  const QJsonObject window = QJsonDocument::fromJson(readText(report).toUtf8()).object();
  ASSERT_FALSE(window.isEmpty()) << "no window was shown\n" << output;
  EXPECT_EQ(window["title"].toString(), "Volmera");
  EXPECT_TRUE(window["iconSizes"].toArray().contains(QJsonArray{256, 256}))
      << QJsonDocument(window).toJson().toStdString();
  EXPECT_EQ(window["version"].toString(), "0.1.0+1");
  EXPECT_EQ(window["desktopFileName"].toString(), "volmera");

  // The log lives in the user's state folder.
  EXPECT_TRUE(readText(home + "/.local/state/Volmera/Logs/volmera.log").contains("Volmera starting up"));
}

}  // namespace
