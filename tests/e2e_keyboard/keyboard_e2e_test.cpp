// Every screen's main task with the keyboard alone: the real volmera_app, with the real app and a
// driver that only types keys (keyboard_driver.cpp), on drive C mapped onto a fixture folder, at
// the smallest window the program allows and at a large one. What the keys did is checked on
// the file system and in what the screens showed.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSize>
#include <functional>

#include "tests/e2e_support/e2e_program.h"

namespace {

using volmera::e2e::FixtureFile;
using volmera::e2e::kKiB;
using volmera::e2e::kMiB;
using volmera::e2e::ProgramRun;
using volmera::e2e::texts;

// Folders for the map, two large files, a video to search for and two equal photos (files of one
// length never written hold the same zeros).
const FixtureFile kDrive[] = {
    {"Media/holiday.mp4", 150 * kMiB},
    {"Downloads/tool-Setup.exe", 110 * kMiB},
    {"Backup/photos.zip", 60 * kMiB},
    {"Photos/beach.jpg", 8 * kKiB},
    {"Photos/Backup/beach.jpg", 8 * kKiB},
    {"notes.txt", 3 * kKiB},
};

const QSize kSizes[] = {{800, 600}, {1920, 1080}};

QString sizeName(const QSize& size) { return QString("%1x%2").arg(size.width()).arg(size.height()); }

// Runs walk `walk` at `size` on a fresh fixture, `prepare` adding what the walk needs, and checks
// that no window opened beside the main one (it would take the keyboard away) and that the
// driver took the pictures of `shots` (its steps' names).
QJsonObject walk(const QString& walk, const QSize& size, std::initializer_list<const char*> shots,
                 const std::function<void(ProgramRun&)>& prepare = {}) {
  const QString name = "keyboard-" + walk + "-" + sizeName(size);
  ProgramRun run(name);
  const QString drive = run.folder() + "/drive";
  EXPECT_TRUE(volmera::e2e::writeFixtureFiles(drive, kDrive));
  run.mapDrive('C', drive);
  run.setParameter("WALK", walk);
  run.setParameter("WIDTH", QString::number(size.width()));
  run.setParameter("HEIGHT", QString::number(size.height()));
  if (prepare) prepare(run);
  const QJsonObject report = run.start();
  EXPECT_TRUE(report["ok"].toBool()) << volmera::e2e::describeFailure(report);
  EXPECT_EQ(texts(report["strayWindows"]), QStringList()) << "a window opened beside the main one";
  for (const char* shot : shots) {
    const QString file = name + "-" + shot + ".png";
    EXPECT_FALSE(run.screenshot(file).isNull()) << file.toStdString();
  }
  return report;
}

// After an action, the focus is still in the screen (on the control used, or near it), never
// thrown back to the rail, where the next Space would switch the theme.
void expectFocusInTheScreen(const QJsonObject& report, const char* field) {
  EXPECT_TRUE(report[field].toString().startsWith("screen: ")) << field << ": " << report[field].toString().toStdString();
}

// The focus starts on "Cancel" in every confirmation: Enter alone never confirms.
void expectCancelFocusedFirst(const QJsonObject& report) {
  EXPECT_EQ(report["confirmFocusFirst"].toString(), "QPushButton \"Cancel\"");
}

TEST(KeyboardWalkTest, ScansTheDriveAndDrillsIntoAFolderOnTheMap) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    const QJsonObject report = walk("storage", size, {"map", "folder"});
    EXPECT_EQ(report["firstTile"].toString(), "Media") << "the largest tile takes the focus first";
    EXPECT_NE(report["rightOfIt"].toString(), "Media") << "the right arrow moves to another tile";
    EXPECT_EQ(report["largest"].toString(), "Media");
    EXPECT_EQ(report["drilledInto"].toString(), "C:\\Media");
    EXPECT_EQ(texts(report["itemsInside"]), QStringList{"holiday.mp4"});
    EXPECT_TRUE(report["upAgain"].toBool());
    EXPECT_EQ(report["focusAfterScan"].toString(), "screen: QPushButton \"Re-scan\"") << "the scan button keeps the focus";
    EXPECT_TRUE(report["tabAfterRailClick"].toString().startsWith("screen: "))
        << "after a click on the rail, Tab goes into the screen it opened: " << report["tabAfterRailClick"].toString().toStdString();
  }
}

