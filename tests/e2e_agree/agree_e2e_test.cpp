// The window agrees with itself: the real volmera_app with the real app and a driver that clicks
// and types (agree_driver.cpp), on drives C and D mapped onto fixture folders.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QSize>
#include <algorithm>

#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::FixtureFile;
using volmera::e2e::kKiB;
using volmera::e2e::kMiB;
using volmera::e2e::ProgramRun;
using volmera::e2e::texts;

const FixtureFile kDriveC[] = {
    {"Media/holiday.mp4", 20 * kMiB},
    {"notes.txt", 3 * kKiB},
};
// Two equal reports (files of one length never written hold the same zeros) in D:\Documents.
const FixtureFile kDriveD[] = {
    {"Documents/report.pdf", 40 * kKiB},
    {"Documents/Old/report.pdf", 40 * kKiB},
    {"Music/song.flac", 30 * kMiB},
};

QJsonObject runWalk(const QString& walk, const QSize& size, const QString& name) {
  ProgramRun run(name);
  EXPECT_TRUE(volmera::e2e::writeFixtureFiles(run.folder() + "/c", kDriveC));
  EXPECT_TRUE(volmera::e2e::writeFixtureFiles(run.folder() + "/d", kDriveD));
  const FixtureFile junk[] = {{"tmp/session/cache.bin", 300 * kKiB}};
  EXPECT_TRUE(volmera::e2e::writeFixtureFiles(run.home(), junk));
  run.mapDrive('C', run.folder() + "/c");
  run.mapDrive('D', run.folder() + "/d");
  run.setParameter("WALK", walk);
  run.setParameter("WIDTH", QString::number(size.width()));
  run.setParameter("HEIGHT", QString::number(size.height()));
  const QJsonObject report = run.start();
  EXPECT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);
  return report;
}

// Where a screen keeps what it found across visits, its controls name what found it: the chosen
// drive chip names the drive whose map is shown, the folder and query fields those of the sets and
// hits shown, and the cleaner's result banner stays with the visit that cleaned.
TEST(WindowAgreesTest, ControlsNameWhatTheContentCameFrom) {
  const QJsonObject report = runWalk("drives", {1440, 900}, "agree-drives");

  const QJsonObject chosenD = report["storageChosenD"].toObject();
  EXPECT_EQ(texts(chosenD["chips"]), QStringList{"D:"});
  EXPECT_EQ(chosenD["content"].toString(), "idle") << "C's map does not stand under D's chip";
  EXPECT_EQ(chosenD["action"].toString(), "Scan Now");
  const QJsonObject backToC = report["storageBackToC"].toObject();
  EXPECT_EQ(texts(backToC["chips"]), QStringList{"C:"});
  EXPECT_EQ(backToC["content"].toString(), "results");
  EXPECT_EQ(texts(backToC["header"]).value(0), "Disk Map (C:)");
  EXPECT_EQ(backToC["action"].toString(), "Re-scan");

  const QJsonObject duplicates = report["duplicatesBack"].toObject();
  EXPECT_EQ(duplicates["folder"].toString(), "D:\\Documents");
  QStringList copies = texts(duplicates["copies"]);
  copies.sort();
  EXPECT_EQ(copies, (QStringList{"D:\\Documents\\Old\\report.pdf", "D:\\Documents\\report.pdf"}));

  const QJsonObject search = report["searchBack"].toObject();
  EXPECT_EQ(search["folder"].toString(), "D:\\Documents");
  EXPECT_EQ(search["query"].toString(), "report");
  EXPECT_EQ(search["body"].toString(), "results");
  EXPECT_EQ(texts(search["hits"]), (QStringList{"report.pdf", "report.pdf"}));
  EXPECT_TRUE(texts(search["chips"]).contains("D:*")) << texts(search["chips"]).join(' ').toStdString();
  EXPECT_FALSE(texts(search["chips"]).contains("C:*"));

  EXPECT_TRUE(report["cleanerBanner"].toString().startsWith("Freed ")) << report["cleanerBanner"].toString().toStdString();
  EXPECT_EQ(report["cleanerBannerBack"].toString(), "") << "the last visit's result is not shown over the list as it is now";
}

// Four summary cards of equal width side by side where four can be read so (1280 pixels and
// wider); two rows of two where they cannot.
TEST(WindowAgreesTest, TheMonitorsSummaryCardsStandInOneRowFrom1280Pixels) {
  struct Case {
    QSize size;
    int rows;
  };
  for (const Case& c : {Case{{1280, 800}, 1}, Case{{1600, 1000}, 1}, Case{{800, 600}, 2}}) {
    const QString name = QString("agree-monitor-%1x%2").arg(c.size.width()).arg(c.size.height());
    SCOPED_TRACE(name.toStdString());
    const QJsonArray cards = runWalk("monitor", c.size, name)["cards"].toArray();
    ASSERT_EQ(cards.size(), 4);
    QSet<int> rows;
    int narrowest = cards[0]["width"].toInt();
    int widest = narrowest;
    for (const QJsonValue& card : cards) {
      rows.insert(card["y"].toInt());
      narrowest = std::min(narrowest, card["width"].toInt());
      widest = std::max(widest, card["width"].toInt());
    }
    EXPECT_EQ(rows.size(), c.rows);
    EXPECT_LE(widest - narrowest, 1) << "the cards share the row equally";
  }
}

}  // namespace
