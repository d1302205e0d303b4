// Opens every screen of the real app in a window of the size the test asks for (WIDTH and
// HEIGHT; none: as the program opened it) and writes down, per screen:
// - "cut": the controls a user cannot see whole, although the page was scrolled up or down to
//   bring each into view (a control outside the window, under a neighbour's edge, or only
//   reachable sideways);
// - "squeezed": the push buttons given less width than their texts need;
// - "sideways": the scroll areas that would scroll left and right;
// - "elided": the one-line texts cut with an ellipsis (titles, captions; the fixture's names and
//   paths are short enough for every one of them);
// - "cutFields": the fields whose text (or hint, while empty) has no room beside their icons;
// - "controls": how many controls were looked at, so that an empty screen cannot pass.
// Besides: how many large-file rows the list has room for ("largeFileRowsShown"), where the monitor's tabs
// stand after a switch ("monitorTab"), whether the "Copied path" message covers the item's
// details or the list of items ("copiedCoversDetails") and whether the activity options menu opens inside the window
// ("optionsMenuInside").
// Screens that show more once they have work (storage, large files, duplicates, search) are
// looked at again in that state, and two in-window dialogs (a removal's and the activity log's
// questions) as well. The window's own frame and the screen it is on are reported
// too ("window", "available").
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/features/activity/activity_screen.h"
#include "app/features/cleaner/cleaner_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/duplicates/duplicates_screen.h"
#include "app/features/large_files/large_files_screen.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/search/search_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/storage/largest_items_sidebar.h"
#include "app/features/storage/storage_screen.h"
#include "app/features/storage/treemap_canvas.h"
#include "app/features/uninstaller/uninstaller_screen.h"
#include "app/widgets/card.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "app/widgets/snack_bar.h"
#include "app/widgets/themed_label.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

QJsonObject rectJson(const QRect& rect) {
  return {{"x", rect.x()}, {"y", rect.y()}, {"width", rect.width()}, {"height", rect.height()}};
}

// A control a user works with: a button, a field, a list of choices, anything that shows the
// hand for a click, or a painted widget that takes the focus with Tab.
bool isControl(const QWidget* widget) {
  if (qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
      qobject_cast<const QComboBox*>(widget)) {
    return true;
  }
  // A scroll area's own parts (its viewport, its bars) are no controls of the screen.
  if (qobject_cast<const QAbstractScrollArea*>(widget) || qobject_cast<const QScrollBar*>(widget)) return false;
  // A card that takes clicks shows the hand over itself.
  const bool clickable = widget->testAttribute(Qt::WA_SetCursor) && widget->cursor().shape() == Qt::PointingHandCursor;
  return clickable || ((widget->focusPolicy() & Qt::TabFocus) && widget->children().isEmpty());
}

// The part of `widget` that shows, in its own coordinates: its rectangle cut by every parent's.
// A field's frame and the margins of its text, on both sides together.
constexpr int kFieldPadding = 12;

QRect shownPart(const QWidget* widget) {
  QRect part = widget->rect();
  QPoint offset;
  for (const QWidget* child = widget; child->parentWidget() != nullptr && !child->isWindow();
       child = child->parentWidget()) {
    offset += child->pos();
    part &= child->parentWidget()->rect().translated(-offset);
  }
  return part;
}

// Scrolls every page that holds `widget` up or down so that it comes into view, innermost first.
// Sideways they stay where they start: no page offers a bar for that.
void scrollIntoView(QWidget* widget) {
  for (QWidget* up = widget->parentWidget(); up != nullptr; up = up->parentWidget()) {
    auto* area = qobject_cast<QScrollArea*>(up);
    if (area == nullptr) continue;
    const int sideways = area->horizontalScrollBar()->value();
    area->ensureWidgetVisible(widget, 0, 0);
    area->horizontalScrollBar()->setValue(sideways);
  }
  letPendingEventsRun();
}

class NarrowSteps {
 public:
  explicit NarrowSteps(Driver& driver) : driver_(driver) {}