TEST(KeyboardWalkTest, MeasuresTheJunkAndCleansAllButOneCategory) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    QString temp;
    QString thumbnail;
    const QJsonObject report = walk("cleaner", size, {"box", "confirm", "cleaned"}, [&](ProgramRun& run) {
      temp = run.tempFolder() + "/session/cache.bin";
      thumbnail = run.home() + "/.cache/thumbnails/large/a1.png";
      const FixtureFile junk[] = {{"tmp/session/cache.bin", 300 * kKiB}, {".cache/thumbnails/large/a1.png", 20 * kKiB}};
      ASSERT_TRUE(volmera::e2e::writeFixtureFiles(run.home(), junk));
      run.setParameter("KEEP", "Windows Thumbnail Cache");
    });
    EXPECT_TRUE(texts(report["chosen"]).contains("Windows Thumbnail Cache|20 KB|1 files|unticked|enabled"))
        << texts(report["chosen"]).join('\n').toStdString();
    expectCancelFocusedFirst(report);
    EXPECT_FALSE(report["banner"].toString().isEmpty());
    EXPECT_FALSE(QFileInfo::exists(temp)) << "the ticked junk is gone";
    EXPECT_TRUE(QFileInfo::exists(thumbnail)) << "the unticked category is left";
    expectFocusInTheScreen(report, "focusAfterClean");
    EXPECT_TRUE(report["rescanKeptTheFocus"].toBool())
        << "the rescan button gets the focus back once enabled: " << report["focusAfterRescan"].toString().toStdString();
  }
}

TEST(KeyboardWalkTest, RecyclesTheSecondLargeFileFromItsRow) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    QString home;
    QString drive;
    const QJsonObject report = walk("large-files", size, {"row", "confirm", "recycled"}, [&](ProgramRun& run) {
      home = run.home();
      drive = run.folder() + "/drive";
      run.setParameter("FILE", "tool-Setup.exe");
    });
    EXPECT_EQ(texts(report["rows"]), (QStringList{"holiday.mp4", "tool-Setup.exe"}));
    expectCancelFocusedFirst(report);
    EXPECT_EQ(report["snackBar"].toString(), "Moved \"tool-Setup.exe\" to Recycle Bin.");
    EXPECT_EQ(texts(report["rowsAfter"]), QStringList{"holiday.mp4"});
    EXPECT_FALSE(QFileInfo::exists(drive + "/Downloads/tool-Setup.exe"));
    EXPECT_TRUE(QFileInfo::exists(home + "/.local/share/Trash/files/tool-Setup.exe"));
    EXPECT_TRUE(QFileInfo::exists(drive + "/Media/holiday.mp4"));
    expectFocusInTheScreen(report, "focusAfterRemoval");
  }
}

TEST(KeyboardWalkTest, FindsTheDuplicatesAndRemovesACopy) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    QString drive;
    const QJsonObject report = walk("duplicates", size, {"chosen", "confirm", "removed"}, [&](ProgramRun& run) { drive = run.folder() + "/drive"; });
    EXPECT_EQ(texts(report["rows"]).size(), 3) << texts(report["rows"]).join('\n').toStdString();
    expectCancelFocusedFirst(report);
    EXPECT_EQ(report["kept"].toString(), "C:\\Photos\\Backup\\beach.jpg");
    EXPECT_FALSE(QFileInfo::exists(drive + "/Photos/beach.jpg")) << "the ticked copy is removed";
    EXPECT_TRUE(QFileInfo::exists(drive + "/Photos/Backup/beach.jpg")) << "the unticked one is kept";
    EXPECT_EQ(texts(report["rowsAfter"]), QStringList());
    expectFocusInTheScreen(report, "focusAfterRemoval");
  }
}

TEST(KeyboardWalkTest, SearchesByNameAndOpensAHitsActions) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    const QJsonObject report =
        walk("search", size, {"hit", "menu", "menu-entries"}, [](ProgramRun& run) { run.setParameter("QUERY", "holiday"); });
    EXPECT_EQ(texts(report["hits"]), QStringList{"holiday.mp4"});
    EXPECT_EQ(report["menuOf"].toString(), "holiday.mp4");
    EXPECT_EQ(texts(report["menu"]),
              (QStringList{"Open File", "Show in Explorer", "Copy Full Path", "Move to Recycle Bin"}));
    EXPECT_TRUE(report["focusAfterMenu"].toBool()) << "Escape closes the menu and leaves the focus on the hits";
    EXPECT_EQ(report["menuHighlighted"].toString(), "Open File") << "a menu opened by keyboard starts on its first entry";
  }
}

bool writeFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

TEST(KeyboardWalkTest, ReachesAProgramsUninstallAndEscapeClosesItsConfirmation) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    const QJsonObject report = walk("uninstaller", size, {"row", "confirm"}, [](ProgramRun& run) {
      const QString root = run.systemRoot();
      ASSERT_TRUE(writeFile(root + "/var/lib/dpkg/status",
                            "Package: editor\nStatus: install ok installed\nPriority: optional\nVersion: 2.4\n\n"
                            "Package: zip-tool\nStatus: install ok installed\nPriority: optional\nVersion: 0.9\n"));
      for (const auto& [id, name] : {std::pair{"editor", "Editor"}, std::pair{"zip-tool", "Zip Tool"}}) {
        const QString entry = QString("/usr/share/applications/%1.desktop").arg(id);
        ASSERT_TRUE(writeFile(root + entry, QString("[Desktop Entry]\nType=Application\nName=%1\n").arg(name).toUtf8()));
        ASSERT_TRUE(writeFile(root + "/var/lib/dpkg/info/" + id + ".list", (entry + "\n").toUtf8()));
      }
      run.setParameter("PROGRAM", "Zip Tool");
    });
    EXPECT_EQ(texts(report["rows"]), (QStringList{"Editor", "Zip Tool"}));
    EXPECT_EQ(report["dialogTitle"].toString(), "Launch Uninstaller");
    EXPECT_TRUE(report["focusAfterDialog"].toBool()) << "the focus goes back to the row";
  }
}

