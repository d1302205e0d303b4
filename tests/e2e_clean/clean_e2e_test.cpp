// The cleaning road as a user meets it: the real volmera_app, with the real app and a driver
// clicking through it (clean_driver.cpp), on junk laid out in the run's own temp folder, cache
// folder, system root and two drive letters mapped onto fixture folders. One run cleans drive C
// from the dashboard's auto-clean dialog, the other through the junk cleaner with one category
// left out; both must delete exactly the junk they name, and write it into the history.
#include <gtest/gtest.h>

#include <unistd.h>

#include <QByteArray>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <nlohmann/json.hpp>
#include <fstream>
#include <map>
#include <string>

#include "app/core/extensions/file_size_extension.h"
#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::kKiB;
using volmera::e2e::texts;

// trashC: drive C's own trash ($topdir/.Trash-$uid), each item with its record.
enum class Base { driveC, driveD, temp, cache, system, home, trashC };

struct FixtureFile {
  Base base;
  const char* path;
  qint64 size;
  // The junk category the file belongs to on drive C; empty for a file no cleanup may touch.
  const char* category;
};

// The Recycle Bin's item trashed today: its category's, but only for a cleanup that asks first.
constexpr char kRecycledToday[] = "recycle_bin (trashed today)";

// Each category's files add up to a size of their own, so a wrong total names its category.
const FixtureFile kFixture[] = {
    {Base::temp, "session/cache.bin", 300 * kKiB, "user_temp"},
    {Base::temp, "render.tmp", 100 * kKiB, "user_temp"},
    {Base::system, "var/tmp/installer.log", 50 * kKiB, "system_temp"},
    {Base::system, "var/crash/app.crash", 80 * kKiB, "crash_dumps"},
    {Base::system, "var/crash/notes.txt", 1 * kKiB, ""},
    {Base::cache, "thumbnails/large/a1.png", 20 * kKiB, "thumbnail_cache"},
    {Base::cache, "thumbnails/large/readme.txt", 2 * kKiB, ""},
    {Base::cache, "google-chrome/Default/Cache/data_1", 400 * kKiB, "chrome_cache"},
    {Base::cache, "mozilla/firefox/abc.default/cache2/entries/E1", 200 * kKiB, "firefox_cache"},
    {Base::cache, "spotify/Storage/track.file", 120 * kKiB, "app_cache"},
    {Base::system, "var/cache/apt/archives/tool.deb", 500 * kKiB, "windows_update_cache"},
    {Base::system, "var/cache/apt/archives/partial/next.deb", 3 * kKiB, ""},
    // The system drive's junk is the user's and the system's; the folders that are junk at the
    // root of any other drive are not looked at on it.
    {Base::driveC, "Temp/setup/part.bin", 60 * kKiB, ""},
    {Base::driveC, "leftover.tmp", 10 * kKiB, ""},
    {Base::driveC, "found.000/file0000.chk", 5 * kKiB, ""},
    {Base::driveC, "Documents/report.txt", 30 * kKiB, ""},
    {Base::driveD, "Temp/d-junk.bin", 40 * kKiB, ""},  // drive D's own: a clean of C leaves it
    {Base::home, "Documents/keep.txt", 4 * kKiB, ""},
    // Recycled two days ago, and today: Auto Clean, which asks nothing, leaves today's.
    {Base::trashC, "old-draft.txt", 70 * kKiB, "recycle_bin"},
    {Base::trashC, "todays-draft.txt", 90 * kKiB, kRecycledToday},
};

// One run of the program on a fresh copy of the fixture; `road` picks the driver's steps and
// names the run's screenshots.
class CleaningEndToEndTest : public testing::Test {
 protected:
  explicit CleaningEndToEndTest(const char* road) : run_(road) { run_.setParameter("ROAD", road); }

