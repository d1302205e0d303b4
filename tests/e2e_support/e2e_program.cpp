/*
 * Prepares the real program for an end-to-end test, runs it and reads back the driver's report.
 * ProgramRun gives each run a fresh folder below the scratch area and points HOME, the XDG
 * folders, TMPDIR and the system root at folders it creates. Drive mappings, parameters, the
 * report path and the screenshot folder reach the child the same way, through its environment. A
 * gtest listener removes a passing test's run folders when the test ends and keeps them after a
 * failure. The remaining helpers write fixture files and an activity history, read string arrays
 * from the report, and compare probed screenshot pixels with palette colours.
 */
#include "tests/e2e_support/e2e_program.h"

#include <fcntl.h>
#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <utility>
#include <vector>

#include "app/core/utils/date_format.h"

namespace volmera::e2e {
namespace {

// The run folders of the test that runs, removed when it ends unless it failed (they stay for a
// look then).
std::vector<QString>& runFolders() {
  // A function-local static, so the list exists before the listener or any ProgramRun first uses
  // it.
  static std::vector<QString> folders;
  return folders;
}

class RunFolderRemoval : public testing::EmptyTestEventListener {
  void OnTestEnd(const testing::TestInfo& test) override {
    // The list is emptied before the failure check, so a failed test's folders are dropped from it
    // and no later test's end removes them.
    const std::vector<QString> folders = std::exchange(runFolders(), {});
    if (test.result()->Failed()) return;
    for (const QString& folder : folders) QDir(folder).removeRecursively();
  }
};

// Registered during static initialisation, the listener is active for every test in the binary;
// gtest owns it after Append.
[[maybe_unused]] const bool kRunFolderRemoval = [] {
  testing::UnitTest::GetInstance()->listeners().Append(new RunFolderRemoval);
  return true;
}();

// A new folder below `scratch`, never reused by another run.
QString makeRunFolder(const QString& scratch) {
  // mkdtemp replaces the six X's with a unique suffix and creates the folder readable only by its
  // owner.
  std::string folder = (scratch + "/run-XXXXXX").toStdString();
  // On failure the path is empty, and the constructor's EXPECT reports it.
  if (mkdtemp(folder.data()) == nullptr) return {};
  runFolders().push_back(QString::fromStdString(folder));
  return runFolders().back();
}

}  // namespace

ProgramRun::ProgramRun(const QString& name, const ProgramPaths& paths)
    : name_(name), paths_(paths), folder_(makeRunFolder(paths.scratch)), env_(QProcessEnvironment::systemEnvironment()) {
  EXPECT_FALSE(folder_.isEmpty()) << "could not make a run folder below " << paths.scratch.toStdString();
  QDir screenshots(paths_.screenshots);
  // Old pictures under this test's name are deleted, so a picture the run fails to write can't
  // pass for a new one.
  for (const QString& old : screenshots.entryList({name_ + "-*.png"}, QDir::Files)) screenshots.remove(old);

  const std::pair<const char*, QString> folders[] = {
      {"HOME", home()},
      {"XDG_CONFIG_HOME", home() + "/.config"},
      {"XDG_DATA_HOME", home() + "/.local/share"},
      {"XDG_STATE_HOME", home() + "/.local/state"},
      {"XDG_CACHE_HOME", home() + "/.cache"},
      {"TMPDIR", tempFolder()},
      {"VOLMERA_SYSTEM_ROOT", systemRoot()},
  };
  // Each folder exists before the program starts, so the app finds its home and XDG folders in
  // place.
  for (const auto& [variable, path] : folders) {
    QDir().mkpath(path);
    env_.insert(variable, path);
  }
  // Setting this to empty overrides any value inherited from the test's own environment; mapDrive
  // appends to it.
  env_.insert("VOLMERA_SUBST", "");
  env_.insert("VOLMERA_E2E_NAME", name_);
  env_.insert("VOLMERA_E2E_REPORT", folder_ + "/report.json");
  env_.insert("VOLMERA_E2E_SCREENSHOTS", paths_.screenshots);
}

void ProgramRun::mapDrive(char letter, const QString& folder) {
  const QString mapping = QString(QChar(letter)) + "=" + folder;
  const QString before = env_.value("VOLMERA_SUBST");
  // Mappings are joined with ';': mapDrive('C', "/a") and then mapDrive('D', "/b") give
  // "C=/a;D=/b".
  env_.insert("VOLMERA_SUBST", before.isEmpty() ? mapping : before + ";" + mapping);
}

void ProgramRun::setParameter(const char* name, const QString& value) {
  env_.insert(QString("VOLMERA_E2E_PARAMETER_") + name, value);
}

QJsonObject ProgramRun::start(int timeoutMs) {
  QProcess program;
  program.setProcessEnvironment(env_);
  program.setProcessChannelMode(QProcess::ForwardedChannels);
  program.start(paths_.program, {});
  EXPECT_TRUE(program.waitForStarted()) << "could not start " << paths_.program.toStdString();
  // waitForFinished returns false on a timeout; the program is then killed and waited for, so it
  // doesn't outlive the test.
  const bool finished = program.waitForFinished(timeoutMs);
  EXPECT_TRUE(finished) << "the program did not end";
  if (!finished) {
    program.kill();
    program.waitForFinished();
  }
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0);
  QFile report(env_.value("VOLMERA_E2E_REPORT"));
  EXPECT_TRUE(report.open(QIODevice::ReadOnly)) << "the driver wrote no report";
  // A missing or unreadable report yields an empty object, whose "ok" reads false, so the test's
  // first check fails.
  return QJsonDocument::fromJson(report.readAll()).object();
}

