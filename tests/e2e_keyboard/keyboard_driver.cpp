// Does one screen's main task with the keyboard alone, in a window of the size the test asks for
// (WIDTH x HEIGHT): every step is a key typed where the focus is (Tab, arrows, Space, Enter,
// Escape, Shift+F10, Backspace, Ctrl+Q), never a click or a call of the screen's own functions.
// The screens are read only to see what a user would see. Parameter WALK picks the task:
// - "storage": scan the drive, drill into its largest folder on the map and go up again;
// - "cleaner": measure the junk, untick one category and clean the rest;
// - "large-files": move the second large file to the Recycle Bin from its row;
// - "duplicates": find the duplicate sets and remove a copy;
// - "search": search by name and open a hit's menu of actions;
// - "uninstaller": reach a program's "Uninstall" and close its confirmation with Escape;
// - "activity": open a timeline record's details, after a scan has left one;
// - "settings": switch a setting, then quit with Ctrl+Q;
// - "marks": Tab through every screen and write down the stops that show no focus mark;
// - "tab-order": write down the first stops of the screens that choose a drive;
// - "list-tab": Tab from a row of the duplicate sets, through its controls and on;
// - "burst": 48 keys on the rail without a pause, checking after each that the screen shown,
//   the rail's chosen entry and the focus agree.
// Where the focus is after each action is written down too.
#include <QApplication>
#include <QCheckBox>
#include <QHash>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <algorithm>

#include "app/core/router/app_router.h"
#include "app/features/activity/activity_screen.h"
#include "app/features/cleaner/cleaner_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/duplicates/duplicates_screen.h"
#include "app/features/large_files/large_files_screen.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/search/search_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/storage/storage_screen.h"
#include "app/features/storage/treemap_canvas.h"
#include "app/features/uninstaller/app_card_list.h"
#include "app/features/uninstaller/uninstaller_screen.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/side_rail.h"
#include "app/widgets/snack_bar.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

// The titles of a list's rows, in order.
QStringList titlesOf(const RowListView& list) {
  QStringList titles;
  for (const ListRow& row : list.rowModel().rows()) titles << row.title;
  return titles;
}

// The row of `list` that holds the keyboard now (its title), and the name of its control that
// has the focus (empty: the row itself).
QString currentTitle(const RowListView& list) {
  const int row = list.rowModel().indexOfKey(list.currentKey());
  return row < 0 ? QString() : list.rowModel().rowAt(row).title;
}
QString focusedControlName(const RowListView& list) {
  const int row = list.rowModel().indexOfKey(list.currentKey());
  const std::vector<RowControl> controls = list.controlsOf(row);
  return list.focusedControl() && *list.focusedControl() < controls.size() ? controls[*list.focusedControl()].name
                                                                           : QString();
}

// Moves the current row of `list` (which has the focus) down until its title is `title`, as a
// user does with the arrow key.
void arrowDownTo(RowListView& list, const QString& title) {
  for (int presses = 0; presses <= list.rowModel().rowCount(); ++presses) {
    if (currentTitle(list) == title) return;
    press(Qt::Key_Down);
  }
  throw StepFailed("the arrow keys never reached the row " + title.toStdString());
}

// Tabs from the current row through its controls to the one named `name`.
void tabToControl(RowListView& list, const QString& name) {
  tabUntil("the row's " + name, [&](QWidget* focus) { return focus == &list && focusedControlName(list) == name; });
}

template <typename Dialog>
Dialog* openDialog(Driver& driver, const QString& what) {
  Dialog* dialog = nullptr;
  waitFor(what, [&] {
    dialog = driver.window().template findChild<Dialog*>();
    return dialog != nullptr && dialog->isVisible();
  });
  letPendingEventsRun();
  return dialog;
}

template <typename Dialog>
void waitUntilClosed(Driver& driver, const QString& what) {
  waitFor(what, [&] { return driver.window().template findChild<Dialog*>() == nullptr; });
}

