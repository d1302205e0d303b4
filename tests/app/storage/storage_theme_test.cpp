// The storage screen inside the real root: pressing the rail's theme toggle while a scan's
// results are shown repaints the screen, its map, sidebar and inspector in the new palette at
// once, not only once the screen is built again.
#include <QAbstractButton>
#include <QApplication>
#include <QFontDatabase>
#include <QFrame>
#include <QImage>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "app/app/router_view.h"
#include "app/app/volmera_app.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_palette.h"
#include "app/core/theme/system_color_scheme.h"
#include "app/features/storage/largest_items_sidebar.h"
#include "app/features/storage/storage_screen.h"
#include "app/services/settings_service.h"
#include "app/services/theme_mode_provider.h"
#include "app/widgets/app_shell.h"
#include "app/widgets/side_rail.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

using engine::EncodableList;
using engine::EncodableMap;
using engine::EncodableValue;
using namespace std::chrono_literals;

// Always answers that the desktop prefers dark; it is handed to the app in place of the real
// desktop scheme.
class DarkDesktop final : public SystemColorScheme {
 public:
  bool prefersDark() const override { return true; }
};

class StorageThemeTest : public ::testing::Test {
 protected:
  // Only drive C is listed. The settings are set to the dark theme mode, and pending work is run
  // before any test builds the app.
  StorageThemeTest() : services_(std::filesystem::path(VOLMERA_TEST_SCRATCH) / "theme.json"), host_(services_, scheduler_) {
    (*services_.handlers)["getDrives"] = [](const EncodableValue&) {
      return testing::successReply(EncodableList{EncodableMap{{"driveLetter", "C"},
                                                              {"totalBytes", int64_t{1} << 40},
                                                              {"freeBytes", int64_t{1} << 39},
                                                              {"driveType", int64_t{3}}}});
    };
    SettingsService::instance().initialize();
    SettingsService::instance().setThemeMode(ThemeMode::dark);
    scheduler_.runPending();
  }

  // The root at "/storage" with a finished scan of C: a folder holding a file, and a file.
  StorageScreen* showScannedStorage() {
    // Builds the whole app over a fresh scope with the dark desktop, then goes to "/storage" and
    // runs pending work so the shell shows that route's screen.
    scope_ = std::make_unique<ProviderScope>();
    app_ = std::make_unique<VolmeraApp>(*scope_, desktop_);
    app_->resize(1440, 900);
    app_->show();
    app_->router().go("/storage");
    scheduler_.runPending();
    auto* screen = qobject_cast<StorageScreen*>(app_->routerView()->shell()->screen());
    // Gives null if the shell shows some other screen, so the caller's assertion fails instead of
    // dereferencing it.
    if (screen == nullptr) return nullptr;
    screen->scanFromTopBar();
    scheduler_.runPending();
    const auto entry = [](const char* path, const char* name, int64_t size, bool folder) {
      return EncodableMap{{"path", path}, {"name", name}, {"sizeBytes", size}, {"isDirectory", folder},
                          {"isAccessible", true}};
    };
    services_.events->send(EncodableMap{{"type", "started"}, {"root", "C:\\"}});
    // Videos holds trip.mkv (8000) and notes.txt adds 2000, which makes the 10000 bytes in the
    // totals.
    services_.events->send(EncodableMap{
        {"type", "batch"},
        {"entries", EncodableList{entry("C:\\Videos\\trip.mkv", "trip.mkv", 8000, false),
                                  entry("C:\\Videos", "Videos", 8000, true),
                                  entry("C:\\notes.txt", "notes.txt", 2000, false)}},
        {"filesScanned", int64_t{2}},
        {"foldersScanned", int64_t{1}},
        {"totalBytes", int64_t{10000}}});
    services_.events->send(EncodableMap{{"type", "completed"}, {"totalFiles", int64_t{2}},
                                        {"totalFolders", int64_t{1}}, {"totalBytes", int64_t{10000}},
                                        {"durationMs", int64_t{5}}});
    // Both events are already sent; advancing 250 ms lets the merge and the results view happen
    // before the screen is returned.
    scheduler_.advance(250ms);
    return screen;
  }

