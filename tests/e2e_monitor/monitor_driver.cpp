// Drives the monitor and the settings screens the way a user would:
// - opens Monitor from the rail and lets it poll the real native sampler a few times, writing
//   down what the snapshots said, when they came, and what the screen showed of them;
// - opens Settings, picks the light theme there, switches back with the rail's toggle (the
//   settings badge must follow), picks light again and opens Monitor, which must be light too;
// - turns "Confirm Before Deletion" off, leaves Settings and comes back: a new settings screen
//   reads the stored switch.
#include <QGraphicsEffect>
#include <QLabel>
#include <QTabBar>

#include "app/core/theme/theme_follower.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/widgets/chips.h"
#include "tests/e2e_support/e2e_driver.h"

namespace volmera::e2e {
namespace {

class MonitorSteps {
 public:
  explicit MonitorSteps(Driver& driver) : driver_(driver) {}

  void run() {
    watchPolls();
    driver_.saveInBothThemes("monitor-live");
    themeFromSettings();
    switchFromSettings();
  }

 private:
  QJsonObject& report() { return driver_.report(); }

  void watchPolls() {
    MonitorScreen* screen = driver_.openRoute<MonitorScreen>("/monitor");
    driver_.done("opened the monitor");
    QJsonArray polls;
    MetricHistory last = screen->shownState().cpuHistory;
    // Every published poll brings new history lists.
    while (polls.size() < 4) {
      waitFor("the next poll", [&] { return screen->shownState().cpuHistory != last; });
      last = screen->shownState().cpuHistory;
      const SystemMetrics& now = screen->shownState().current;
      polls.append(QJsonObject{{"cpuPercent", now.cpu.usagePercent},
                               {"logicalCores", static_cast<qint64>(now.cpu.logicalCores)},
                               {"uptimeSeconds", static_cast<qint64>(now.cpu.uptimeSeconds)},
                               {"ramTotalBytes", static_cast<qint64>(now.memory.totalPhysicalBytes)},
                               {"ramUsedBytes", static_cast<qint64>(now.memory.usedPhysicalBytes)},
                               {"ramPercent", now.memory.usagePercent},
                               {"hostname", now.os.computerName}});
    }
    report()["polls"] = polls;
    const SystemMonitorState& state = screen->shownState();
    report()["cpuHistoryTail"] = QJsonArray{state.cpuHistory->at(26), state.cpuHistory->at(27), state.cpuHistory->at(28),
                                            state.cpuHistory->at(29)};
    report()["cpuHistoryLength"] = static_cast<qint64>(state.cpuHistory->size());
    StatChip* uptime = nullptr;
    for (StatChip* chip : screen->findChildren<StatChip*>()) {
      if (chip->text().startsWith("Uptime: ")) uptime = chip;
    }
    report()["uptimeChip"] = require(uptime, "uptime chip")->text();
    report()["shownPercents"] = toJson(shownPercents(*screen));
    driver_.done("watched the polls");
  }

  // The summary cards' large figures ("12.5%") as shown.
  static QStringList shownPercents(const MonitorScreen& screen) {
    QStringList texts;
    for (const QLabel* label : screen.findChildren<QLabel*>()) {
      if (label->isVisible() && label->text().endsWith('%') && label->font().pixelSize() >= 24) texts << label->text();
    }
    return texts;
  }

  void themeFromSettings() {
    SettingsScreen* settings = driver_.openRoute<SettingsScreen>("/settings");
    report()["badgeAtStart"] = settings->activeThemeBadge()->text();
    report()["themeAtStart"] = driver_.theme();
    driver_.saveInBothThemes("monitor-settings");
    click(settings->themeOption(ThemeMode::light));
    waitForTheme("light");
    report()["badgeAfterLight"] = settings->activeThemeBadge()->text();
    // The rail's toggle is another way to the same setting: the settings screen follows it.
    driver_.switchTheme();
    report()["badgeAfterRailToggle"] = settings->activeThemeBadge()->text();
    report()["themeAfterRailToggle"] = driver_.theme();
    click(settings->themeOption(ThemeMode::light));
    waitForTheme("light");
    MonitorScreen* monitor = driver_.openRoute<MonitorScreen>("/monitor");
    report()["monitorDarkAfterSettings"] = paletteFor(monitor).isDark;
    driver_.saveScreenshot("monitor-after-settings-light.png");
    driver_.done("the theme chosen in settings");
  }

  void switchFromSettings() {
    SettingsScreen* settings = driver_.openRoute<SettingsScreen>("/settings");
    ToggleSwitch* confirm = settings->confirmDeletionSwitch();
    report()["confirmAtStart"] = confirm->isChecked();
    click(confirm);
    report()["confirmAfterClick"] = confirm->isChecked();
    driver_.openRoute<MonitorScreen>("/monitor");
    SettingsScreen* again = driver_.openRoute<SettingsScreen>("/settings");
    report()["newSettingsScreen"] = again != settings;
    report()["confirmWhenBack"] = again->confirmDeletionSwitch()->isChecked();
    driver_.done("the switch kept");
  }

  // The theme the window shows, once the old look's picture has faded out over it.
  void waitForTheme(const QString& theme) {
    waitFor("the " + theme + " theme", [&] {
      if (driver_.theme() != theme) return false;
      for (const QLabel* label : driver_.root().findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
        if (label->graphicsEffect() != nullptr) return false;
      }
      return true;
    });
  }

  Driver& driver_;
};

}  // namespace

void drive(Driver& driver) { MonitorSteps(driver).run(); }

}  // namespace volmera::e2e
