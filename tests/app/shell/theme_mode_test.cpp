/*
 * Tests the theme mode provider and its storage through the process-wide SettingsService. SetUp
 * installs a manual scheduler, initialises the settings and stores dark, running the queued work
 * after each step so every test starts from a stored dark mode. storedMode flushes the shared
 * store's writer, then opens a fresh SettingsService on the default preferences file to read what
 * a later run of the app would see. Notifications are checked before any queued work runs,
 * persistence only after the flush and runPending.
 */
#include <gtest/gtest.h>

#include <memory>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/services/preferences_store.h"
#include "app/services/settings_service.h"
#include "app/services/theme_mode_provider.h"

namespace volmera {
namespace {

// The process-wide settings, opened on the private home's preferences file, with futures run
// by hand.
class ThemeModeTest : public testing::Test {
 protected:
  void SetUp() override {
    setScheduler(&scheduler_);
    SettingsService::instance().initialize();
    // The initialisation's queued work runs before the mode is set, so the dark setting is written
    // after it.
    scheduler_.runPending();
    SettingsService::instance().setThemeMode(ThemeMode::dark);
    scheduler_.runPending();
  }

  // What a later run of the app would read from the file.
  static ThemeMode storedMode() {
    // The store writes on its own thread; flushing first makes the file hold every earlier write
    // before it is reopened.
    PreferencesStore::shared()->flush();
    SettingsService reopened(
        [] { return std::make_shared<PreferencesStore>(PreferencesStore::defaultFile()); });
    reopened.initialize();
    return reopened.getThemeMode();
  }

  ManualScheduler scheduler_;
};

TEST_F(ThemeModeTest, ProviderStartsWithTheStoredMode) {
  SettingsService::instance().setThemeMode(ThemeMode::system);
  scheduler_.runPending();
  ProviderScope scope;
  EXPECT_EQ(scope.read(themeModeProvider)->state(), ThemeMode::system);
}

TEST_F(ThemeModeTest, SetThemeModeNotifiesAtOnceAndPersists) {
  ProviderScope scope;
  std::vector<ThemeMode> seen;
  Subscription watch = scope.watch(themeModeProvider, [&](ThemeMode mode) { seen.push_back(mode); });

  Future<void> stored = scope.read(themeModeProvider)->setThemeMode(ThemeMode::light);
  // Watchers are told synchronously, before the scheduler has run anything.
  EXPECT_EQ(seen, std::vector<ThemeMode>{ThemeMode::light});
  // Stored once the store's writer has written it.
  PreferencesStore::shared()->flush();
  scheduler_.runPending();
  // The returned future completes only once the write is flushed and the scheduler has run.
  ASSERT_TRUE(stored.isReady());
  EXPECT_FALSE(stored.hasError());
  EXPECT_EQ(storedMode(), ThemeMode::light);
}

TEST_F(ThemeModeTest, ToggleGoesToLightFromDarkAndSystemAndToDarkFromLight) {
  struct Case {
    ThemeMode from;
    ThemeMode to;
  };
  // System toggles to light just as dark does; only light toggles to dark.
  for (const Case& c : {Case{ThemeMode::dark, ThemeMode::light},
                        Case{ThemeMode::system, ThemeMode::light},
                        Case{ThemeMode::light, ThemeMode::dark}}) {
    SCOPED_TRACE(static_cast<int>(c.from));
    ProviderScope scope;
    auto notifier = scope.read(themeModeProvider);
    notifier->setThemeMode(c.from);
    notifier->toggleTheme();
    scheduler_.runPending();
    EXPECT_EQ(notifier->state(), c.to);
    EXPECT_EQ(storedMode(), c.to);
  }
}

// No fixture: isDarkThemeMode is a pure function of the mode and the desktop preference.
TEST(ThemeModeBrightnessTest, SystemFollowsTheDesktopAndTheOthersAreFixed) {
  struct Case {
    ThemeMode mode;
    bool systemPrefersDark;
    bool dark;
  };
  for (const Case& c : {Case{ThemeMode::light, true, false}, Case{ThemeMode::dark, false, true},
                        Case{ThemeMode::system, true, true}, Case{ThemeMode::system, false, false}}) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    EXPECT_EQ(isDarkThemeMode(c.mode, c.systemPrefersDark), c.dark);
  }
}

}  // namespace
}  // namespace volmera