  void SetUp() override {
    for (const FixtureFile& entry : kFixture) {
      const QString path = pathOf(entry);
      QDir().mkpath(QFileInfo(path).absolutePath());
      QFile file(path);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(QByteArray(entry.size, 'j')) == entry.size)
          << "could not write " << path.toStdString();
    }
    writeTrashRecords();
    run_.mapDrive('C', driveC());
    run_.mapDrive('D', driveD());
  }

  QString driveC() const { return run_.folder() + "/drive-c"; }
  QString trashC() const { return driveC() + "/.Trash-" + QString::number(::getuid()); }

  // The restore record of each item of drive C's trash, dated today or two days ago; the trash
  // is the user's alone, as the Trash wants it.
  void writeTrashRecords() const {
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    for (const FixtureFile& entry : kFixture) {
      if (entry.base != Base::trashC) continue;
      const bool today = std::string_view(entry.category) == kRecycledToday;
      const QString date =
          QDateTime::fromSecsSinceEpoch(today ? now : now - 2 * 24 * 60 * 60).toString("yyyy-MM-ddTHH:mm:ss");
      QDir().mkpath(trashC() + "/info");
      QFile record(trashC() + "/info/" + entry.path + ".trashinfo");
      ASSERT_TRUE(record.open(QIODevice::WriteOnly));
      record.write(("[Trash Info]\nPath=/" + QString(entry.path) + "\nDeletionDate=" + date + "\n").toUtf8());
    }
    for (const QString& folder : {trashC(), trashC() + "/files", trashC() + "/info"}) {
      QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
  }
  QString driveD() const { return run_.folder() + "/drive-d"; }

  QString pathOf(const FixtureFile& entry) const {
    switch (entry.base) {
      case Base::driveC: return driveC() + "/" + entry.path;
      case Base::driveD: return driveD() + "/" + entry.path;
      case Base::temp: return run_.tempFolder() + "/" + entry.path;
      case Base::cache: return run_.home() + "/.cache/" + entry.path;
      case Base::system: return run_.systemRoot() + "/" + entry.path;
      case Base::home: return run_.home() + "/" + entry.path;
      case Base::trashC: return trashC() + "/files/" + entry.path;
    }
    return {};
  }

  // Every fixture file is gone when `cleaned` says its category was cleaned, and still there
  // with its size otherwise.
  void expectFixtureAfterCleaning(bool (*cleaned)(const std::string& category)) const {
    for (const FixtureFile& entry : kFixture) {
      SCOPED_TRACE(entry.path);
      const QFileInfo file(pathOf(entry));
      if (*entry.category != '\0' && cleaned(entry.category)) {
        EXPECT_FALSE(file.exists()) << "the junk is still there";
      } else {
        EXPECT_TRUE(file.isFile() && file.size() == entry.size) << "a file outside the cleaned junk was touched";
      }
    }
  }

  // The cleanup records of the history the program saved, newest first.
  nlohmann::ordered_json cleanupRecords() const {
    std::ifstream file((run_.home() + "/.config/volmera/shared_preferences.json").toStdString());
    const auto preferences = nlohmann::ordered_json::parse(file, nullptr, false);
    const auto stored = preferences.is_object() ? preferences.find("volmera.prefs.volmera_activity_history_v1")
                                                : preferences.end();
    if (!preferences.is_object() || stored == preferences.end() || !stored->is_string()) return {};
    nlohmann::ordered_json records = nlohmann::ordered_json::array();
    for (const auto& record : nlohmann::ordered_json::parse(stored->get<std::string>(), nullptr, false)) {
      if (record.is_object() && record.value("type", "") == "cleanup") records.push_back(record);
    }
    return records;
  }

  static qint64 bytesOf(bool (*cleaned)(const std::string& category)) {
    qint64 bytes = 0;
    for (const FixtureFile& entry : kFixture) {
      if (*entry.category != '\0' && cleaned(entry.category)) bytes += entry.size;
    }
    return bytes;
  }

  static qint64 filesOf(bool (*cleaned)(const std::string& category)) {
    qint64 files = 0;
    for (const FixtureFile& entry : kFixture) files += *entry.category != '\0' && cleaned(entry.category);
    return files;
  }

  volmera::e2e::ProgramRun run_;
};

class AutoCleanEndToEndTest : public CleaningEndToEndTest {
 protected:
  AutoCleanEndToEndTest() : CleaningEndToEndTest("autoclean") {}
};

class CleanerEndToEndTest : public CleaningEndToEndTest {
 protected:
  CleanerEndToEndTest() : CleaningEndToEndTest("cleaner") {}
};

bool anyCategory(const std::string&) { return true; }
bool autoCleaned(const std::string& category) { return category != kRecycledToday; }
bool allButChrome(const std::string& category) { return category != "chrome_cache"; }

TEST_F(AutoCleanEndToEndTest, EmptiesTheSelectedDrivesJunkAndRecordsIt) {
  const QJsonObject report = run_.start();
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);

  // Both mapped drives, C chosen.
  const QJsonObject dashboard = report["dashboard"].toObject();
  EXPECT_EQ(dashboard["driveCards"].toInt(), 2);
  EXPECT_EQ(texts(dashboard["driveRows"]).size(), 2) << "two drives list every drive";
  EXPECT_TRUE(texts(dashboard["header"]).join(" ").contains("Analyzing C:"));

  const qint64 junk = bytesOf(autoCleaned);
  const QJsonObject autoClean = report["autoClean"].toObject();
  EXPECT_EQ(report["firstBody"].toString(), "progress");
  EXPECT_EQ(autoClean["body"].toString(), "success");
  EXPECT_EQ(autoClean["bytesCleaned"].toInteger(), junk);
  EXPECT_EQ(autoClean["itemsDeleted"].toInteger(), filesOf(autoCleaned));
  EXPECT_TRUE(autoClean["activityOffered"].toBool());
  const QStringList shown = texts(autoClean["texts"]);
  for (const QString& text : {QString("Auto Clean Finished!"), volmera::toReadableFileSize(junk),
                              QString("%1 items").arg(filesOf(autoCleaned)), QString("Mozilla Firefox Cache")}) {
    EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " not in " << shown.join("; ").toStdString();
  }
  expectFixtureAfterCleaning(autoCleaned);

  const auto records = cleanupRecords();
  ASSERT_EQ(records.size(), 1u) << "one run, one history entry";
  EXPECT_EQ(records[0].value("title", ""), "Auto Clean (C:)");
  EXPECT_EQ(records[0].value("category", ""), "systemCleaner");
  EXPECT_EQ(records[0].value("bytesAffected", qint64{0}), junk);
  EXPECT_EQ(records[0].value("driveLetter", ""), "C");
  std::map<std::string, qint64> recorded;
  for (const auto& item : records[0]["breakdown"]) recorded[item.value("categoryName", "")] = item.value("bytes", qint64{0});
  EXPECT_EQ(recorded, (std::map<std::string, qint64>{{"User Temporary Files", 400 * kKiB},
                                                     {"Windows System Temp", 50 * kKiB},
                                                     {"Crash Dumps & Error Reports", 80 * kKiB},
                                                     {"Windows Thumbnail Cache", 20 * kKiB},
                                                     {"Google Chrome Cache", 400 * kKiB},
                                                     {"Mozilla Firefox Cache", 200 * kKiB},
                                                     {"App & Media Caches", 120 * kKiB},
                                                     {"Windows Recycle Bin", 70 * kKiB},
                                                     {"Windows Update Cache", 500 * kKiB}}));

  // The dashboard shows the reclaimed space once the dialog is closed.
  const QStringList reclaimed = texts(report["dashboardAfter"].toObject()["reclaimed"]);
  ASSERT_FALSE(reclaimed.isEmpty());
  EXPECT_EQ(reclaimed[0], volmera::toReadableFileSize(junk)) << "the total reclaimed";
}

