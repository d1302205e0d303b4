// The search screen as a user meets it: the real volmera_app, with the real app, the real
// native search and a driver clicking through it (search_driver.cpp), searches drive D mapped
// onto a fixture folder, first by the "Large Videos & Media" tile, then by name.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>

#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::texts;

using volmera::e2e::FixtureFile;
using volmera::e2e::kMiB;

// Large files are sparse: their size is what the search reads, not what the disk holds.
const FixtureFile kFixture[] = {
    {"Media/holiday.mp4", 150 * kMiB},         // a video in the tile's 100 MB – 1 GB window
    {"Media/short-clip.mkv", 2 * kMiB},        // a video below it
    {"Media/full-backup.mkv", 1536 * kMiB},    // and one above it
    {"Media/cover.zip", 200 * kMiB},           // not a video
    {"Reports/Quarterly-Report.pdf", 300 * 1024},
    {"Reports/report-draft.txt", 10 * 1024},
    {"Reports/REPORT-draft.txt", 12 * 1024},   // differs from the one before in letter case only
    {"notes/readme.md", 2 * 1024},
};

QStringList pathsOf(const QJsonValue& hits) {
  QStringList paths;
  for (const QJsonValue& hit : hits.toArray()) paths << hit.toObject()["path"].toString();
  return paths;
}

TEST(SearchEndToEndTest, SearchesAFolderByTileAndByName) {
  volmera::e2e::ProgramRun run("search");
  const QString drive = run.folder() + "/drive";
  ASSERT_TRUE(volmera::e2e::writeFixtureFiles(drive, kFixture, volmera::e2e::FixtureSpace::sparse));
  run.mapDrive('D', drive);
  run.setParameter("FOLDER", "D:\\");
  run.setParameter("NAME", "report");

  const QJsonObject report = run.start();
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);

  EXPECT_TRUE(texts(report["driveChips"]).contains("D:")) << texts(report["driveChips"]).join(", ").toStdString();
  EXPECT_EQ(report["welcome"].toString(), "welcome");

  EXPECT_EQ(pathsOf(report["tileHits"]), QStringList{"D:\\Media\\holiday.mp4"});
  EXPECT_TRUE(report["tileStatus"].toString().startsWith("Found 1 matches (150 MB) in "))
      << report["tileStatus"].toString().toStdString();

  // Sorted by name, lower-cased: the two drafts compare equal, so their order is open.
  QStringList byName = pathsOf(report["nameHits"]);
  ASSERT_EQ(byName.size(), 3) << byName.join(", ").toStdString();
  EXPECT_EQ(byName.takeFirst(), "D:\\Reports\\Quarterly-Report.pdf");
  byName.sort();
  EXPECT_EQ(byName, (QStringList{"D:\\Reports\\REPORT-draft.txt", "D:\\Reports\\report-draft.txt"}));
  EXPECT_TRUE(report["nameStatus"].toString().startsWith("Found 3 matches (")) << report["nameStatus"].toString().toStdString();
  EXPECT_EQ(report["highlight"].toString(), "report");

  for (const char* shot : {"search-welcome.png", "search-tile.png", "search-name-dark.png", "search-name-light.png"}) {
    EXPECT_FALSE(run.screenshot(shot).isNull()) << shot;
  }
}

}  // namespace
