#include "tests/e2e_storage/storage_driver.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QGraphicsEffect>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <stdexcept>
#include <string>

#include "app/app/volmera_app.h"
#include "app/core/router/router_view.h"
#include "app/features/storage/largest_items_sidebar.h"
#include "app/features/storage/storage_screen.h"
#include "app/features/storage/treemap_canvas.h"
#include "app/widgets/app_shell.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/snack_bar.h"

namespace volmera {
namespace {

// Generous: the sanitizer build scans and paints slowly, and a step that never comes true
// must still end the run.
constexpr int kStepTimeoutMs = 60'000;

class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <typename Ready>
void waitFor(const QString& what, Ready ready) {
  if (!QTest::qWaitFor(ready, kStepTimeoutMs)) throw StepFailed("timed out waiting for " + what.toStdString());
}

template <typename Widget>
Widget* require(Widget* widget, const QString& what) {
  if (widget == nullptr) throw StepFailed("no " + what.toStdString());
  return widget;
}

QJsonArray toJson(const QStringList& texts) { return QJsonArray::fromStringList(texts); }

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

class DriverRun {
 public:
  DriverRun(VolmeraApp& root, StorageDriverSettings settings) : root_(root), settings_(std::move(settings)) {}

  void run() {
    try {
      steps();
      report_["ok"] = true;
    } catch (const std::exception& failure) {
      report_["ok"] = false;
      report_["error"] = QString::fromStdString(failure.what());
      saveScreenshot("storage-failure.png");
    }
    report_["steps"] = steps_;
    QFile file(settings_.reportFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(QJsonDocument(report_).toJson()) < 0) {
      std::fprintf(stderr, "Could not write the driver's report %s\n", qPrintable(settings_.reportFile));
    }
  }

 private:
  void steps() {
    waitFor("the main window", [this] { return root_.isVisible(); });
    StorageScreen* screen = openStorage();
    scan(*screen);
    saveScreenshot("storage-treemap.png");
    openFolder(*screen);
    selectFile(*screen);
    saveScreenshot("storage-folder.png");
    saveSizesAndThemes();
    recycleSelectedFile(*screen);
    switchTheme(*screen);
  }

  void done(const char* step) { steps_.append(step); }

  StorageScreen* openStorage() {
    QAbstractButton* entry = nullptr;
    for (QAbstractButton* button : root_.findChildren<QAbstractButton*>()) {
      if (button->property("path").toString() == "/storage") entry = button;
    }
    QTest::mouseClick(require(entry, "rail entry for /storage"), Qt::LeftButton);
    StorageScreen* screen = nullptr;
    waitFor("the storage screen", [&] {
      screen = qobject_cast<StorageScreen*>(root_.routerView()->shell()->screen());
      return screen != nullptr && screen->isVisible();
    });
    done("opened storage");
    return screen;
  }

  void scan(StorageScreen& screen) {
    waitFor("a selected drive", [&] { return screen.actionButton()->isEnabled(); });
    report_["driveChips"] = toJson(screen.driveChipLabels());
    QTest::mouseClick(require(screen.findChild<QPushButton*>("scanAction"), "scan button"), Qt::LeftButton);
    waitFor("the finished scan's map", [&] {
      return screen.contentName() == "results" && screen.actionButton()->text() == "Re-scan" &&
             screen.treemap()->isVisible() && !screen.treemap()->tileRects().empty();
    });
    report_["rootTiles"] = tilesOf(*screen.treemap());
    report_["rootHeader"] = toJson(screen.headerTexts());
    report_["statChips"] = toJson(screen.statChipTexts());
    report_["sidebarCount"] = screen.sidebar()->countText();
    done("scanned");
  }

  void openFolder(StorageScreen& screen) {
    TreemapCanvas& map = *screen.treemap();
    // QTest's double click ends on the double-click event; a real one ends with the release.
    const QPoint folder = tileCentre(map, settings_.folderToOpen);
    QTest::mouseDClick(&map, Qt::LeftButton, {}, folder);
    QTest::mouseRelease(&map, Qt::LeftButton, {}, folder);
    waitFor("the folder's breadcrumb", [&] {
      return screen.headerTexts().contains(settings_.folderToOpen) && hasTile(map, settings_.fileToRecycle);
    });
    report_["folderHeader"] = toJson(screen.headerTexts());
    report_["folderTiles"] = tilesOf(map);
    done("opened folder");
  }

  void selectFile(StorageScreen& screen) {
    TreemapCanvas& map = *screen.treemap();
    QTest::mouseClick(&map, Qt::LeftButton, {}, tileCentre(map, settings_.fileToRecycle));
    waitFor("the inspector of the file", [&] {
      const auto& selected = screen.viewState().selectedNode;
      return selected && selected->name == settings_.fileToRecycle && screen.inspector()->isVisible();
    });
    report_["inspectorShare"] = screen.inspector()->shareText();
    done("selected file");
  }