// In a confirmation the focus starts on "Cancel": Tab to the confirming button and press Enter.
void confirm(Driver& driver) {
  auto* dialog = openDialog<ConfirmDialog>(driver, "the confirmation");
  driver.report()["confirmFocusFirst"] = describe(QApplication::focusWidget());
  tabUntil("the confirming button", [dialog](QWidget* focus) { return focus == dialog->confirmButton(); });
  press(Qt::Key_Return);
  waitUntilClosed<ConfirmDialog>(driver, "the confirmation to close");
}

QString snackBarText(const QWidget& window) {
  for (const SnackBar* bar : window.findChildren<SnackBar*>()) {
    if (bar->isVisible()) return bar->text();
  }
  return {};
}

// Writes down every window that opens beside the main one, other than menus, lists of choices
// and tooltips: a window that opens takes the keyboard from the main window, and gives it back
// to no one when it closes.
class StrayWindows : public QObject {
 public:
  explicit StrayWindows(QWidget& main) : main_(main) { qApp->installEventFilter(this); }
  ~StrayWindows() override { qApp->removeEventFilter(this); }
  const QJsonArray& seen() const { return seen_; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Show || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const Qt::WindowType type = widget->windowType();
    if (widget->isWindow() && widget != &main_ && type != Qt::Popup && type != Qt::ToolTip) seen_.append(describe(widget));
    return false;
  }

 private:
  QWidget& main_;
  QJsonArray seen_;
};

class KeyboardSteps {
 public:
  explicit KeyboardSteps(Driver& driver)
      : driver_(driver), name_(qEnvironmentVariable("VOLMERA_E2E_NAME")), strays_(driver.window()) {}

  void run() {
    sizeWindow();
    walk();
    report()["strayWindows"] = strays_.seen();
  }

 private:
  void walk() {
    const QString walk = Driver::parameter("WALK");
    if (walk == "storage") return scanAndDrillIn();
    if (walk == "cleaner") return measureAndClean();
    if (walk == "large-files") return recycleALargeFile();
    if (walk == "duplicates") return removeACopy();
    if (walk == "search") return openAHitsActions();
    if (walk == "uninstaller") return reachUninstall();
    if (walk == "activity") return openARecord();
    if (walk == "settings") return changeASettingAndQuit();
    if (walk == "marks") return lookForFocusMarks();
    if (walk == "tab-order") return lookAtTabOrders();
    if (walk == "list-tab") return tabThroughLists();
    if (walk == "burst") return burstOnTheRail();
    throw StepFailed("no walk " + walk.toStdString());
  }

  QJsonObject& report() { return driver_.report(); }

  // Where the keyboard focus is: "screen: <control>", "rail: <control>", "elsewhere: ..." or
  // "nothing".
  QString focusPlace() {
    QWidget* focus = QApplication::focusWidget();
    if (focus == nullptr) return "nothing";
    const AppShell* shell = driver_.root().routerView()->shell();
    if (shell->rail()->isAncestorOf(focus)) return "rail: " + describe(focus);
    if (shell->screen() != nullptr && shell->screen()->isAncestorOf(focus)) return "screen: " + describe(focus);
    return "elsewhere: " + describe(focus);
  }
  void shoot(const QString& step) { driver_.saveScreenshot(name_ + "-" + step + ".png"); }

  void sizeWindow() {
    QWidget& window = driver_.window();
    const QSize size(Driver::parameter("WIDTH").toInt(), Driver::parameter("HEIGHT").toInt());
    window.resize(size);
    waitFor("the window's new size", [&] { return window.size() == size; });
    // The window a user types into is the active one, as a window manager makes a new window.
    window.activateWindow();
    waitFor("the window to take keys", [&] { return QApplication::activeWindow() == &window; });
    letPendingEventsRun();
    driver_.done("sized the window");
  }

  StorageScreen* scan() {
    auto* storage = driver_.openRouteByKeyboard<StorageScreen>("/storage");
    waitFor("a selected drive", [&] { return storage->actionButton()->isEnabled(); });
    tabUntil("the scan button", [&](QWidget* focus) { return focus == storage->actionButton(); });
    press(Qt::Key_Return);
    waitFor("the finished scan's map", [&] {
      return storage->contentName() == "results" && storage->actionButton()->text() == "Re-scan";
    });
    letPendingEventsRun();
    report()["focusAfterScan"] = focusPlace();
    driver_.done("scanned");
    return storage;
  }

