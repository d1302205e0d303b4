/*
 * Tests the routed shell. Stub routes build, for each path of the real route table, a label named
 * after that path, so a test can tell which screen a route built. A RouterView over an AppRouter
 * shows either the shell with its side rail or the error page. ShellTest installs a manual
 * scheduler and stores dark as the theme mode before each test, running the queued work so the
 * setting is in place before any view is built. RootTest builds the real VolmeraApp on a desktop
 * colour scheme the test controls, and can place it in an active window so key presses reach it.
 */
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QContextMenuEvent>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/app/app_routes.h"
#include "app/app/router_view.h"
#include "app/app/volmera_app.h"
#include "app/core/router/app_router.h"
#include "app/core/router/error_page.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/system_color_scheme.h"
#include "app/services/settings_service.h"
#include "app/services/theme_mode_provider.h"
#include "app/widgets/app_shell.h"
#include "app/widgets/side_rail.h"

namespace volmera {
namespace {

// A desktop colour scheme the test drives: prefersDark reports the field, and set both changes it
// and emits changed. Assigning the field directly changes the answer without telling anyone, which
// is enough before the app is built.
class FakeColorScheme final : public SystemColorScheme {
 public:
  bool prefersDark() const override { return dark; }
  void set(bool value) {
    dark = value;
    // Emitted after the assignment, so listeners that re-read prefersDark in response see the new
    // value.
    emit changed();
  }
  bool dark = false;
};

// A screen that says which path built it.
QWidget* namedScreen(const QString& path) {
  auto* screen = new QLabel(path);
  // The object name carries the path, so tests compare screen()->objectName() with the path they
  // went to.
  screen->setObjectName(path);
  return screen;
}

// Keeps every path of appRoutes() in its order but swaps each builder for namedScreen, so routing
// is tested without building the real screens.
std::vector<AppRoute> stubRoutes() {
  std::vector<AppRoute> routes;
  for (const AppRoute& route : appRoutes()) {
    const QString path = route.path;
    // The lambda captures its own copy of path, which outlives this loop iteration.
    routes.push_back({path, [path](const ScreenContext&) { return namedScreen(path); }});
  }
  return routes;
}

// Matches on the "path" property each rail entry carries and returns nullptr when no entry has
// that path.
QAbstractButton* entryFor(const SideRail* rail, const QString& path) {
  for (QAbstractButton* entry : rail->entries()) {
    if (entry->property("path").toString() == path) return entry;
  }
  return nullptr;
}

class ShellTest : public testing::Test {
 protected:
  // The scheduler is installed first so the settings work queues on it; runPending then runs that
  // work, so the stored dark mode is in place before a test builds a view.
  void SetUp() override {
    setScheduler(&scheduler_);
    SettingsService::instance().initialize();
    SettingsService::instance().setThemeMode(ThemeMode::dark);
    scheduler_.runPending();
  }

