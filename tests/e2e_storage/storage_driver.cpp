// Drives the real app's storage screen the way a user would: opens Storage from the rail, scans
// the selected drive, drills into one folder (parameter FOLDER, a first-level folder of the
// drive), selects one file there (FILE) and moves it to the Recycle Bin through the inspector
// and its confirmation. Every step waits, within a time limit, for the state it needs.
#include <QJsonArray>
#include <QPushButton>
#include <QTest>

#include "app/features/storage/largest_items_sidebar.h"
#include "app/features/storage/storage_screen.h"
#include "app/features/storage/treemap_canvas.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/snack_bar.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

QJsonArray tilesOf(const TreemapCanvas& map) {
  QJsonArray tiles;
  for (const FileNode& node : map.nodes()) {
    tiles.append(QJsonObject{{"name", node.name},
                             {"sizeBytes", static_cast<qint64>(node.sizeBytes)},
                             {"isDirectory", node.isDirectory}});
  }
  return tiles;
}

bool hasTile(const TreemapCanvas& map, const QString& name) {
  for (const FileNode& node : map.nodes()) {
    if (node.name == name) return true;
  }
  return false;
}

QPoint tileCentre(const TreemapCanvas& map, const QString& name) {
  const size_t count = std::min(map.nodes().size(), map.tileRects().size());
  for (size_t i = 0; i < count; ++i) {
    if (map.nodes()[i].name == name) return map.tileRects()[i].center().toPoint();
  }
  throw StepFailed("no tile named " + name.toStdString());
}

// The floating message the screen shows after a delete, if one is up.
QString snackBarText(const QWidget* window) {
  for (const SnackBar* bar : window->findChildren<SnackBar*>()) {
    if (!bar->isVisible()) continue;
    if (bar->text().startsWith("Moved ") || bar->text().startsWith("Failed to delete ")) return bar->text();
  }
  return {};
}

class StorageSteps {
 public:
  explicit StorageSteps(Driver& driver)
      : driver_(driver), folderToOpen_(Driver::parameter("FOLDER")), fileToRecycle_(Driver::parameter("FILE")) {}

  void run() {
    StorageScreen* screen = driver_.openRoute<StorageScreen>("/storage");
    driver_.done("opened storage");
    scan(*screen);
    driver_.saveScreenshot("storage-treemap.png");
    openFolder(*screen);
    selectFile(*screen);
    driver_.saveScreenshot("storage-folder.png");
    saveSizesAndThemes();
    recycleSelectedFile(*screen);
    switchTheme(*screen);
  }

 private:
  QJsonObject& report() { return driver_.report(); }

  void scan(StorageScreen& screen) {
    waitFor("a selected drive", [&] { return screen.actionButton()->isEnabled(); });
    report()["driveChips"] = toJson(screen.driveChipLabels());
    click(require(screen.findChild<QPushButton*>("scanAction"), "scan button"));
    waitFor("the finished scan's map", [&] {
      return screen.contentName() == "results" && screen.actionButton()->text() == "Re-scan" &&
             screen.treemap()->isVisible() && !screen.treemap()->tileRects().empty();
    });
    report()["rootTiles"] = tilesOf(*screen.treemap());
    report()["rootHeader"] = toJson(screen.headerTexts());
    report()["statChips"] = toJson(screen.statChipTexts());
    report()["sidebarCount"] = screen.sidebar()->countText();
    driver_.done("scanned");
  }

  void openFolder(StorageScreen& screen) {
    TreemapCanvas& map = *screen.treemap();
    // QTest's double click ends on the double-click event; a real one ends with the release.
    const QPoint folder = tileCentre(map, folderToOpen_);
    QTest::mouseDClick(&map, Qt::LeftButton, {}, folder);
    QTest::mouseRelease(&map, Qt::LeftButton, {}, folder);
    waitFor("the folder's breadcrumb", [&] {
      return screen.headerTexts().contains(folderToOpen_) && hasTile(map, fileToRecycle_);
    });
    report()["folderHeader"] = toJson(screen.headerTexts());
    report()["folderTiles"] = tilesOf(map);
    driver_.done("opened folder");
  }

  void selectFile(StorageScreen& screen) {
    TreemapCanvas& map = *screen.treemap();
    QTest::mouseClick(&map, Qt::LeftButton, {}, tileCentre(map, fileToRecycle_));
    waitFor("the inspector of the file", [&] {
      const auto& selected = screen.viewState().selectedNode;
      return selected && selected->name == fileToRecycle_ && screen.inspector()->isVisible();
    });
    report()["inspectorShare"] = screen.inspector()->shareText();
    driver_.done("selected file");
  }

  void recycleSelectedFile(StorageScreen& screen) {
    click(require(screen.inspector()->findChild<QPushButton*>("inspectorDelete"), "inspector's Delete"));
    ConfirmDialog* dialog = nullptr;
    waitFor("the confirmation", [&] {
      dialog = screen.window()->findChild<ConfirmDialog*>("confirmDelete");
      return dialog != nullptr && dialog->isVisible() && dialog->takesClicks();
    });
    driver_.saveScreenshot("storage-confirm.png");
    click(dialog->confirmButton());
    const TreemapCanvas& map = *screen.treemap();
    QString message;
    waitFor("the outcome of the delete", [&] {
      message = snackBarText(&driver_.window());
      return !message.isEmpty();
    });
    report()["snackBar"] = message;
    if (!message.startsWith("Moved ")) throw StepFailed("the delete failed: " + message.toStdString());
    waitFor("the map without the file", [&] { return !hasTile(map, fileToRecycle_); });
    report()["folderTilesAfterDelete"] = tilesOf(map);
    report()["selectionCleared"] = !screen.viewState().selectedNode.has_value();
    driver_.done("recycled file");
  }

  // The drilled-down folder with its selected file, in the whole window at a small, a common
  // and a large size, in both themes; then the window's size and theme as they were.
  void saveSizesAndThemes() {
    QWidget& window = driver_.window();
    const QSize before = window.size();
    for (int pass = 0; pass < 2; ++pass) {
      const QString theme = driver_.theme();
      for (const QSize size : {QSize(800, 600), QSize(1280, 800), QSize(2560, 1440)}) {
        window.resize(size);
        waitFor("the window's new size", [&] { return driver_.root().size() == size; });
        driver_.saveScreenshot(QString("storage-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(theme));
      }
      driver_.switchTheme();
    }
    window.resize(before);
    waitFor("the window's first size", [&] { return driver_.root().size() == before; });
    driver_.done("saved sizes and themes");
  }

  // The rail's toggle, with the storage screen shown: the picture is of the screen alone.
  void switchTheme(StorageScreen& screen) {
    report()["themeBefore"] = driver_.theme();
    driver_.switchTheme();
    driver_.saveScreenshot(screen, "storage-switched-theme.png");
    driver_.done("switched theme");
  }

  Driver& driver_;
  QString folderToOpen_;
  QString fileToRecycle_;
};

}  // namespace

void drive(Driver& driver) { StorageSteps(driver).run(); }

}  // namespace volmera::e2e
