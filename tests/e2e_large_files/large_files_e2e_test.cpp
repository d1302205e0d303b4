// The large-files screen as a user meets it: the real volmera_app, with the real app and a
// driver clicking through it (large_files_driver.cpp), searches drive C mapped onto a fixture
// folder for its large files and moves one of them to the private home's Trash.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>

#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::texts;

using volmera::e2e::FixtureFile;
using volmera::e2e::kMiB;

// Sparse files: the search goes by their length, the disk holds next to nothing.
const FixtureFile kFixture[] = {
    {"Media/holiday.mkv", 150 * kMiB},
    {"usr/lib/libbig.so", 130 * kMiB},
    {"tmp/render.bin", 120 * kMiB},
    {"Downloads/tool-Setup.exe", 110 * kMiB},
    {"Backup/photos.zip", 60 * kMiB},
    {"Temp/cache.tmp", 20 * kMiB},
    {"notes.txt", 1 * kMiB},  // too small to be a large file
};

TEST(LargeFilesEndToEndTest, FindsTheDrivesLargeFilesAndRecyclesOne) {
  volmera::e2e::ProgramRun run("large-files");
  const QString drive = run.folder() + "/drive";
  ASSERT_TRUE(volmera::e2e::writeFixtureFiles(drive, kFixture));
  run.mapDrive('C', drive);
  run.setParameter("FILE", "photos.zip");
  const QJsonObject report = run.start();
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);

  // The first search, at the default "> 100 MB": the four largest, largest first, rated by
  // where they lie on drive C.
  EXPECT_EQ(report["status"].toString(), QString::fromUtf8("Drive C: — 4 large files found (510 MB)"));
  EXPECT_EQ(texts(report["rows"]), (QStringList{"holiday.mkv|150 MB", "libbig.so|130 MB", "render.bin|120 MB",
                                                "tool-Setup.exe|110 MB"}));
  EXPECT_EQ(texts(report["badges"]), (QStringList{"holiday.mkv|Personal File", "libbig.so|System / App",
                                                  "render.bin|Safe to Clear", "tool-Setup.exe|Installer"}));
  EXPECT_TRUE(texts(report["driveChips"]).contains("*C:"));
  // The chip counts what choosing it lists: the temp file below the size filter is not among it.
  EXPECT_EQ(texts(report["categoryChips"]).at(1), "Caches & Temp (1)");
  EXPECT_EQ(texts(report["rowsCaches"]), QStringList{"render.bin|120 MB"});
  EXPECT_EQ(report["statusCaches"].toString(), QString::fromUtf8("Drive C: — 1 large files found (120 MB)"));
  EXPECT_EQ(texts(report["rowsAllSizes"]),
            (QStringList{"holiday.mkv|150 MB", "libbig.so|130 MB", "render.bin|120 MB", "tool-Setup.exe|110 MB",
                         "photos.zip|60 MB", "cache.tmp|20 MB"}));
  EXPECT_EQ(texts(report["categoryChipsAllSizes"]).at(1), "Caches & Temp (2)");

  EXPECT_TRUE(texts(report["confirmation"]).contains("Move \"photos.zip\" (60 MB) to the Recycle Bin?"));
  EXPECT_EQ(report["snackBar"].toString(), "Moved \"photos.zip\" to Recycle Bin.");
  EXPECT_EQ(texts(report["rowsAfterRecycle"]),
            (QStringList{"holiday.mkv|150 MB", "libbig.so|130 MB", "render.bin|120 MB", "tool-Setup.exe|110 MB",
                         "cache.tmp|20 MB"}));
  EXPECT_EQ(report["statusAfterRecycle"].toString(), QString::fromUtf8("Drive C: — 5 large files found (530 MB)"));

  // The file left its folder for the private home's Trash, whole.
  EXPECT_FALSE(QFileInfo::exists(drive + "/Backup/photos.zip"));
  const QFileInfo trashed(run.home() + "/.local/share/Trash/files/photos.zip");
  EXPECT_TRUE(trashed.exists());
  EXPECT_EQ(trashed.size(), 60 * kMiB);
  EXPECT_TRUE(QFileInfo::exists(run.home() + "/.local/share/Trash/info/photos.zip.trashinfo"));
  EXPECT_TRUE(QFileInfo::exists(drive + "/Downloads/tool-Setup.exe"));

  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    const QImage shot = run.screenshot(QString("large-files-list-%1.png").arg(theme));
    ASSERT_FALSE(shot.isNull());
    const volmera::AppPalette& palette =
        QString(theme) == "dark" ? volmera::AppPalette::dark() : volmera::AppPalette::light();
    volmera::e2e::expectColours(shot, palette,
                                {{"the page below the rows", [](const QImage& image) {
                                    return QPoint(image.width() - 6, image.height() - 6);
                                  }, &volmera::AppPalette::background}});
  }
  EXPECT_FALSE(run.screenshot("large-files-confirm.png").isNull());
}

}  // namespace