  void run() {
    sizeWindow();
    // Each screen is looked at once what it loads has come: the loading views hold no controls.
    auto* dashboard = driver_.openRoute<DashboardScreen>("/");
    waitFor("the dashboard's cards", [&] { return dashboard->contentName() == "content"; });
    look(*dashboard, "dashboard");
    auto* storage = driver_.openRoute<StorageScreen>("/storage");
    look(*storage, "storage");
    waitFor("a selected drive", [&] { return storage->actionButton()->isEnabled(); });
    click(storage->actionButton());
    waitFor("the finished scan's map", [&] {
      return storage->contentName() == "results" && storage->actionButton()->text() == "Re-scan";
    });
    report()["largestRowsWhole"] = wholeRows(*storage->sidebar());
    look(*storage, "storage-results");
    copyPathFromInspector(*storage);
    auto* cleaner = driver_.openRoute<CleanerScreen>("/cleaner");
    waitFor("the junk categories", [&] { return cleaner->bodyName() == "list"; });
    look(*cleaner, "cleaner");
    auto* largeFiles = driver_.openRoute<LargeFilesScreen>("/large-files");
    waitFor("the large files", [&] { return largeFiles->bodyName() == "list" && largeFiles->scanButton()->isEnabled(); });
    look(*largeFiles, "large-files");
    report()["largeFileRowsShown"] = rowsShown(*largeFiles->list());
    auto* duplicates = driver_.openRoute<DuplicatesScreen>("/duplicates");
    look(*duplicates, "duplicates");
    QLineEdit* folder = duplicates->folderField();
    folder->setFocus();
    folder->selectAll();
    QTest::keyClicks(folder, "C:\\");
    click(duplicates->findButton());
    waitFor("the duplicate sets", [&] { return duplicates->bodyName() == "list"; });
    look(*duplicates, "duplicates-sets");
    click(duplicates->deleteButton());
    lookAtDialog("duplicates-confirm");
    auto* uninstaller = driver_.openRoute<UninstallerScreen>("/uninstaller");
    waitFor("the programs", [&] { return uninstaller->bodyName() != "loading"; });
    look(*uninstaller, "uninstaller");
    auto* search = driver_.openRoute<SearchScreen>("/search");
    waitFor("the drive chips", [&] { return !search->driveChips().isEmpty(); });
    QLineEdit* extension = search->extensionField();
    extension->setFocus();
    QTest::keyClicks(extension, "flac");
    look(*search, "search");
    extension->clear();
    QLineEdit* scope = search->folderField();
    scope->setFocus();
    scope->selectAll();
    QTest::keyClicks(scope, "C:\\");
    click(search->quickTileCard(SearchScreen::QuickTile::largeVideos));
    waitFor("the hits", [&] { return search->bodyName() == "results"; });
    look(*search, "search-hits");
    // Two photos chosen: the bar of what is selected, with its buttons.
    search->applyQuickPreset(SearchCategory::images);
    waitFor("the photos", [&] { return search->bodyName() == "results" && search->selectAllButton()->isVisible(); });
    click(search->selectAllButton());
    waitFor("the selection bar", [&] { return search->recycleSelectedButton()->isVisible(); });
    letPendingEventsRun();
    report()["selectionText"] = search->statusText();
    report()["selectionTextWhole"] = labelWhole(search->statusText(), *search);
    look(*search, "search-selected");
    click(search->clearSelectionButton());
    auto* monitor = driver_.openRoute<MonitorScreen>("/monitor");
    look(*monitor, "monitor");
    chooseSecondTab(*monitor);
    auto* activity = driver_.openRoute<ActivityScreen>("/activity");
    waitFor("the history", [&] { return activity->contentName() == "content"; });
    look(*activity, "activity");
    openOptionsMenu(*activity);
    // The question its ⋮ menu asks.
    activity->confirmClearHistory();
    lookAtDialog("activity-confirm");
    look(*driver_.openRoute<SettingsScreen>("/settings"), "settings");
  }

 private:
  QJsonObject& report() { return driver_.report(); }

  QRect inWindow(const QWidget& widget) {
    return {widget.mapTo(&driver_.window(), QPoint(0, 0)), widget.size()};
  }

  // How many rows of the list's first the window has room for, whole.
  static int rowsShown(const RowListView& list) {
    const int rowHeight = list.visualRect(list.model()->index(0, 0)).height();
    return rowHeight > 0 ? list.viewport()->height() / rowHeight : 0;
  }