TEST(KeyboardWalkTest, OpensTheDetailsOfATimelineRecord) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    const QJsonObject report = walk("activity", size, {"details"});
    EXPECT_EQ(texts(report["records"]).filter("Drive C: Scan Completed").size(), 1)
        << texts(report["records"]).join('\n').toStdString();
    EXPECT_TRUE(texts(report["details"]).contains("Drive C: Scan Completed"))
        << texts(report["details"]).join('\n').toStdString();
  }
}

TEST(KeyboardWalkTest, SwitchesASettingAndQuitsWithCtrlQ) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    QString preferences;
    const QJsonObject report = walk("settings", size, {"switched"}, [&](ProgramRun& run) {
      preferences = run.home() + "/.config/volmera/shared_preferences.json";
    });
    EXPECT_EQ(report["themeAfterEnter"].toString(), "light") << "Enter chooses a theme card as Space does";
    EXPECT_TRUE(report["before"].toBool());
    EXPECT_FALSE(report["after"].toBool());
    EXPECT_TRUE(texts(report["steps"]).contains("quit"));
    QFile file(preferences);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(QJsonDocument::fromJson(file.readAll()).object()["volmera.prefs.volmera_confirm_deletion"].toBool(true),
              false)
        << "the switched setting was stored before the program ended";
  }
}

TEST(KeyboardWalkTest, EveryTabStopOfEveryScreenShowsTheFocus) {
  for (const QSize& size : kSizes) {
    SCOPED_TRACE(sizeName(size).toStdString());
    const QJsonObject report = walk("marks", size, {});
    EXPECT_GT(report["stops"].toInt(), 50);
    EXPECT_EQ(texts(report["unmarked"]), QStringList());
  }
}

// The drive choice is drawn right under (or beside) a screen's header, and comes right after it
// in the Tab order, before the lists and buttons below.
TEST(KeyboardWalkTest, TheDriveChoiceComesRightAfterTheScreensHeader) {
  const QJsonObject report = walk("tab-order", {800, 600}, {"dashboard", "storage", "large-files"});
  const QJsonObject orders = report["orders"].toObject();
  const QStringList dashboard = texts(orders["/"]);
  EXPECT_TRUE(dashboard.value(0).startsWith("volmera::IconButton") && dashboard.value(1).startsWith("volmera::DriveCard"))
      << dashboard.join(" | ").toStdString();
  const QStringList storage = texts(orders["/storage"]);
  EXPECT_EQ(storage.value(0), "volmera::ChoiceChip \"C:\"") << storage.join(" | ").toStdString();
  const QStringList largeFiles = texts(orders["/large-files"]);
  EXPECT_TRUE(largeFiles.value(0).contains("Scan Drive") && largeFiles.value(1) == "volmera::ChoiceChip \"C:\"")
      << largeFiles.join(" | ").toStdString();
}

// A list is one stop: the arrows go through its rows, Tab through the current row's controls and
// then out of the list, as on every screen's list.
TEST(KeyboardWalkTest, TabGoesThroughTheCurrentRowsControlsAndLeavesTheList) {
  const QJsonObject report = walk("list-tab", {800, 600}, {"sets"});
  const QString row = report["setsDown"].toString();
  EXPECT_NE(row, report["setsFirst"].toString()) << "Down moves to the next copy";
  const QStringList stops = texts(report["setsTab"]);
  ASSERT_EQ(stops.size(), 3);
  EXPECT_TRUE(stops[0].startsWith("list: " + row + " ")) << stops.join(" | ").toStdString();
  EXPECT_EQ(stops[1], "list: " + row + " Show in Explorer");
  EXPECT_FALSE(stops[2].startsWith("list: ")) << "the third Tab leaves the list";
}

// 48 keys on the rail without a pause: after every one, the screen shown, the rail's chosen entry
// and the focus agree.
TEST(KeyboardWalkTest, TheRailTheScreenAndTheFocusAgreeAfterEveryKeyOfABurst) {
  const QJsonObject report = walk("burst", {1280, 800}, {"after"});
  EXPECT_EQ(texts(report["disagreements"]), QStringList());
  EXPECT_NE(report["lastPath"].toString(), "/") << "the keys went somewhere";
}

}  // namespace