  ManualScheduler scheduler_;
  ProviderScope scope_;
};

TEST_F(ShellTest, TheRailHasTheTenEntriesInOrder) {
  AppRouter router(stubRoutes());
  RouterView view(router, scope_);
  QStringList labels;
  QStringList paths;
  for (QAbstractButton* entry : view.shell()->rail()->entries()) {
    labels << entry->text();
    paths << entry->property("path").toString();
  }
  EXPECT_EQ(labels, (QStringList{"Dashboard", "Storage", "Cleaner", "Large Files", "Duplicates",
                                 "Uninstaller", "Search", "Monitor", "Activity", "Settings"}));
  EXPECT_EQ(paths, (QStringList{"/", "/storage", "/cleaner", "/large-files", "/duplicates",
                                "/uninstaller", "/search", "/monitor", "/activity", "/settings"}));
}

TEST_F(ShellTest, EveryEntryGoesToItsPathAndIsTheOnlyOneSelected) {
  AppRouter router(stubRoutes());
  RouterView view(router, scope_);
  // A fixed size and a shown view give the entries real geometry, so mouse clicks land on them.
  view.resize(1000, 700);
  view.show();
  const SideRail* rail = view.shell()->rail();
  ASSERT_EQ(router.currentPath(), "/");

  for (QAbstractButton* target : rail->entries()) {
    const QString path = target->property("path").toString();
    SCOPED_TRACE(path.toStdString());
    QTest::mouseClick(target, Qt::LeftButton);
    EXPECT_EQ(router.currentPath(), path);
    // A known route keeps the shell as the view's current widget; only an unknown one switches to
    // the error page.
    EXPECT_EQ(view.currentWidget(), view.shell());
    ASSERT_NE(view.shell()->screen(), nullptr);
    EXPECT_EQ(view.shell()->screen()->objectName(), path);
    for (QAbstractButton* entry : rail->entries()) {
      // Every entry is checked on each step, so a stale check left on the previous entry fails
      // here.
      EXPECT_EQ(entry->isChecked(), entry == target) << entry->text().toStdString();
    }
  }
}

TEST_F(ShellTest, GoingToTheShownPathKeepsItsScreenAndLeavingReplacesIt) {
  AppRouter router(stubRoutes());
  RouterView view(router, scope_);
  view.show();
  router.go("/monitor");
  QPointer<QWidget> monitor = view.shell()->screen();
  // Clicking the entry of the path already shown must keep the same screen object, which the
  // QPointer compares against.
  QTest::mouseClick(entryFor(view.shell()->rail(), "/monitor"), Qt::LeftButton);
  EXPECT_EQ(view.shell()->screen(), monitor.data());
  EXPECT_TRUE(entryFor(view.shell()->rail(), "/monitor")->isChecked());

  router.go("/activity");
  // The replaced screen is expected to go through deferred deletion, so those events are delivered
  // before the QPointer is checked for null.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(monitor.isNull());
  EXPECT_EQ(view.shell()->screen()->objectName(), "/activity");
}

TEST_F(ShellTest, AnUnknownPathShowsTheErrorPageWithoutTheShell) {
  AppRouter router(stubRoutes());
  RouterView view(router, scope_);
  view.show();
  // The path is shown as it is, never read as markup.
  router.go("/<b>nope</b>");
  EXPECT_EQ(view.currentWidget(), view.errorPage());
  EXPECT_FALSE(view.shell()->isVisible());
  // The angle brackets stay in the text as typed.
  EXPECT_EQ(view.errorPage()->text(), "Page not found: no route for \"/<b>nope</b>\"");
  const QLabel* label = view.errorPage()->findChild<QLabel*>();
  ASSERT_NE(label, nullptr);
  // Plain text format keeps a path like this one from being rendered as bold markup.
  EXPECT_EQ(label->textFormat(), Qt::PlainText);

  router.go("/storage");
  // Going to a known route brings the shell back from the error page.
  EXPECT_EQ(view.currentWidget(), view.shell());
}

TEST_F(ShellTest, TabReachesEveryEntryWithAFocusMarkAndEnterOrSpaceGoesThere) {
  AppRouter router(stubRoutes());
  RouterView view(router, scope_);
  view.resize(1000, 700);
  view.show();
  // The view must be the active window for key clicks and focus changes to take effect.
  QApplication::setActiveWindow(&view);
  const SideRail* rail = view.shell()->rail();
  // Focus starts on the theme toggle, so each Tab below is expected to land on the next rail entry
  // in order.
  rail->themeToggle()->setFocus(Qt::TabFocusReason);

  const AppPalette palette = AppPalette::of(rail);
  for (QAbstractButton* entry : rail->entries()) {
    const QString path = entry->property("path").toString();
    SCOPED_TRACE(path.toStdString());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), entry);
    // The mark runs round the entry: its left edge shows the accent outline, mid-height.
    const QImage shot = entry->grab().toImage();
    // One pixel in from the left edge, halfway down, is where the focus outline is drawn.
    const QColor edge = shot.pixelColor(1, shot.height() / 2);
    // The hue must lie within 12 of the accent and the saturation (0 to 255) above 100, so a grey
    // or faint edge fails.
    EXPECT_LT(std::abs(edge.hue() - palette.accent.hue()), 12) << edge.name().toStdString();
    EXPECT_GT(edge.saturation(), 100);
    // Even path lengths use Return and odd ones Space, so both keys are covered: "/" (length 1)
    // takes Space, "/storage" (length 8) takes Return.
    QTest::keyClick(entry, path.size() % 2 == 0 ? Qt::Key_Return : Qt::Key_Space);
    EXPECT_EQ(router.currentPath(), path);
    EXPECT_EQ(QApplication::focusWidget(), entry) << "the focus stays on the rail";
  }

  // A click goes there too, and leaves no focus behind to mark.
  QTest::mouseClick(entryFor(rail, "/storage"), Qt::LeftButton);
  // A mouse click goes to the path without the entry taking focus.
  EXPECT_FALSE(entryFor(rail, "/storage")->hasFocus());
}