  void scanAndDrillIn() {
    StorageScreen* storage = scan();
    TreemapCanvas* map = storage->treemap();
    tabUntil("the map", [map](QWidget* focus) { return focus == map; });
    const auto focusedName = [map] {
      const auto index = map->focusedIndex();
      return index && *index < map->nodes().size() ? map->nodes()[*index].name : QString();
    };
    report()["firstTile"] = focusedName();
    press(Qt::Key_Right);
    report()["rightOfIt"] = focusedName();
    press(Qt::Key_Home);
    report()["largest"] = focusedName();
    shoot("map");
    press(Qt::Key_Return);
    waitFor("the folder opened", [&] { return !storage->viewState().pathStack.isEmpty(); });
    letPendingEventsRun();
    report()["drilledInto"] = storage->viewState().pathStack.last();
    report()["itemsInside"] = toJson([&] {
      QStringList names;
      for (const FileNode& node : map->nodes()) names << node.name;
      return names;
    }());
    shoot("folder");
    driver_.done("drilled in");
    press(Qt::Key_Backspace);
    waitFor("the drive's root again", [&] { return storage->viewState().pathStack.isEmpty(); });
    report()["upAgain"] = true;
    driver_.done("went up");
    // A click on the rail: the next Tab goes into the screen it opened.
    click(driver_.railEntry("/cleaner"));
    driver_.currentScreen<CleanerScreen>("the cleaner");
    press(Qt::Key_Tab);
    report()["tabAfterRailClick"] = focusPlace();
  }

  void measureAndClean() {
    auto* cleaner = driver_.openRouteByKeyboard<CleanerScreen>("/cleaner");
    waitFor("the measured categories", [&] { return cleaner->bodyName() == "list" && cleaner->cleanButton()->isEnabled(); });
    letPendingEventsRun();
    report()["measured"] = toJson(cleaner->categoryRows());
    const QString keep = Driver::parameter("KEEP");
    tabUntil("the box of " + keep, [&](QWidget* focus) {
      return qobject_cast<QCheckBox*>(focus) != nullptr && focus->accessibleName() == keep;
    });
    shoot("box");
    const QString subtitle = cleaner->subtitle();
    press(Qt::Key_Space);
    waitFor("the smaller choice", [&] { return cleaner->subtitle() != subtitle; });
    report()["chosen"] = toJson(cleaner->categoryRows());
    driver_.done("unticked one");
    tabUntil("\"Clean Selected\"", [&](QWidget* focus) { return focus == cleaner->cleanButton(); });
    press(Qt::Key_Return);
    shoot("confirm");
    confirm(driver_);
    waitFor("the result banner", [&] { return !cleaner->bannerText().isEmpty() && cleaner->cleanButton()->isVisible(); });
    report()["banner"] = cleaner->bannerText();
    letPendingEventsRun();
    report()["focusAfterClean"] = focusPlace();
    shoot("cleaned");
    driver_.done("cleaned");
    QAbstractButton* rescan = cleaner->rescanButton();
    tabUntil("the rescan button", [rescan](QWidget* focus) { return focus == rescan; });
    press(Qt::Key_Return);
    waitFor("the new measurement", [&] { return cleaner->bodyName() == "list" && rescan->isEnabled(); });
    letPendingEventsRun();
    report()["focusAfterRescan"] = focusPlace();
    report()["rescanKeptTheFocus"] = QApplication::focusWidget() == rescan;
    driver_.done("measured again");
  }