  // The toggle is reached through the router view, the shell and the rail, the same way a user's
  // click reaches it.
  QAbstractButton* themeToggle() const { return app_->routerView()->shell()->rail()->themeToggle(); }

  ManualScheduler scheduler_;
  testing::ScanServices services_;
  testing::ScreenTestHost host_;
  DarkDesktop desktop_;
  std::unique_ptr<ProviderScope> scope_;
  std::unique_ptr<VolmeraApp> app_;
};

// A point of one part of the screen that shows one palette colour and nothing drawn over it.
struct Sample {
  const char* part;
  std::function<QWidget*(StorageScreen*)> widget;
  std::function<QPoint(const QWidget*)> point;
  QColor AppPalette::* color;
};

// Looks up a child of the screen by object name; null when there is none, which the check below
// catches.
QWidget* named(StorageScreen* screen, const char* objectName) { return screen->findChild<QWidget*>(objectName); }

TEST_F(StorageThemeTest, TheRailToggleRepaintsTheShownScreenAtOnce) {
  StorageScreen* screen = showScannedStorage();
  ASSERT_NE(screen, nullptr);
  ASSERT_EQ(screen->contentName(), "results");
  // Selects the first item so the inspector is visible and can be sampled.
  screen->select(screen->currentItems().front());
  ASSERT_TRUE(screen->inspector()->isVisibleTo(screen));

  const Sample samples[] = {
      {"top bar", [](StorageScreen* s) { return named(s, "storageTopBar"); },
       [](const QWidget* w) { return QPoint(w->width() - 6, 6); }, &AppPalette::surface},
      {"map area", [](StorageScreen* s) { return named(s, "mapArea"); },
       [](const QWidget* w) { return QPoint(w->width() / 2, 2); }, &AppPalette::background},
      {"sidebar", [](StorageScreen* s) { return named(s, "sidebarPane"); },
       [](const QWidget* w) { return QPoint(w->width() - 4, w->height() - 4); }, &AppPalette::surface},
      {"sidebar category chip", [](StorageScreen* s) { return s->sidebar()->categoryChip("folder"); },
       [](const QWidget* w) { return QPoint(6, w->height() / 2); }, &AppPalette::surfaceAlt},
      {"inspector", [](StorageScreen* s) { return s->inspector(); },
       [](const QWidget* w) { return QPoint(5, w->height() / 2); }, &AppPalette::surface},
  };
  const auto expectPainted = [&](const AppPalette& palette, const char* when) {
    // Takes one grab of the whole screen and reads every sample from it.
    const QImage shot = screen->grab().toImage();
    for (const Sample& sample : samples) {
      SCOPED_TRACE(std::string(sample.part) + ", " + when);
      QWidget* part = sample.widget(screen);
      ASSERT_NE(part, nullptr);
      // The point is mapped into screen coordinates, then scaled by the grab's device pixel ratio
      // because the image holds physical pixels.
      const QPoint at = part->mapTo(screen, sample.point(part)) * shot.devicePixelRatio();
      // name() gives #rrggbb, so only the RGB channels are compared and alpha is left out.
      EXPECT_EQ(shot.pixelColor(at).name(), (palette.*sample.color).name());
    }
  };

  expectPainted(AppPalette::dark(), "before the toggle");
  // The checks follow the click directly, with no rebuild of the screen; the first toggle from
  // dark must leave the mode light.
  QTest::mouseClick(themeToggle(), Qt::LeftButton);
  ASSERT_EQ(scope_->read(themeModeProvider)->state(), ThemeMode::light);
  expectPainted(AppPalette::light(), "after switching to light");
  // Toggling again must bring the dark palette back on the same screen.
  QTest::mouseClick(themeToggle(), Qt::LeftButton);
  expectPainted(AppPalette::dark(), "after switching back to dark");
}

}  // namespace
}  // namespace volmera
