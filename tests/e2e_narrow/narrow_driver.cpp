// Opens every screen of the real app in a window of the size the test asks for (WIDTH and
// HEIGHT; none: as the program opened it) and writes down, per screen:
// - "cut": the controls a user cannot see whole, although the page was scrolled up or down to
//   bring each into view (a control outside the window, under a neighbour's edge, or only
//   reachable sideways);
// - "squeezed": the push buttons given less width than their texts need;
// - "sideways": the scroll areas that would scroll left and right;
// - "controls": how many controls were looked at, so that an empty screen cannot pass.
// Screens that show more once they have work (storage, large files, duplicates, search) are
// looked at again in that state. The window's own frame and the screen it is on are reported
// too ("window", "available").
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>

#include "app/features/activity/activity_screen.h"
#include "app/features/cleaner/cleaner_screen.h"
#include "app/features/dashboard/dashboard_screen.h"
#include "app/features/duplicates/duplicates_screen.h"
#include "app/features/large_files/large_files_screen.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/search/search_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/features/storage/storage_screen.h"
#include "app/features/uninstaller/uninstaller_screen.h"
#include "app/widgets/card.h"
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
    look(*driver_.openRoute<DashboardScreen>("/"), "dashboard");
    auto* storage = driver_.openRoute<StorageScreen>("/storage");
    look(*storage, "storage");
    waitFor("a selected drive", [&] { return storage->actionButton()->isEnabled(); });
    click(storage->actionButton());
    waitFor("the finished scan's map", [&] {
      return storage->contentName() == "results" && storage->actionButton()->text() == "Re-scan";
    });
    look(*storage, "storage-results");
    look(*driver_.openRoute<CleanerScreen>("/cleaner"), "cleaner");
    auto* largeFiles = driver_.openRoute<LargeFilesScreen>("/large-files");
    waitFor("the large files", [&] { return largeFiles->bodyName() == "list" && largeFiles->scanButton()->isEnabled(); });
    look(*largeFiles, "large-files");
    auto* duplicates = driver_.openRoute<DuplicatesScreen>("/duplicates");
    look(*duplicates, "duplicates");
    QLineEdit* folder = duplicates->folderField();
    folder->setFocus();
    folder->selectAll();
    QTest::keyClicks(folder, "C:\\");
    click(duplicates->findButton());
    waitFor("the duplicate sets", [&] { return duplicates->bodyName() == "list"; });
    look(*duplicates, "duplicates-sets");
    look(*driver_.openRoute<UninstallerScreen>("/uninstaller"), "uninstaller");
    auto* search = driver_.openRoute<SearchScreen>("/search");
    waitFor("the drive chips", [&] { return !search->driveChips().isEmpty(); });
    look(*search, "search");
    QLineEdit* scope = search->folderField();
    scope->setFocus();
    scope->selectAll();
    QTest::keyClicks(scope, "C:\\");
    click(search->quickTileCard(SearchScreen::QuickTile::largeVideos));
    waitFor("the hits", [&] { return search->bodyName() == "results"; });
    look(*search, "search-hits");
    look(*driver_.openRoute<MonitorScreen>("/monitor"), "monitor");
    look(*driver_.openRoute<ActivityScreen>("/activity"), "activity");
    look(*driver_.openRoute<SettingsScreen>("/settings"), "settings");
  }

 private:
  QJsonObject& report() { return driver_.report(); }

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
    QJsonArray sideways;
    for (const QAbstractScrollArea* area : screen.findChildren<QAbstractScrollArea*>()) {
      if (area->isVisible() && area->horizontalScrollBar()->maximum() > 0) sideways.append(describe(area));
    }
    report()[name] =
        QJsonObject{{"cut", cut}, {"squeezed", squeezed}, {"sideways", sideways}, {"controls", controls}};
    // Back at the top, as the next look at this screen expects.
    for (QScrollArea* area : screen.findChildren<QScrollArea*>()) area->verticalScrollBar()->setValue(0);
    driver_.done("looked at " + name);
  }

  Driver& driver_;
};

}  // namespace

void drive(Driver& driver) { NarrowSteps(driver).run(); }

}  // namespace volmera::e2e
