/*
 * Drives SettingsScreen with QTest clicks against the SettingsService singleton, using a
 * ManualScheduler whose runPending lets stored values and completions go through. Each test's
 * constructor points XDG_CONFIG_HOME at an emptied folder of its own and initializes the singleton
 * before any screen opens. The tests check that a fresh installation shows the defaults, that
 * switches and theme choices reach the service, and that a second screen reads them back. They
 * also check that the update check only posts a snack bar.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/core/state/provider_scope.h"
#include "app/core/theme/app_theme.h"
#include "app/features/settings/settings_screen.h"
#include "app/services/settings_service.h"
#include "app/services/theme_mode_provider.h"
#include "app/widgets/snack_bar.h"
#include "scan_fakes.h"

namespace volmera {
namespace {

class SettingsScreenTest : public ::testing::Test {
 protected:
  SettingsScreenTest() {
    // Each test runs in a process of its own: a preferences folder of its own makes it a fresh
    // installation even when the tests run side by side.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The folder name includes the test's name.
    const auto config = folder_ / (std::string("settings_") + test->name());
    // The folder is emptied and the variable is set before the singleton is initialized.
    // runPending then lets initialization finish before a screen is opened.
    std::filesystem::remove_all(config);
    qputenv("XDG_CONFIG_HOME", QByteArray::fromStdString(config.string()));
    SettingsService::instance().initialize();
    scheduler_.runPending();
  }

  std::unique_ptr<SettingsScreen> open() {
    // The caller owns the screen. It is themed dark, made large, and shown so that isVisibleTo can
    // judge its labels.
    auto screen = std::make_unique<SettingsScreen>(scope_);
    applyTheme(screen.get(), AppTheme::dark());
    screen->resize(1100, 1300);
    screen->show();
    return screen;
  }

  // Matches a label's exact text, anywhere below root, that would be visible if root were shown.
  static bool shows(QWidget* root, const QString& text) {
    for (QLabel* label : root->findChildren<QLabel*>()) {
      if (label->text() == text && label->isVisibleTo(root)) return true;
    }
    return false;
  }

  // Declared first because members are built in declaration order and services_ needs this folder.
  std::filesystem::path folder_ = std::filesystem::path(qEnvironmentVariable("TMPDIR").toStdString());
  testing::ScanServices services_{folder_ / "settings_store.json"};
  ManualScheduler scheduler_;
  // The host is declared after services_ and scheduler_, which it is built from.
  testing::ScreenTestHost host_{services_, scheduler_};
  ProviderScope scope_;
};

TEST_F(SettingsScreenTest, AFreshInstallationShowsTheDefaults) {
  auto screen = open();
  EXPECT_EQ(screen->activeThemeBadge()->text(), "Active: Dark");
  EXPECT_TRUE(screen->confirmDeletionSwitch()->isChecked());
  EXPECT_FALSE(screen->autoCleanOnExitSwitch()->isChecked());
  EXPECT_TRUE(screen->skipReparsePointsSwitch()->isChecked());
  EXPECT_TRUE(screen->notifyOnLowDiskSwitch()->isChecked());
  // The 15 in the text is the default threshold.
  EXPECT_TRUE(shows(screen.get(), "Alert when any drive has less than 15 GB free space remaining."));
  // The theme card's row holds its title and the badge, and no subtitle of its own.
  QLabel* themeTitle = nullptr;
  for (QLabel* label : screen->findChildren<QLabel*>()) {
    if (label->text() == "Interface Theme") themeTitle = label;
  }
  ASSERT_NE(themeTitle, nullptr);
  QStringList rowTexts;
  for (QLabel* label : themeTitle->parentWidget()->findChildren<QLabel*>()) {
    if (label->isVisibleTo(screen.get())) rowTexts << label->text();
  }
  // The title's parent row must show exactly these two visible labels in this order, with no
  // subtitle between them.
  EXPECT_EQ(rowTexts, (QStringList{"Interface Theme", "Active: Dark"}));
}

TEST_F(SettingsScreenTest, ASwitchIsStoredAtOnceAndReadAgainByTheNextScreen) {
  auto screen = open();
  QTest::mouseClick(screen->autoCleanOnExitSwitch(), Qt::LeftButton);
  QTest::mouseClick(screen->confirmDeletionSwitch(), Qt::LeftButton);
  // The switch flips on click, before the scheduler has run the save.
  EXPECT_TRUE(screen->autoCleanOnExitSwitch()->isChecked());  // moves before it is stored
  scheduler_.runPending();
  EXPECT_TRUE(SettingsService::instance().getAutoCleanTempOnExit());
  EXPECT_FALSE(SettingsService::instance().getConfirmDeletion());

  // The first screen is destroyed before the second opens, so the second takes its state from the
  // service.
  screen.reset();
  screen = open();
  EXPECT_TRUE(screen->autoCleanOnExitSwitch()->isChecked());
  EXPECT_FALSE(screen->confirmDeletionSwitch()->isChecked());
}

TEST_F(SettingsScreenTest, ChoosingAThemeAppliesAndStoresIt) {
  auto screen = open();
  QTest::mouseClick(screen->themeOption(ThemeMode::light), Qt::LeftButton);
  // The provider changes at once on click; the stored value only after runPending, where the later
  // choice of system wins.
  EXPECT_EQ(scope_.read(themeModeProvider)->state(), ThemeMode::light);
  EXPECT_EQ(screen->activeThemeBadge()->text(), "Active: Light");
  QTest::mouseClick(screen->themeOption(ThemeMode::system), Qt::LeftButton);
  EXPECT_EQ(screen->activeThemeBadge()->text(), "Active: System");
  scheduler_.runPending();
  EXPECT_EQ(SettingsService::instance().getThemeMode(), ThemeMode::system);
}

TEST_F(SettingsScreenTest, CheckForUpdatesOnlyShowsItsMessage) {
  auto screen = open();
  // Two clicks must still produce the message.
  for (int i = 0; i < 2; ++i) QTest::mouseClick(screen->checkForUpdatesButton(), Qt::LeftButton);
  scheduler_.runPending();
  bool shown = false;
  for (SnackBar* bar : screen->window()->findChildren<SnackBar*>()) {
    shown |= bar->text() == "You are using the latest version of Volmera (1.0.0).";
  }
  EXPECT_TRUE(shown);
  // The scan services recorded no call.
  EXPECT_TRUE(services_.calls->empty());  // no request of any kind

  std::filesystem::create_directories(VOLMERA_SCREENSHOTS_DIR);
  EXPECT_TRUE(screen->grab().save(VOLMERA_SCREENSHOTS_DIR "/settings_dark.png"));
}

}  // namespace
}  // namespace volmera