// The selected entry shows the hover fill too while the pointer rests on it: in both themes
// its fill under the pointer differs from its fill at rest, right of the label.
TEST_F(ShellTest, HoveringTheSelectedEntryShowsTheHoverFill) {
  // The same check runs once per theme, with a fresh router and view each time.
  for (const bool dark : {true, false}) {
    AppRouter router(stubRoutes());
    RouterView view(router, scope_);
    // The theme is applied straight to the view, overriding the dark mode stored in SetUp.
    applyTheme(&view, dark ? AppTheme::dark() : AppTheme::light());
    view.resize(1000, 700);
    view.show();
    QAbstractButton* entry = entryFor(view.shell()->rail(), "/");
    ASSERT_TRUE(entry->isChecked());
    const auto fill = [entry](bool hovered) {
      entry->setAttribute(Qt::WA_UnderMouse, hovered);  // what the pointer's arrival and leaving set
      const QImage shot = entry->grab().toImage();
      // Sampled 12 pixels in from the right edge at mid-height, clear of the label, so only the
      // fill is compared.
      return shot.pixelColor(shot.width() - 12, shot.height() / 2);
    };
    const QColor rest = fill(false);
    const QColor hovered = fill(true);
    // rgb() drops alpha, so only a visible colour change counts.
    EXPECT_NE(rest.rgb(), hovered.rgb()) << (dark ? "dark " : "light ") << rest.name().toStdString();
  }
}

// The root with the real route table, on a desktop whose preference the test sets.
class RootTest : public ShellTest {
 protected:
  QAbstractButton* toggle(VolmeraApp& app) { return app.routerView()->shell()->rail()->themeToggle(); }
  // The root filling `window`, which is shown and has the keyboard.
  VolmeraApp* showInActiveWindow(QWidget& window) {
    // The app is a child of window and the layout makes it fill it; window becomes active so
    // keyboard events reach the app.
    auto* app = new VolmeraApp(scope_, desktop_, &window);
    auto* layout = new QVBoxLayout(&window);
    layout->addWidget(app);
    window.show();
    QApplication::setActiveWindow(&window);
    return app;
  }
  FakeColorScheme desktop_;
};

TEST_F(RootTest, StartsInTheStoredModeOnTheDashboard) {
  VolmeraApp app(scope_, desktop_);
  EXPECT_EQ(app.router().currentPath(), "/");
  // SetUp stored dark, so the app starts dark and sets the application palette to match.
  EXPECT_TRUE(isDarkMode(&app));
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppPalette::dark().background);
  // The tooltip names the mode the toggle would switch to, the opposite of the current one.
  EXPECT_EQ(toggle(app)->toolTip(), "Switch to Light Mode");
}

TEST_F(RootTest, AModeChangeMadeAnywhereRethemesEveryWidget) {
  VolmeraApp app(scope_, desktop_);
  app.show();
  QWidget* deep = app.routerView()->shell()->screen();
  ASSERT_NE(deep, nullptr);

  // The mode is changed through the provider, not the app, yet the screen deep in the tree and the
  // application palette must follow.
  scope_.read(themeModeProvider)->setThemeMode(ThemeMode::light);
  EXPECT_EQ(AppPalette::of(deep), AppPalette::light());
  EXPECT_EQ(QApplication::palette().color(QPalette::Window), AppPalette::light().background);
  EXPECT_EQ(toggle(app)->toolTip(), "Switch to Dark Mode");

  // A click on the toggle writes back to the provider, and the rethemed widgets follow that.
  QTest::mouseClick(toggle(app), Qt::LeftButton);
  EXPECT_EQ(scope_.read(themeModeProvider)->state(), ThemeMode::dark);
  EXPECT_EQ(AppPalette::of(deep), AppPalette::dark());
  EXPECT_EQ(toggle(app)->toolTip(), "Switch to Light Mode");
}