  void recycleALargeFile() {
    auto* screen = driver_.openRouteByKeyboard<LargeFilesScreen>("/large-files");
    waitFor("the large files", [&] { return screen->bodyName() == "list" && screen->scanButton()->isEnabled(); });
    RowListView& list = *screen->list();
    report()["rows"] = toJson(titlesOf(list));
    tabUntil("the list", [&](QWidget* focus) { return focus == &list; });
    const QString file = Driver::parameter("FILE");
    arrowDownTo(list, file);
    tabToControl(list, "Move to Recycle Bin");
    shoot("row");
    press(Qt::Key_Return);
    shoot("confirm");
    confirm(driver_);
    waitFor("the list without the file", [&] { return !titlesOf(list).contains(file); });
    waitFor("the outcome", [&] { return !snackBarText(driver_.window()).isEmpty(); });
    report()["snackBar"] = snackBarText(driver_.window());
    report()["rowsAfter"] = toJson(titlesOf(list));
    letPendingEventsRun();
    report()["focusAfterRemoval"] = focusPlace();
    shoot("recycled");
    driver_.done("recycled");
  }

  // Searches the whole drive for duplicates, by keyboard, and Tabs to the sets found.
  DuplicatesScreen* findTheSets() {
    auto* screen = driver_.openRouteByKeyboard<DuplicatesScreen>("/duplicates");
    tabUntil("the folder field", [&](QWidget* focus) { return focus == screen->folderField(); });
    press(Qt::Key_A, Qt::ControlModifier);
    type("C:\\");
    tabUntil("\"Find Duplicates\"", [&](QWidget* focus) { return focus == screen->findButton(); });
    press(Qt::Key_Return);
    waitFor("the duplicate sets", [&] { return screen->bodyName() == "list"; });
    letPendingEventsRun();
    return screen;
  }

  void removeACopy() {
    DuplicatesScreen* screen = findTheSets();
    RowListView& list = *screen->list();
    const QStringList found = titlesOf(list);
    report()["rows"] = toJson(found);
    tabUntil("the sets", [&](QWidget* focus) { return focus == &list; });
    // The set comes with its first copy kept and the others ticked: keep the second instead.
    const auto ticked = [&list] {
      const int row = list.rowModel().indexOfKey(list.currentKey());
      return row >= 0 && list.rowModel().rowAt(row).checked;
    };
    press(Qt::Key_Home);
    press(Qt::Key_Space);
    waitFor("the first copy ticked", ticked);
    press(Qt::Key_Down);
    report()["kept"] = currentTitle(list);
    press(Qt::Key_Space);
    waitFor("the second copy kept", [&] { return !ticked(); });
    shoot("chosen");
    tabUntil("the delete button", [&](QWidget* focus) { return focus == screen->deleteButton(); });
    press(Qt::Key_Return);
    shoot("confirm");
    confirm(driver_);
    waitFor("the set gone", [&] { return screen->bodyName() != "list" || titlesOf(list) != found; });
    letPendingEventsRun();
    report()["rowsAfter"] = toJson(screen->bodyName() == "list" ? titlesOf(list) : QStringList());
    report()["focusAfterRemoval"] = focusPlace();
    shoot("removed");
    driver_.done("removed a copy");
  }

  void openAHitsActions() {
    auto* screen = driver_.openRouteByKeyboard<SearchScreen>("/search");
    tabUntil("the folder field", [&](QWidget* focus) { return focus == screen->folderField(); });
    press(Qt::Key_A, Qt::ControlModifier);
    type("C:\\");
    tabUntil("the query field", [&](QWidget* focus) { return focus == screen->queryField(); }, true);
    type(Driver::parameter("QUERY"));
    press(Qt::Key_Return);
    waitFor("the hits", [&] { return screen->bodyName() == "results" && screen->hitList()->rowModel().rowCount() > 0; });
    letPendingEventsRun();
    RowListView& list = *screen->hitList();
    report()["hits"] = toJson(titlesOf(list));
    tabUntil("the hits", [&](QWidget* focus) { return focus == &list; });
    shoot("hit");
    press(Qt::Key_F10, Qt::ShiftModifier);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (menu == nullptr) throw StepFailed("Shift+F10 opened no menu");
    QStringList entries;
    for (const QAction* action : menu->actions()) entries << action->text();
    report()["menuOf"] = currentTitle(list);
    report()["menu"] = toJson(entries);
    (void)QTest::qWaitFor([menu] { return menu->activeAction() != nullptr; }, 2000);
    report()["menuHighlighted"] = menu->activeAction() != nullptr ? menu->activeAction()->text() : QString();
    shoot("menu");
    driver_.saveScreenshot(*menu, name_ + "-menu-entries.png");  // a window of its own
    press(Qt::Key_Escape);
    waitFor("the menu closed", [] { return QApplication::activePopupWidget() == nullptr; });
    report()["focusAfterMenu"] = QApplication::focusWidget() == &list;
    driver_.done("opened a hit's actions");
  }

