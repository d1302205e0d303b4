// The duplicate finder as a user meets it: the real volmera_app, with the real app and a driver
// clicking through it (duplicates_driver.cpp), searches a folder of drive C mapped onto a fixture,
// finds the one set of identical files there, and moves the copy with the longer path to the
// private home's Trash while the other copy stays.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonObject>
#include <QSettings>
#include <QUrl>

#include "app/core/theme/app_palette.h"
#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::texts;

// The same bytes twice, and a file of the same size with other bytes, which is no copy.
const QByteArray kPhoto = QByteArray(300 * 1024, 'p') + "holiday";
const QByteArray kOther = QByteArray(300 * 1024, 'q') + "holiday";

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The .trashinfo in `trashFolder` that records `originalPath`, if any.
QString trashInfoFor(const QString& trashFolder, const QString& originalPath) {
  QDirIterator infos(trashFolder + "/info", {"*.trashinfo"}, QDir::Files);
  while (infos.hasNext()) {
    const QString info = infos.next();
    QSettings entry(info, QSettings::IniFormat);
    // Path holds the original path percent-encoded; QSettings decodes no percent escapes.
    if (QUrl::fromPercentEncoding(entry.value("Trash Info/Path").toByteArray()) == originalPath) return info;
  }
  return {};
}

TEST(DuplicatesEndToEndTest, FindsASetAndRecyclesOneCopyWhileTheOtherStays) {
  volmera::e2e::ProgramRun run("duplicates");
  const QString drive = run.folder() + "/drive";
  ASSERT_TRUE(writeFile(drive + "/Photos/holiday.jpg", kPhoto));
  ASSERT_TRUE(writeFile(drive + "/Photos/Backup/2024/holiday.jpg", kPhoto));
  ASSERT_TRUE(writeFile(drive + "/Photos/other.jpg", kOther));
  ASSERT_TRUE(writeFile(drive + "/Elsewhere/holiday.jpg", kPhoto));  // outside the folder searched
  run.mapDrive('C', drive);
  run.setParameter("FOLDER", "C:\\Photos");
  const QJsonObject report = run.start();
  ASSERT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);

  EXPECT_EQ(report["defaultFolder"].toString(), "C:\\home");
  const QString hash = QCryptographicHash::hash(kPhoto, QCryptographicHash::Sha256).toHex().left(12);
  const QString heading = "Size: 300 KB|SHA-256: " + hash + "...|2 copies (300 KB wasted)";
  const QStringList found = texts(report["found"]);
  ASSERT_EQ(found.size(), 3) << found.join('\n').toStdString();
  EXPECT_EQ(found[0], heading);
  EXPECT_EQ(report["summary"].toString(), "1 duplicate groups (300 KB wasted)");
  // Keep Shortest Path: the copy in Photos stays, the backup's copy is marked.
  EXPECT_EQ(texts(report["marked"]), (QStringList{heading, "[ ] C:\\Photos\\holiday.jpg|Keep",
                                                 "[x] C:\\Photos\\Backup\\2024\\holiday.jpg|Delete copy"}));
  EXPECT_EQ(report["deleteButton"].toString(), "Delete 1 Copies (300 KB)");
  EXPECT_TRUE(texts(report["after"]).isEmpty());

  const QString recycled = drive + "/Photos/Backup/2024/holiday.jpg";
  EXPECT_FALSE(QFileInfo::exists(recycled)) << "the copy is still in the fixture";
  for (const char* stays : {"/Photos/holiday.jpg", "/Photos/other.jpg", "/Elsewhere/holiday.jpg"}) {
    EXPECT_TRUE(QFileInfo::exists(drive + stays)) << stays << " went too";
  }
  const QString trash = run.home() + "/.local/share/Trash";
  const QString info = trashInfoFor(trash, recycled);
  ASSERT_FALSE(info.isEmpty()) << "no .trashinfo for " << recycled.toStdString();
  QFile inTrash(trash + "/files/" + QFileInfo(info).completeBaseName());
  ASSERT_TRUE(inTrash.open(QIODevice::ReadOnly));
  EXPECT_EQ(inTrash.readAll(), kPhoto);

  // The sets in both themes: the window's background is the theme's own.
  const auto page = [](const QImage& shot) { return QPoint(shot.width() - 6, shot.height() - 6); };
  for (const auto& [file, palette] : {std::pair{"duplicates-sets-dark.png", volmera::AppPalette::dark()},
                                      std::pair{"duplicates-sets-light.png", volmera::AppPalette::light()}}) {
    const QImage shot = run.screenshot(file);
    ASSERT_FALSE(shot.isNull()) << file;
    volmera::e2e::expectColours(shot, palette, {{"page", page, &volmera::AppPalette::background}});
  }
}

}  // namespace
