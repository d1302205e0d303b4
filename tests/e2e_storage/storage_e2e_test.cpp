// The storage screen as a user meets it: the real volmera_app, with the real app and a driver
// clicking through it (storage_driver.cpp), scans drive C mapped onto a fixture folder, shows
// the treemap, drills into a folder and moves a file from it to the private home's Trash.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>
#include <map>
#include <vector>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/theme/app_palette.h"
#include "app/features/storage/storage_rules.h"
#include "tests/e2e_support/e2e_program.h"
#include "tests/native/support/disk_usage.h"

namespace {

using volmera::e2e::texts;

using volmera::e2e::FixtureFile;
using volmera::e2e::kMiB;

// The drive: two folders, one with a sub-folder, and a file at the root.
const FixtureFile kFixture[] = {
    {"Media/holiday.mkv", 5 * kMiB},
    {"Projects/build.bin", 3 * kMiB},
    {"Projects/notes.txt", 200 * 1024},
    {"Projects/src/main.cpp", 40 * 1024},
    {"archive.zip", 1 * kMiB},
};

struct Tile {
  QString name;
  qint64 sizeBytes;
  bool isDirectory;
  bool operator==(const Tile&) const = default;
};

void PrintTo(const Tile& tile, std::ostream* os) {
  *os << tile.name.toStdString() << " (" << tile.sizeBytes << (tile.isDirectory ? ", folder)" : ")");
}

std::vector<Tile> tiles(const QJsonValue& value) {
  std::vector<Tile> result;
  for (const QJsonValue& tile : value.toArray()) {
    const QJsonObject object = tile.toObject();
    result.push_back({object["name"].toString(), object["sizeBytes"].toInteger(), object["isDirectory"].toBool()});
  }
  return result;
}

// The .trashinfo in the home's Trash that records `originalPath`, if any.
QString trashInfoFor(const QString& trashFolder, const QString& originalPath) {
  QDirIterator infos(trashFolder + "/info", {"*.trashinfo"}, QDir::Files);
  while (infos.hasNext()) {
    const QString info = infos.next();
    QSettings entry(info, QSettings::IniFormat);
    // Path holds the original path percent-encoded; QSettings decodes no percent escapes.
    const QString recorded = QUrl::fromPercentEncoding(entry.value("Trash Info/Path").toByteArray());
    if (recorded == originalPath) return info;
  }
  return {};
}

class StorageEndToEndTest : public testing::Test {
 protected:
  // Runs the program on a fresh fixture drive; returns the driver's report.
  QJsonObject runDriver(const QString& folder, const QString& file) {
    drive_ = run_.folder() + "/drive";
    EXPECT_TRUE(volmera::e2e::writeFixtureFiles(drive_, kFixture)) << "could not make the fixture drive";
    for (const char* item : {"Media", "Projects", "archive.zip", "Projects/build.bin", "Projects/notes.txt", "Projects/src"}) {
      held_[item] = volmera_test::DuBytes((drive_ + "/" + item).toStdString());
    }
    // The map shows what is in a folder: its own blocks have no tile.
    scanned_ = volmera_test::DuBytes(drive_.toStdString()) - volmera_test::OnDisk(drive_.toStdString());
    inProjects_ = held_["Projects"] - volmera_test::OnDisk((drive_ + "/Projects").toStdString());
    run_.mapDrive('C', drive_);
    run_.setParameter("FOLDER", folder);
    run_.setParameter("FILE", file);
    return run_.start();
  }

  volmera::e2e::ProgramRun run_{"storage"};
  QString drive_;
  // What the disk held before the run, as du counts it.
  std::map<QString, qint64> held_;
  qint64 scanned_ = 0;
  qint64 inProjects_ = 0;
};

TEST_F(StorageEndToEndTest, ScansDrillsIntoAFolderAndRecyclesAFile) {
  const QJsonObject report = runDriver("Projects", "build.bin");
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);