  // The largest item selected on the map, its path copied from the details under it: where
  // the message about it goes.
  void copyPathFromInspector(StorageScreen& storage) {
    TreemapCanvas& map = *storage.treemap();
    click(&map);
    waitFor("the item's details", [&] { return storage.inspector()->isVisible(); });
    QAbstractButton* copy = nullptr;
    for (QAbstractButton* button : storage.inspector()->findChildren<QAbstractButton*>()) {
      if (button->toolTip() == "Copy Path") copy = button;
    }
    click(require(copy, "the inspector's Copy Path button"));
    SnackBar* bar = nullptr;
    waitFor("the copied path's message", [&] {
      bar = driver_.window().findChild<SnackBar*>();
      return bar != nullptr && bar->isVisible();
    });
    letPendingEventsRun();
    driver_.saveScreenshot(qEnvironmentVariable("VOLMERA_E2E_NAME") + "-storage-copied.png");
    report()["copiedMessage"] = bar->text();
    report()["copiedCoversDetails"] = inWindow(*bar).intersects(inWindow(*storage.inspector())) ||
                                      inWindow(*bar).intersects(inWindow(*storage.sidebar()));
    report()["copiedInsideWindow"] = driver_.window().rect().contains(inWindow(*bar));
    storage.select(std::nullopt);
    driver_.done("copied a path");
  }

  // The rows of the largest items that show whole, with the page as it opens.
  static int wholeRows(const LargestItemsSidebar& sidebar) {
    int whole = 0;
    for (const FileRowItem* row : sidebar.rows()) {
      if (row->isVisible() && shownPart(row) == row->rect()) ++whole;
    }
    return whole;
  }

  // Whether the label reading `text` below `root` shows whole: its text has room, and nothing cuts it.
  static bool labelWhole(const QString& text, const QWidget& root) {
    for (const QLabel* label : root.findChildren<QLabel*>()) {
      if (label->isVisible() && label->text() == text) {
        return label->width() >= label->sizeHint().width() && shownPart(label) == label->rect();
      }
    }
    return false;
  }

  // After a switch to another tab, how much of the tab bar and its content the page shows.
  void chooseSecondTab(MonitorScreen& monitor) {
    QTabBar& tabs = *monitor.tabBar();
    // Every tab's label whole: inside the bar, with room for its text, no scroll arrows over it.
    QJsonArray cutTabs;
    bool arrows = false;
    for (const QToolButton* arrow : tabs.findChildren<QToolButton*>()) arrows |= arrow->isVisible();
    for (int i = 0; i < tabs.count(); ++i) {
      const QRect tab = tabs.tabRect(i);
      const QSize text = tabs.fontMetrics().size(Qt::TextShowMnemonic, tabs.tabText(i));
      if (arrows || !tabs.rect().contains(tab) || tab.width() < text.width()) cutTabs.append(tabs.tabText(i));
    }
    report()["monitorTabsCut"] = cutTabs;
    // The user scrolls down to the tabs first, then clicks one.
    monitor.page()->ensureWidgetVisible(&tabs, 0, 0);
    letPendingEventsRun();
    QTest::mouseClick(&tabs, Qt::LeftButton, {}, tabs.tabRect(1).center());
    waitFor("the second tab", [&] { return tabs.currentIndex() == 1; });
    letPendingEventsRun();
    driver_.saveScreenshot(qEnvironmentVariable("VOLMERA_E2E_NAME") + "-monitor-tab.png");
    QWidget* box = tabs.parentWidget();  // the tab bar over the tab's content
    QWidget* viewport = monitor.page()->viewport();
    const QRect shown(box->mapTo(viewport, QPoint(0, 0)), box->size());
    report()["monitorTab"] = QJsonObject{{"top", shown.top()},
                                         {"bottom", shown.bottom()},
                                         {"viewportHeight", viewport->height()}};
    tabs.setCurrentIndex(0);
    monitor.page()->verticalScrollBar()->setValue(0);
    driver_.done("switched the monitor's tab");
  }

  // The header's ⋮ menu, opened by a click: where it shows against the window.
  void openOptionsMenu(ActivityScreen& activity) {
    QMenu* menu = activity.optionsButton()->menu();
    QRect shown;
    // The menu runs its own loop while it is open: it is looked at, and closed, from inside.
    QTimer::singleShot(0, menu, [&] {
      waitFor("the options menu", [&] { return menu->isVisible(); });
      QTest::qWait(50);  // settled in its place
      letPendingEventsRun();
      driver_.saveScreenshot(qEnvironmentVariable("VOLMERA_E2E_NAME") + "-activity-menu.png");
      shown = menu->geometry();
      menu->close();
    });
    click(activity.optionsButton());
    waitFor("the menu to close", [&] { return !shown.isEmpty() && !menu->isVisible(); });
    const QRect window(driver_.window().mapToGlobal(QPoint(0, 0)), driver_.window().size());
    report()["optionsMenuInside"] = window.contains(shown);
    driver_.done("opened the options menu");
  }