  void reachUninstall() {
    auto* screen = driver_.openRouteByKeyboard<UninstallerScreen>("/uninstaller");
    waitFor("the program list", [&] { return screen->bodyName() == "list"; });
    letPendingEventsRun();
    AppCardListView& list = *screen->list();
    report()["rows"] = toJson(titlesOf(list));
    tabUntil("the programs", [&](QWidget* focus) { return focus == &list; });
    arrowDownTo(list, Driver::parameter("PROGRAM"));
    tabToControl(list, "Uninstall");
    shoot("row");
    press(Qt::Key_Return);
    auto* dialog = openDialog<ConfirmDialog>(driver_, "the confirmation");
    report()["dialogTitle"] = dialog->confirmButton()->text();
    shoot("confirm");
    press(Qt::Key_Escape);
    waitUntilClosed<ConfirmDialog>(driver_, "Escape to close the confirmation");
    report()["focusAfterDialog"] = QApplication::focusWidget() == &list;
    driver_.done("reached Uninstall");
  }

  void openARecord() {
    scan();
    auto* screen = driver_.openRouteByKeyboard<ActivityScreen>("/activity");
    waitFor("the timeline", [&] { return screen->contentName() == "content" && screen->timeline()->isVisible(); });
    letPendingEventsRun();
    RowListView& timeline = *screen->timeline();
    report()["records"] = toJson(titlesOf(timeline));
    tabUntil("the timeline", [&](QWidget* focus) { return focus == &timeline; });
    press(Qt::Key_Return);
    auto* details = openDialog<ModalOverlay>(driver_, "the record's details");
    QStringList shown;
    for (const QLabel* label : details->findChildren<QLabel*>()) {
      if (label->isVisible() && !label->text().isEmpty()) shown << label->text();
    }
    report()["details"] = toJson(shown);
    shoot("details");
    press(Qt::Key_Escape);
    waitUntilClosed<ModalOverlay>(driver_, "Escape to close the details");
    driver_.done("opened a record");
  }

  void changeASettingAndQuit() {
    auto* screen = driver_.openRouteByKeyboard<SettingsScreen>("/settings");
    QAbstractButton* light = screen->themeOption(ThemeMode::light);
    tabUntil("the light theme's card", [light](QWidget* focus) { return focus == light; });
    press(Qt::Key_Return);
    (void)QTest::qWaitFor([&] { return driver_.theme() == "light"; }, 5000);
    report()["themeAfterEnter"] = driver_.theme();
    ToggleSwitch* toggle = screen->confirmDeletionSwitch();
    report()["before"] = toggle->isChecked();
    tabUntil("the switch", [&](QWidget* focus) { return focus == toggle; });
    press(Qt::Key_Space);
    report()["after"] = toggle->isChecked();
    shoot("switched");
    driver_.done("changed a setting");
    // The program ends with its window, which takes the app with it: nothing of either is
    // touched after the keys.
    const QPointer<QWidget> window = &driver_.window();
    press(Qt::Key_Q, Qt::ControlModifier);
    waitFor("the window closed", [&] { return window.isNull() || !window->isVisible(); });
    driver_.done("quit");
  }