// The category's row as the cleaner shows it: "name|size|files|ticked|enabled".
QString row(const char* name, qint64 bytes, int files, bool ticked) {
  return QStringList{name, volmera::toReadableFileSize(bytes), QString("%1 files").arg(files),
                     ticked ? "ticked" : "unticked", bytes > 0 ? "enabled" : "disabled"}
      .join('|');
}

TEST_F(CleanerEndToEndTest, CleansTheTickedCategoriesAndMeasuresAgain) {
  run_.setParameter("KEEP", "chrome_cache");
  const QJsonObject report = run_.start();
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);

  // Measured: each fixture category with its own files, all ticked.
  const QJsonObject measured = report["measured"].toObject();
  const QStringList rows = texts(measured["rows"]);
  for (const QString& expected : {row("User Temporary Files", 400 * kKiB, 2, true),
                                  row("Crash Dumps & Error Reports", 80 * kKiB, 1, true),
                                  row("Windows Thumbnail Cache", 20 * kKiB, 1, true),
                                  row("Google Chrome Cache", 400 * kKiB, 1, true),
                                  row("Mozilla Firefox Cache", 200 * kKiB, 1, true),
                                  row("App & Media Caches", 120 * kKiB, 1, true),
                                  row("Windows Recycle Bin", 160 * kKiB, 2, true),
                                  row("Microsoft Edge Cache", 0, 0, false)}) {
    EXPECT_TRUE(rows.contains(expected)) << expected.toStdString() << " not in " << rows.join("; ").toStdString();
  }
  EXPECT_TRUE(texts(measured["sections"]).startsWith("System Temporary & Diagnostics"));
  EXPECT_TRUE(texts(measured["sections"]).contains("Web Browser Caches"));
  EXPECT_TRUE(texts(measured["sections"]).contains("Application & Media Caches"));
  EXPECT_EQ(measured["subtitle"].toString(),
            volmera::toReadableFileSize(bytesOf(anyCategory)) + QString(" ready to clean (%1 items)").arg(filesOf(anyCategory)));

  // Chrome's cache unticked: the choice shrinks by it.
  const qint64 chosen = bytesOf(allButChrome);
  EXPECT_EQ(report["chosen"].toObject()["subtitle"].toString(),
            volmera::toReadableFileSize(chosen) + QString(" ready to clean (%1 items)").arg(filesOf(allButChrome)));
  EXPECT_TRUE(texts(report["chosen"].toObject()["rows"]).contains(row("Google Chrome Cache", 400 * kKiB, 1, false)));

  // Cleaned: the banner, the new measurement (Chrome's cache still unticked) and the disk agree.
  const QJsonObject cleaned = report["cleaned"].toObject();
  EXPECT_EQ(cleaned["banner"].toString(),
            "Freed " + volmera::toReadableFileSize(chosen) + QString(" (%1 files)").arg(filesOf(allButChrome)));
  const QStringList after = texts(cleaned["rows"]);
  EXPECT_TRUE(after.contains(row("Google Chrome Cache", 400 * kKiB, 1, false)));
  EXPECT_TRUE(after.contains(row("User Temporary Files", 0, 0, false)));
  EXPECT_EQ(cleaned["subtitle"].toString(), "0 B ready to clean (0 items)");
  expectFixtureAfterCleaning(allButChrome);

  const auto records = cleanupRecords();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].value("title", ""), "System & Junk Cleanup");
  EXPECT_EQ(records[0].value("bytesAffected", qint64{0}), chosen);
}

}  // namespace