  void sizeWindow() {
    QWidget& window = driver_.window();
    const QString width = Driver::parameter("WIDTH");
    if (!width.isEmpty()) {
      const QSize size(width.toInt(), Driver::parameter("HEIGHT").toInt());
      window.resize(size);
      waitFor("the window's new size", [&] { return window.size() == size; });
    }
    letPendingEventsRun();
    report()["window"] = rectJson(window.frameGeometry());
    report()["client"] = rectJson(window.geometry());
    report()["minimum"] = QJsonObject{{"width", window.minimumWidth()}, {"height", window.minimumHeight()}};
    const QScreen* screen = window.screen();
    report()["available"] = rectJson(screen->availableGeometry());
    report()["scale"] = screen->devicePixelRatio();
    driver_.done("sized the window");
  }

  // The in-window dialog just opened: looked at like a screen, then closed with Escape.
  void lookAtDialog(const QString& name) {
    QPointer<ModalOverlay> dialog;
    waitFor("the dialog", [&] {
      for (ModalOverlay* overlay : driver_.window().findChildren<ModalOverlay*>()) {
        if (overlay->isVisible()) dialog = overlay;
      }
      return dialog != nullptr;
    });
    look(*dialog->card(), name);
    QTest::keyClick(dialog, Qt::Key_Escape);
    waitFor("the dialog to close", [&] { return dialog == nullptr || !dialog->isVisible(); });
  }

  void look(QWidget& screen, const QString& name) {
    letPendingEventsRun();
    driver_.saveScreenshot(qEnvironmentVariable("VOLMERA_E2E_NAME") + "-" + name + ".png");
    QJsonArray cut;
    QJsonArray squeezed;
    int controls = 0;
    for (QWidget* widget : screen.findChildren<QWidget*>()) {
      if (!widget->isVisible() || !isControl(widget)) continue;
      ++controls;
      scrollIntoView(widget);
      if (shownPart(widget) != widget->rect()) cut.append(describe(widget));
      // A button narrower than it asks to be cuts its own text.
      if (qobject_cast<QPushButton*>(widget) && widget->width() < widget->sizeHint().width()) {
        squeezed.append(describe(widget));
      }
    }
    QJsonArray elided;
    for (const ElidedLabel* label : screen.findChildren<ElidedLabel*>()) {
      if (label->isVisible() && label->width() < label->sizeHint().width()) elided.append(label->text());
    }
    // A field shows its text, or its hint while empty, whole: room for it beside its icons.
    QJsonArray cutFields;
    for (const QLineEdit* field : screen.findChildren<QLineEdit*>()) {
      if (!field->isVisible()) continue;
      const QString shown = field->text().isEmpty() ? field->placeholderText() : field->text();
      int icons = 0;
      for (const QWidget* child : field->findChildren<QWidget*>()) {
        if (child->isVisible() && child->parentWidget() == field) icons += child->width();
      }
      if (field->fontMetrics().horizontalAdvance(shown) + icons + kFieldPadding > field->width()) {
        cutFields.append(describe(field) + ": " + shown);
      }
    }
    QJsonArray sideways;
    for (const QAbstractScrollArea* area : screen.findChildren<QAbstractScrollArea*>()) {
      if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0) sideways.append(describe(area));
    }
    report()[name] =
        QJsonObject{{"cut", cut},         {"squeezed", squeezed},   {"sideways", sideways},
                    {"elided", elided}, {"cutFields", cutFields}, {"controls", controls}};
    // Back at the top, as the next look at this screen expects.
    QList<QScrollArea*> areas = screen.findChildren<QScrollArea*>();
    for (QWidget* up = screen.parentWidget(); up != nullptr; up = up->parentWidget()) {
      if (auto* area = qobject_cast<QScrollArea*>(up)) areas.append(area);
    }
    for (QScrollArea* area : areas) area->verticalScrollBar()->setValue(0);
    driver_.done("looked at " + name);
  }

  Driver& driver_;
};

}  // namespace

void drive(Driver& driver) { NarrowSteps(driver).run(); }

}  // namespace volmera::e2e