  // Every stop of the Tab chain on every screen: its picture while it has the focus against
  // its picture once the focus went on. A stop that looks the same is written down with a
  // picture of the window.
  void lookForFocusMarks() {
    QJsonArray unmarked;
    int stops = 0;
    for (const char* path : {"/", "/storage", "/cleaner", "/large-files", "/duplicates", "/uninstaller", "/search",
                             "/monitor", "/activity", "/settings"}) {
      QAbstractButton* entry = driver_.railEntry(path);
      tabUntil(QString("the rail's entry for ") + path, [entry](QWidget* focus) { return focus == entry; });
      press(Qt::Key_Return);
      waitFor(QString("the screen at ") + path, [&] { return driver_.root().routerView()->shell()->screen()->isVisible(); });
      letPendingEventsRun();
      // Round the window once: back on the entry, or on a stop seen before, every stop was
      // looked at. A list's row controls are stops of their own inside the list.
      const auto stopAt = [] {
        QWidget* focus = QApplication::focusWidget();
        const auto* list = qobject_cast<RowListView*>(focus);
        return QPair<QWidget*, QString>(focus, list != nullptr ? focusedControlName(*list) : QString());
      };
      QSet<QPair<QWidget*, QString>> seen;
      for (auto stop = stopAt(); stop.first != nullptr && !seen.contains(stop);) {
        const QPointer<QWidget> focus = stop.first;
        const QRect place = QRect(focus->mapTo(&driver_.window(), QPoint(0, 0)), focus->size()).adjusted(-4, -4, 4, 4);
        const QImage marked = driver_.window().grab(place).toImage();
        const QImage markedAlone = focus->grab().toImage();
        const QPixmap window = driver_.window().grab();
        press(Qt::Key_Tab);
        // The stop itself, and the window round it: a page that scrolls to the next stop may
        // bring one that looks the same to the same place.
        const QImage after = driver_.window().grab(place).toImage();
        ++stops;
        if (!focus.isNull() && marked == after && markedAlone == focus->grab().toImage()) {
          unmarked.append(QString(path) + ": " + describe(focus) + " " + stop.second);
          window.save(QString("%1/%2-unmarked-%3.png").arg(qEnvironmentVariable("VOLMERA_E2E_SCREENSHOTS"), name_).arg(unmarked.size()));
        }
        seen.insert(stop);
        stop = stopAt();
        if (stop.first == entry) break;
      }
    }
    report()["unmarked"] = unmarked;
    report()["stops"] = stops;
    driver_.done("looked at every stop");
  }

  // The first stops of each screen that offers a choice of drive, Tabbing on from its rail entry.
  void lookAtTabOrders() {
    const AppShell* shell = driver_.root().routerView()->shell();
    QJsonObject orders;
    for (const char* path : {"/", "/storage", "/large-files"}) {
      QAbstractButton* entry = driver_.railEntry(path);
      tabUntil(QString("the rail's entry for ") + path, [entry](QWidget* focus) { return focus == entry; });
      press(Qt::Key_Return);
      waitFor(QString("the screen at ") + path, [&] { return shell->screen()->isVisible(); });
      if (auto* files = qobject_cast<LargeFilesScreen*>(shell->screen())) {
        waitFor("the large files", [files] { return files->scanButton()->isEnabled(); });
      }
      if (auto* dashboard = qobject_cast<DashboardScreen*>(shell->screen())) {
        waitFor("the drive cards", [dashboard] { return dashboard->driveCardCount() > 0; });
      }
      if (auto* storage = qobject_cast<StorageScreen*>(shell->screen())) {
        waitFor("the drive chips", [storage] { return !storage->driveChipLabels().isEmpty(); });
      }
      letPendingEventsRun();
      QWidget* screen = shell->screen();
      tabUntil(QString("the screen at ") + path, [screen](QWidget* focus) { return screen->isAncestorOf(focus); });
      QStringList stops;
      for (int i = 0; i < 3; ++i) {
        stops << describe(QApplication::focusWidget());
        press(Qt::Key_Tab);
      }
      orders[path] = toJson(stops);
      shoot(QString(path).mid(1).isEmpty() ? "dashboard" : QString(path).mid(1));
    }
    report()["orders"] = orders;
    driver_.done("looked at the tab orders");
  }