QImage ProgramRun::screenshot(const QString& file) const { return QImage(screenshotPath(file)); }

std::string describeFailure(const QJsonObject& report) {
  // An error "no scan button" after the steps ["opened", "scanned"] reads "no scan button after
  // steps opened, scanned".
  return report["error"].toString().toStdString() + " after steps " + texts(report["steps"]).join(", ").toStdString();
}

QJsonObject activityRecord(const char* id, const char* type, const char* category, const char* title,
                           const QDateTime& when, qint64 bytes, qint64 items, QJsonValue durationMs, QJsonValue drive,
                           QJsonArray breakdown) {
  return {{"id", id},
          {"type", type},
          {"category", category},
          {"title", title},
          {"description", QString("Fixture record ") + id},
          {"timestamp", toIsoLocal(when)},
          {"bytesAffected", bytes},
          {"itemCount", items},
          {"durationMs", durationMs},
          {"driveLetter", drive},
          {"breakdown", breakdown},
          {"isSuccess", true}};
}

bool writeActivityHistory(const QString& home, const QJsonArray& records) {
  const QString folder = home + "/.config/volmera";
  if (!QDir().mkpath(folder)) return false;
  QFile file(folder + "/shared_preferences.json");
  if (!file.open(QIODevice::WriteOnly)) return false;
  // The records are stored as one compact JSON string under the preference key, not as a nested
  // array.
  const QJsonObject store{{"volmera.prefs.volmera_activity_history_v1",
                           QString::fromUtf8(QJsonDocument(records).toJson(QJsonDocument::Compact))}};
  return file.write(QJsonDocument(store).toJson()) > 0;
}

bool writeFixtureFiles(const QString& root, std::span<const FixtureFile> files, FixtureSpace space) {
  for (const FixtureFile& entry : files) {
    const QString path = root + "/" + entry.path;
    // Parent folders are made first: "Projects/src/main.cpp" creates Projects and Projects/src.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    // A sparse file only gets its length through resize; otherwise posix_fallocate reserves the
    // blocks, so disk-usage counts include them.
    const bool made = space == FixtureSpace::sparse ? file.resize(entry.size)
                                                    : posix_fallocate(file.handle(), 0, entry.size) == 0;
    if (!made) return false;
  }
  return true;
}

QStringList texts(const QJsonValue& value) {
  QStringList result;
  // A value that is not an array gives an empty list, and entries that are not strings give empty
  // strings.
  for (const QJsonValue& text : value.toArray()) result.append(text.toString());
  return result;
}

void expectColours(const QImage& shot, const AppPalette& palette, std::initializer_list<ColourProbe> probes) {
  for (const ColourProbe& probe : probes) {
    // SCOPED_TRACE adds the probe's name to any mismatch reported below it.
    SCOPED_TRACE(probe.where);
    // Colours are compared by name(), the #rrggbb form, so alpha plays no part.
    EXPECT_EQ(shot.pixelColor(probe.point(shot)).name(), (palette.*probe.colour).name());
  }
}

}  // namespace volmera::e2e