  void recycleSelectedFile(StorageScreen& screen) {
    QTest::mouseClick(require(screen.inspector()->findChild<QPushButton*>("inspectorDelete"), "inspector's Delete"),
                      Qt::LeftButton);
    ConfirmDialog* dialog = nullptr;
    waitFor("the confirmation", [&] {
      dialog = screen.window()->findChild<ConfirmDialog*>("confirmDelete");
      return dialog != nullptr && dialog->isVisible() && dialog->takesClicks();
    });
    saveScreenshot(*screen.window(), "storage-confirm.png");
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    const TreemapCanvas& map = *screen.treemap();
    QString message;
    waitFor("the outcome of the delete", [&] {
      message = snackBarText(root_.window());
      return !message.isEmpty();
    });
    report_["snackBar"] = message;
    if (!message.startsWith("Moved ")) throw StepFailed("the delete failed: " + message.toStdString());
    waitFor("the map without the file", [&] { return !hasTile(map, settings_.fileToRecycle); });
    report_["folderTilesAfterDelete"] = tilesOf(map);
    report_["selectionCleared"] = !screen.viewState().selectedNode.has_value();
    done("recycled file");
  }

  // The drilled-down folder with its selected file, in the whole window at a small, a common
  // and a large size, in both themes; then the window's size and theme as they were.
  void saveSizesAndThemes() {
    QWidget& window = *root_.window();
    const QSize before = window.size();
    auto* toggle = require(root_.findChild<QAbstractButton*>("themeToggle"), "theme toggle");
    for (int pass = 0; pass < 2; ++pass) {
      const QString theme = toggle->toolTip() == "Switch to Light Mode" ? "dark" : "light";
      for (const QSize size : {QSize(800, 600), QSize(1280, 800), QSize(2560, 1440)}) {
        window.resize(size);
        waitFor("the window's new size", [&] { return root_.size() == size; });
        saveScreenshot(QString("storage-%1x%2-%3.png").arg(size.width()).arg(size.height()).arg(theme));
      }
      const QString tooltip = toggle->toolTip();
      QTest::mouseClick(toggle, Qt::LeftButton);
      waitFor("the other theme", [&] { return toggle->toolTip() != tooltip && !themeFadeRuns(); });
    }
    window.resize(before);
    waitFor("the window's first size", [&] { return root_.size() == before; });
    done("saved sizes and themes");
  }

  // The old look's picture fades out over the window for a moment after a theme change.
  bool themeFadeRuns() const {
    for (const QLabel* label : root_.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->graphicsEffect() != nullptr) return true;
    }
    return false;
  }

  // The rail's toggle, with the storage screen shown: the picture is of the screen alone, without
  // the old look fading out over the window.
  void switchTheme(StorageScreen& screen) {
    auto* toggle = require(root_.findChild<QAbstractButton*>("themeToggle"), "theme toggle");
    const QString before = toggle->toolTip();
    QTest::mouseClick(toggle, Qt::LeftButton);
    waitFor("the other theme", [&] { return toggle->toolTip() != before; });
    saveScreenshot(screen, "storage-switched-theme.png");
    report_["themeToggleBefore"] = before;
    done("switched theme");
  }

  // A state the steps wait for is reached inside an event; the widgets it adds are shown and
  // laid out by events posted meanwhile, which must run before the picture shows them.
  static void letPendingEventsRun() {
    for (int round = 0; round < 3; ++round) {
      QCoreApplication::sendPostedEvents();
      QCoreApplication::processEvents();
    }
  }

  void saveScreenshot(const QString& name) { saveScreenshot(*root_.window(), name); }

  void saveScreenshot(QWidget& widget, const QString& name) {
    letPendingEventsRun();
    const QString file = settings_.screenshotFolder + "/" + name;
    if (!widget.grab().save(file, "PNG")) {
      std::fprintf(stderr, "Could not write the screenshot %s\n", qPrintable(file));
    }
  }

  VolmeraApp& root_;
  StorageDriverSettings settings_;
  QJsonObject report_;
  QJsonArray steps_;
};

}  // namespace

StorageDriverSettings StorageDriverSettings::fromEnvironment() {
  return {
      .reportFile = qEnvironmentVariable("VOLMERA_STORAGE_DRIVER_REPORT"),
      .screenshotFolder = qEnvironmentVariable("VOLMERA_STORAGE_DRIVER_SCREENSHOTS"),
      .folderToOpen = qEnvironmentVariable("VOLMERA_STORAGE_DRIVER_FOLDER"),
      .fileToRecycle = qEnvironmentVariable("VOLMERA_STORAGE_DRIVER_FILE"),
  };
}

void runStorageDriver(VolmeraApp& root, const StorageDriverSettings& settings) {
  DriverRun(root, settings).run();
  QCoreApplication::quit();
}

}  // namespace volmera