TEST_F(RootTest, CtrlQClosesTheWindowAndShiftF10OrTheMenuKeyAsksTheFocusForItsMenu) {
  QWidget window;
  VolmeraApp* app = showInActiveWindow(window);

  struct MenuAsker : QWidget {
    int asked = 0;
    // Only keyboard-triggered context menu requests are counted, so a request from any other
    // source would not raise the count.
    void contextMenuEvent(QContextMenuEvent* event) override { asked += event->reason() == QContextMenuEvent::Keyboard; }
  };
  auto* asker = new MenuAsker;
  asker->setFocusPolicy(Qt::StrongFocus);
  // Parented inside the app so its key presses pass through the app's widgets.
  asker->setParent(app);
  asker->show();
  asker->setFocus();
  QTest::keyClick(asker, Qt::Key_F10, Qt::ShiftModifier);
  EXPECT_EQ(asker->asked, 1);
  QTest::keyClick(asker, Qt::Key_Menu);
  EXPECT_EQ(asker->asked, 2);

  // Ctrl+Q sent to a child deep inside closes the whole window.
  QTest::keyClick(asker, Qt::Key_Q, Qt::ControlModifier);
  EXPECT_FALSE(window.isVisible());
}

// Outside a dialog Qt leaves Enter to a button's parents: the window presses the focused one,
// opens a menu button's menu, and leaves a disabled button and other keys alone.
TEST_F(RootTest, EnterPressesTheFocusedButtonAsSpaceDoes) {
  QWidget window;
  VolmeraApp* app = showInActiveWindow(window);

  auto* push = new QPushButton("Scan", app);
  auto* tool = new QToolButton(app);
  auto* menuButton = new QToolButton(app);
  auto* menu = new QMenu(menuButton);
  menu->addAction("Clear");
  menuButton->setMenu(menu);
  menuButton->setPopupMode(QToolButton::InstantPopup);
  int pushes = 0;
  int tools = 0;
  QObject::connect(push, &QPushButton::clicked, [&] { ++pushes; });
  QObject::connect(tool, &QToolButton::clicked, [&] { ++tools; });
  for (QWidget* button : std::initializer_list<QWidget*>{push, tool, menuButton}) {
    // Tab focus lets each button be focused with TabFocusReason below, as keyboard use would.
    button->setFocusPolicy(Qt::TabFocus);
    button->show();
  }

  push->setFocus(Qt::TabFocusReason);
  QTest::keyClick(push, Qt::Key_Return);
  QTest::keyClick(push, Qt::Key_Enter, Qt::KeypadModifier);
  // Two presses in all: Return and keypad Enter count, Ctrl+Return does not.
  QTest::keyClick(push, Qt::Key_Return, Qt::ControlModifier);
  EXPECT_EQ(pushes, 2) << "Return and the keypad's Enter press it; Ctrl+Return does not";
  push->setEnabled(false);
  // With the button disabled, Return sent to the window presses nothing.
  QTest::keyClick(&window, Qt::Key_Return);
  EXPECT_EQ(pushes, 2);

  tool->setFocus(Qt::TabFocusReason);
  QTest::keyClick(tool, Qt::Key_Return);
  EXPECT_EQ(tools, 1);

  // The menu runs a loop of its own until it closes.
  bool menuShown = false;
  // The menu's own event loop blocks keyClick until the menu closes; a zero-delay timer closes it
  // from inside that loop so the test can go on.
  QObject::connect(menu, &QMenu::aboutToShow, [&] {
    menuShown = true;
    QTimer::singleShot(0, menu, &QMenu::close);
  });
  menuButton->setFocus(Qt::TabFocusReason);
  QTest::keyClick(menuButton, Qt::Key_Return);
  EXPECT_TRUE(menuShown);
}

TEST_F(RootTest, SystemModeFollowsTheDesktopAndTheToggleThenSetsLight) {
  // Set without a signal, since no app exists yet to listen.
  desktop_.dark = true;
  // In system mode the app's brightness comes from the desktop preference.
  scope_.read(themeModeProvider)->setThemeMode(ThemeMode::system);
  VolmeraApp app(scope_, desktop_);
  app.show();
  EXPECT_TRUE(isDarkMode(&app));
  EXPECT_EQ(toggle(app)->toolTip(), "Switch to Light Mode");

  // set emits changed, so the app re-reads the preference and rethemes at once.
  desktop_.set(false);
  EXPECT_FALSE(isDarkMode(&app));
  desktop_.set(true);
  EXPECT_TRUE(isDarkMode(&app));

  QTest::mouseClick(toggle(app), Qt::LeftButton);
  // From system the toggle always chooses light, whatever the desktop prefers.
  EXPECT_EQ(scope_.read(themeModeProvider)->state(), ThemeMode::light);
  EXPECT_FALSE(isDarkMode(&app));
  // Light is now chosen outright: the desktop no longer matters.
  desktop_.set(true);
  EXPECT_FALSE(isDarkMode(&app));
}

}  // namespace
}  // namespace volmera