  // The drive's root as a map, largest first; everything weighs what the disk holds for it, as
  // du counts it, a folder with its own blocks.
  EXPECT_EQ(tiles(report["rootTiles"]), (std::vector<Tile>{{"Media", held_["Media"], true},
                                                           {"Projects", held_["Projects"], true},
                                                           {"archive.zip", held_["archive.zip"], false}}));
  EXPECT_GE(held_["Projects/build.bin"], 3 * kMiB);
  EXPECT_TRUE(texts(report["driveChips"]).contains("C:"));
  const QString scanned = volmera::toReadableFileSize(scanned_);
  EXPECT_EQ(texts(report["rootHeader"]), QStringList({"Disk Map (C:)", QString::fromUtf8("3 items  \u2022  ") + scanned}));
  EXPECT_EQ(texts(report["statChips"]), QStringList({"5 files", "3 folders", scanned}));

  // Inside Projects: the back crumb, the folder's crumb, and its own items.
  EXPECT_EQ(texts(report["folderHeader"]),
            QStringList({"C:\\", "Projects", QString::fromUtf8("3 items  \u2022  ") + volmera::toReadableFileSize(inProjects_)}));
  EXPECT_EQ(tiles(report["folderTiles"]), (std::vector<Tile>{{"build.bin", held_["Projects/build.bin"], false},
                                                             {"notes.txt", held_["Projects/notes.txt"], false},
                                                             {"src", held_["Projects/src"], true}}));
  EXPECT_EQ(report["inspectorShare"].toString(), volmera::shareOfScanned(held_["Projects/build.bin"], scanned_));

  // Moved after the confirmation: the map, the message, and the file system agree.
  EXPECT_EQ(report["snackBar"].toString(),
            "Moved \"build.bin\" (" + volmera::toReadableFileSize(held_["Projects/build.bin"]) + ") to Recycle Bin");
  EXPECT_EQ(tiles(report["folderTilesAfterDelete"]),
            (std::vector<Tile>{{"notes.txt", held_["Projects/notes.txt"], false}, {"src", held_["Projects/src"], true}}));
  EXPECT_TRUE(report["selectionCleared"].toBool());

  const QString recycled = drive_ + "/Projects/build.bin";
  EXPECT_FALSE(QFileInfo::exists(recycled)) << "the file is still in the fixture";
  EXPECT_TRUE(QFileInfo::exists(drive_ + "/Projects/notes.txt")) << "only the chosen file goes";
  const QString trash = run_.home() + "/.local/share/Trash";
  const QString info = trashInfoFor(trash, recycled);
  ASSERT_FALSE(info.isEmpty()) << "no .trashinfo for " << recycled.toStdString() << " in " << trash.toStdString();
  const QFileInfo inTrash(trash + "/files/" + QFileInfo(info).completeBaseName());
  EXPECT_TRUE(inTrash.isFile());
  EXPECT_EQ(inTrash.size(), 3 * kMiB);

  // The window mid-way, in the saved (dark) theme; then the screen alone after the rail's toggle.
  const QImage treemap = run_.screenshot("storage-treemap.png");
  ASSERT_FALSE(treemap.isNull());
  EXPECT_GE(treemap.width(), 1280);
  const auto topBar = [](const QImage& shot) { return QPoint(shot.width() - 6, 6); };
  const auto sidebarFoot = [](const QImage& shot) { return QPoint(shot.width() - 4, shot.height() - 4); };
  volmera::e2e::expectColours(treemap, volmera::AppPalette::dark(),
                {{"rail", [](const QImage& shot) { return QPoint(4, shot.height() / 2); }, &volmera::AppPalette::railBackground},
                 {"top bar", topBar, &volmera::AppPalette::surface},
                 {"sidebar", sidebarFoot, &volmera::AppPalette::surface}});
  EXPECT_EQ(report["themeBefore"].toString(), "dark");
  const QImage switched = run_.screenshot("storage-switched-theme.png");
  ASSERT_FALSE(switched.isNull());
  volmera::e2e::expectColours(switched, volmera::AppPalette::light(),
                {{"top bar", topBar, &volmera::AppPalette::surface}, {"sidebar", sidebarFoot, &volmera::AppPalette::surface}});
}

}  // namespace