  // Tab from a list's current row, through its controls and on, writing down each stop.
  QStringList tabOn(RowListView& list, int presses) {
    QStringList stops;
    for (int i = 0; i < presses; ++i) {
      press(Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      stops << (focus == &list ? "list: " + currentTitle(list) + " " + focusedControlName(list) : focusPlace());
    }
    return stops;
  }

  void tabThroughLists() {
    RowListView& sets = *findTheSets()->list();
    tabUntil("the sets", [&](QWidget* focus) { return focus == &sets; });
    report()["setsFirst"] = currentTitle(sets);
    press(Qt::Key_Down);
    report()["setsDown"] = currentTitle(sets);
    QStringList stops = tabOn(sets, 2);
    shoot("sets");
    stops << tabOn(sets, 1);
    report()["setsTab"] = toJson(stops);
    driver_.done("tabbed through the sets");
  }

  // Keys a user presses quickly to look through the screens: down and up the rail (arrows and
  // Tab), opening every other entry, bouncing at its ends. After each key, before anything
  // else runs: the path, the rail's chosen entry and the screen shown name the same place, and
  // the focus is on the rail.
  void burstOnTheRail() {
    const AppShell* shell = driver_.root().routerView()->shell();
    const std::vector<QAbstractButton*>& entries = shell->rail()->entries();
    const int last = static_cast<int>(entries.size()) - 2;  // the last main entry; Settings stays out
    tabUntil("the dashboard's entry", [&](QWidget* focus) { return focus == entries.front(); });
    QJsonArray disagreements;
    bool down = true;
    for (int key = 0; key < 48; ++key) {
      const auto at = std::find(entries.begin(), entries.end(), QApplication::focusWidget());
      const int index = at == entries.end() ? -1 : static_cast<int>(at - entries.begin());
      if (index >= last) down = false;
      if (index <= 1) down = true;  // never back to the theme toggle, where Enter would switch the theme
      if (key % 3 == 2) {
        press(Qt::Key_Return);
      } else if (key % 2 == 0) {
        press(down ? Qt::Key_Down : Qt::Key_Up);
      } else {
        press(Qt::Key_Tab, down ? Qt::NoModifier : Qt::ShiftModifier);
      }
      const QString path = driver_.root().router().currentPath();
      QString chosen;
      for (const QAbstractButton* entry : entries) {
        if (entry->isChecked()) chosen = entry->property("path").toString();
      }
      QWidget* screen = shell->screen();
      const QString shown = screen != nullptr && screen->isVisible() ? screen->metaObject()->className() : QString();
      const QString focus = focusPlace();
      const QString expected = screenClassOf(path);
      if (chosen != path || shown != expected || !focus.startsWith("rail: ")) {
        disagreements.append(QString("key %1: path %2, chosen %3, shown %4, focus %5").arg(key).arg(path, chosen, shown, focus));
      }
    }
    report()["disagreements"] = disagreements;
    report()["lastPath"] = driver_.root().router().currentPath();
    shoot("after");
    driver_.done("pressed the keys");
  }

  static QString screenClassOf(const QString& path) {
    static const QHash<QString, QString> classes = {
        {"/", DashboardScreen::staticMetaObject.className()},
        {"/storage", StorageScreen::staticMetaObject.className()},
        {"/cleaner", CleanerScreen::staticMetaObject.className()},
        {"/large-files", LargeFilesScreen::staticMetaObject.className()},
        {"/duplicates", DuplicatesScreen::staticMetaObject.className()},
        {"/uninstaller", UninstallerScreen::staticMetaObject.className()},
        {"/search", SearchScreen::staticMetaObject.className()},
        {"/monitor", MonitorScreen::staticMetaObject.className()},
        {"/activity", ActivityScreen::staticMetaObject.className()},
        {"/settings", SettingsScreen::staticMetaObject.className()},
    };
    return classes.value(path);
  }

  Driver& driver_;
  QString name_;
  StrayWindows strays_;
};

}  // namespace

void drive(Driver& driver) { KeyboardSteps(driver).run(); }

}  // namespace volmera::e2e
