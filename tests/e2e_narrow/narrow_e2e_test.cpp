// Every screen as a user with a small or a large window meets it: the real volmera_app with the
// real app and a driver (narrow_driver.cpp) that opens each screen in a window of a given size
// and lists the controls that cannot be seen whole there, even with the page scrolled up or down.
#include <gtest/gtest.h>

#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QRect>

#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::FixtureFile;
using volmera::e2e::kMiB;
using volmera::e2e::texts;

// Something for every screen to show: folders for the map, large files, a video for the search's
// tile and two equal photos (files of one length never written hold the same zeros).
const FixtureFile kFixture[] = {
    {"Media/holiday.mp4", 150 * kMiB},
    {"Downloads/tool-Setup.exe", 110 * kMiB},
    {"Backup/photos.zip", 60 * kMiB},
    {"Photos/beach.jpg", 8 * 1024},
    {"Photos/Backup/beach.jpg", 8 * 1024},
    {"notes.txt", 3 * 1024},
};

// Rows of large files the list has room for in the smallest window.
constexpr int kLeastLargeFileRows = 4;

// The screens and states the driver looks at, in its order.
const char* const kLooks[] = {"dashboard",   "storage",         "storage-results",    "cleaner",
                              "large-files", "duplicates",      "duplicates-sets",    "duplicates-confirm",
                              "uninstaller", "search",          "search-hits",        "search-selected",    "monitor",
                              "activity",    "activity-confirm", "settings"};

QRect rectOf(const QJsonValue& value) {
  const QJsonObject rect = value.toObject();
  return {rect["x"].toInt(), rect["y"].toInt(), rect["width"].toInt(), rect["height"].toInt()};
}

QJsonObject runAt(volmera::e2e::ProgramRun& run, const QString& width, const QString& height) {
  const QString drive = run.folder() + "/drive";
  EXPECT_TRUE(volmera::e2e::writeFixtureFiles(drive, kFixture));
  // A cleanup of this month: the statistics then show their change badge, the comparison's
  // line and the composition card, the widest the activity screen gets.
  EXPECT_TRUE(volmera::e2e::writeActivityHistory(
      run.home(), {volmera::e2e::activityRecord(
                      "narrow_junk", "cleanup", "systemCleaner", "System & Junk Cleanup",
                      QDateTime::currentDateTime().addSecs(-60), 734003200, 1240, 8400, QJsonValue::Null,
                      {QJsonObject{{"categoryName", "Browser Cache"}, {"bytes", 524288000}, {"itemCount", 900}}})}));
  run.mapDrive('C', drive);
  run.setParameter("WIDTH", width);
  run.setParameter("HEIGHT", height);
  return run.start();
}

void expectEveryControlReachable(const QJsonObject& report) {
  for (const char* look : kLooks) {
    SCOPED_TRACE(look);
    const QJsonObject seen = report[look].toObject();
    EXPECT_GT(seen["controls"].toInt(), 0);
    EXPECT_EQ(texts(seen["cut"]), QStringList());
    EXPECT_EQ(texts(seen["squeezed"]), QStringList());
    EXPECT_EQ(texts(seen["sideways"]), QStringList());
    EXPECT_EQ(texts(seen["elided"]), QStringList());
    EXPECT_EQ(texts(seen["cutFields"]), QStringList());
  }
  EXPECT_TRUE(report["optionsMenuInside"].toBool()) << "the activity options menu runs out of the window";
  EXPECT_FALSE(report["copiedCoversDetails"].toBool()) << "the \"Copied path\" message covers the item's details";
  EXPECT_TRUE(report["copiedInsideWindow"].toBool());
  EXPECT_TRUE(report["copiedMessage"].toString().startsWith("Copied path: ")) << report["copiedMessage"].toString().toStdString();
  // What a user works with first stays whole: the selection's count and buttons, the first rows
  // of the largest items, every tab's label.
  EXPECT_TRUE(report["selectionText"].toString().startsWith("2 items selected (")) << report["selectionText"].toString().toStdString();
  EXPECT_TRUE(report["selectionTextWhole"].toBool()) << "the selection's count is cut";
  EXPECT_GE(report["largestRowsWhole"].toInt(), 3);
  EXPECT_EQ(texts(report["monitorTabsCut"]), QStringList());
  // After a switch, the tab bar is in view and its content shows whole, or as much as the page's
  // height holds with the tab bar at its top.
  const QJsonObject tab = report["monitorTab"].toObject();
  EXPECT_GE(tab["top"].toInt(), 0);
  EXPECT_TRUE(tab["bottom"].toInt() < tab["viewportHeight"].toInt() || tab["top"].toInt() <= 24) << tab["top"].toInt();
}

// A screen of its own for the run: `width` x `height` pixels, `scale` device pixels to a logical one.
void giveScreen(volmera::e2e::ProgramRun& run, int width, int height, const char* scale = "1") {
  const QString config = run.folder() + "/screen.json";
  QFile file(config);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(QString(R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": %1, "height": %2,)"
                     R"( "logicalDpi": 96, "logicalBpp": 32, "dpr": 1}]})")
                 .arg(width)
                 .arg(height)
                 .toUtf8());
  run.setEnv("QT_QPA_PLATFORM", "offscreen:configfile=" + config);
  run.setEnv("QT_SCALE_FACTOR", scale);
}

void expectReachableAt(const QSize& size) {
  volmera::e2e::ProgramRun run(QString("narrow-%1x%2").arg(size.width()).arg(size.height()));
  giveScreen(run, 2560, 1440);
  const QJsonObject report = runAt(run, QString::number(size.width()), QString::number(size.height()));
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);
  EXPECT_EQ(rectOf(report["client"]).size(), size);
  expectEveryControlReachable(report);
  // The large files' banner leaves the list room for rows enough to work with.
  EXPECT_GE(report["largeFileRowsShown"].toInt(), kLeastLargeFileRows) << "at " << size.height();
}

TEST(NarrowWindowTest, EveryControlOfEveryScreenIsReachableAt800x600) { expectReachableAt({800, 600}); }

// A laptop's window: four summary cards to a row would cut their titles there.
TEST(NarrowWindowTest, EveryControlOfEveryScreenIsReachableAt1440x900) { expectReachableAt({1440, 900}); }

TEST(NarrowWindowTest, EveryControlOfEveryScreenIsReachableAt1920x1080) { expectReachableAt({1920, 1080}); }

// 1600 x 1000 pixels at twice the scale leave 800 x 500 logical ones: less than the window's usual
// size and its usual minimum. It opens inside the screen all the same, and stays usable there.
TEST(NarrowWindowTest, AtTwiceTheScaleTheWindowOpensInsideASmallScreen) {
  volmera::e2e::ProgramRun run("narrow-scaled");
  giveScreen(run, 1600, 1000, "2");
  const QJsonObject report = runAt(run, "", "");
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);
  EXPECT_EQ(report["scale"].toDouble(), 2.0);
  const QRect available = rectOf(report["available"]);
  EXPECT_EQ(available.size(), QSize(800, 500));
  EXPECT_TRUE(available.contains(rectOf(report["window"]))) << "window outside the available area";
  EXPECT_LE(report["minimum"]["width"].toInt(), available.width());
  EXPECT_LE(report["minimum"]["height"].toInt(), available.height());
  expectEveryControlReachable(report);
}

}  // namespace
