// The test side of an end-to-end test (see e2e_driver.h for the pair and the CMake line): starts
// the installed program, with the test's driver in its app module, in an environment of its own,
// waits for it to end, and reads the driver's report.
//
//   TEST(CleanerEndToEndTest, CleansTheTempFolder) {
//     volmera::e2e::ProgramRun run("clean");         // screenshots "clean-*.png"
//     writeFixture(run.home() + "/tmp");              // the run's own TMPDIR
//     run.setParameter("CATEGORY", "Temporary Files");  // Driver::parameter("CATEGORY")
//     const QJsonObject report = run.start();
//     ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);
//     EXPECT_FALSE(QFileInfo::exists(...));
//     const QImage shot = run.screenshot("clean-cleaner-dark.png");
//   }
#pragma once

#include <gtest/gtest.h>

#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QPoint>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <ostream>
#include <span>
#include <string>

#include "app/core/theme/app_palette.h"

// Failures show texts as text.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace volmera::e2e {

// The driver's own steps give up well before this.
inline constexpr int kRunTimeoutMs = 240'000;

// Where a test's program, scratch folder and screenshots are (set for it by volmera_e2e_test).
struct ProgramPaths {
  QString program;
  QString scratch;
  QString screenshots;
};

// One start of the program. Each run has a new folder below the scratch folder with a home of
// its own (HOME, the XDG folders, TMPDIR below it) and a system root of its own
// (VOLMERA_SYSTEM_ROOT), so that no run sees the settings, history, Trash or temp files of an
// earlier one; no drive letter is mapped unless the test maps one.
class ProgramRun {
 public:
  // `name` prefixes the run's screenshots; the pictures an earlier run left under that prefix
  // are removed, so that none passes for this run's. The first form uses this test's paths.
  explicit ProgramRun(const QString& name);
  ProgramRun(const QString& name, const ProgramPaths& paths);
  // The run's folder is removed when the test ends (its checks may look into it after the run),
  // unless the test failed: a fixture's files hold their space on the disk.

  QString folder() const { return folder_; }
  QString home() const { return folder_ + "/home"; }
  QString tempFolder() const { return home() + "/tmp"; }
  QString systemRoot() const { return folder_ + "/system"; }

  void setEnv(const QString& name, const QString& value) { env_.insert(name, value); }
  // Maps drive `letter` onto `folder` (more than one: call again).
  void mapDrive(char letter, const QString& folder);
  // Read by the driver with Driver::parameter(name).
  void setParameter(const char* name, const QString& value);

  // Starts the program, checks it ended on its own and well, and returns the driver's report
  // (empty when it wrote none).
  QJsonObject start(int timeoutMs = kRunTimeoutMs);

  // The path of one of this run's screenshots, and the picture (null when it was not saved).
  QString screenshotPath(const QString& file) const { return paths_.screenshots + "/" + file; }
  QImage screenshot(const QString& file) const;

 private:
  QString name_;
  ProgramPaths paths_;
  QString folder_;
  QProcessEnvironment env_;
};

#if defined(VOLMERA_E2E_PROGRAM) && defined(VOLMERA_TEST_SCRATCH) && defined(VOLMERA_SCREENSHOTS_DIR)
inline ProgramRun::ProgramRun(const QString& name)
    : ProgramRun(name, {VOLMERA_E2E_PROGRAM, VOLMERA_TEST_SCRATCH, VOLMERA_SCREENSHOTS_DIR}) {}
#endif

// The steps a failed run got through and its error, for an assertion's message.
std::string describeFailure(const QJsonObject& report);

QStringList texts(const QJsonValue& value);

inline constexpr qint64 kKiB = 1024;
inline constexpr qint64 kMiB = 1024 * kKiB;

// One file of a fixture folder, `size` bytes long.
struct FixtureFile {
  const char* path;  // relative to the fixture's root, '/'-separated
  qint64 size;
};
// How a fixture's files hold their bytes: allocated on the disk (unwritten, so quick), as a
// user's files do, which is what the map and the large files weigh; or as holes that cost no
// space, where only lengths are read (the search's window) and the files are large.
enum class FixtureSpace { allocated, sparse };
// Writes `files` below `root`, with their folders; false when one could not be written.
bool writeFixtureFiles(const QString& root, std::span<const FixtureFile> files,
                       FixtureSpace space = FixtureSpace::allocated);

// One record of the activity history as the program stores it; its description reads
// "Fixture record " and the id.
QJsonObject activityRecord(const char* id, const char* type, const char* category, const char* title,
                           const QDateTime& when, qint64 bytes, qint64 items, QJsonValue durationMs, QJsonValue drive,
                           QJsonArray breakdown = {});
// Writes the store file the history is read from into `home`, holding `records` (newest first)
// as an earlier run would have left them; false when it could not be written.
bool writeActivityHistory(const QString& home, const QJsonArray& records);

// Where a picture shows one palette colour and nothing drawn over it.
struct ColourProbe {
  const char* where;
  QPoint (*point)(const QImage&);
  QColor AppPalette::* colour;
};
void expectColours(const QImage& shot, const AppPalette& palette, std::initializer_list<ColourProbe> probes);

}  // namespace volmera::e2e
