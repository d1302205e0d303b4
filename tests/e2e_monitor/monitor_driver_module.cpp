// The app module of the monitor end-to-end test: the real app, started as data/app.so starts
// it, with a driver that opens the monitor from the rail and lets it poll the real sampler,
// measures the UI thread's time per poll, then opens the settings, switches to the light theme,
// turns a switch on and off again, and goes back to the monitor, which must show the new theme.
// What it saw goes into a JSON report for the test; then it quits the program.
#include <sys/resource.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>
#include <QTabBar>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <stdexcept>

#include "app/app/app_start_up.h"
#include "app/app/volmera_app.h"
#include "app/core/router/router_view.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/settings/settings_screen.h"
#include "app/services/settings_service.h"
#include "app/widgets/app_shell.h"
#include "app/widgets/icon_glyph.h"
#include "engine/app_module.h"

namespace volmera {
namespace {

constexpr int kStepTimeoutMs = 60'000;

class StepFailed : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

template <typename Ready>
void waitFor(const QString& what, Ready ready) {
  if (!QTest::qWaitFor(ready, kStepTimeoutMs)) throw StepFailed("timed out waiting for " + what.toStdString());
}

// The processor time the calling (UI) thread has used so far, in milliseconds.
double threadCpuMs() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3;
}

class DriverRun {
 public:
  explicit DriverRun(VolmeraApp& root) : root_(root) {}

  void run() {
    try {
      steps();
      report_["ok"] = true;
    } catch (const std::exception& failure) {
      report_["ok"] = false;
      report_["error"] = QString::fromStdString(failure.what());
      save("monitor-failure.png");
    }
    report_["steps"] = steps_;
    QFile file(qEnvironmentVariable("VOLMERA_MONITOR_DRIVER_REPORT"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(QJsonDocument(report_).toJson()) < 0) {
      std::fprintf(stderr, "Could not write the driver's report\n");
    }
  }

 private:
  void steps() {
    waitFor("the main window", [this] { return root_.isVisible(); });
    MonitorScreen* monitor = open<MonitorScreen>("/monitor");
    // Three answers: the speeds need two samples to mean anything.
    waitFor("three samples", [&] { return samples(*monitor) >= 3; });
    const SystemMetrics& m = monitor->shownState().current;
    report_["totalPhysicalBytes"] = static_cast<qint64>(m.memory.totalPhysicalBytes);
    report_["usedPhysicalBytes"] = static_cast<qint64>(m.memory.usedPhysicalBytes);
    report_["logicalCores"] = static_cast<qint64>(m.cpu.logicalCores);
    report_["uptimeSeconds"] = static_cast<qint64>(m.cpu.uptimeSeconds);
    report_["processCount"] = static_cast<qint64>(m.cpu.processCount);
    report_["cpuUsage"] = m.cpu.usagePercent;
    report_["adapters"] = static_cast<qint64>(m.network.adapters.size());
    report_["computerName"] = m.os.computerName;
    save("monitor-live.png");
    monitor->tabBar()->setCurrentIndex(1);
    QTest::qWait(1200);
    save("monitor-cpu-ram.png");
    monitor->tabBar()->setCurrentIndex(2);
    QTest::qWait(1200);
    save("monitor-network.png");
    measurePollCost(*monitor);
    done("monitored");

    SettingsScreen* settings = open<SettingsScreen>("/settings");
    QTest::mouseClick(settings->themeOption(ThemeMode::light), Qt::LeftButton);
    waitFor("the light theme", [&] { return !isDarkMode(settings) && !fadeRuns(); });
    QTest::qWait(300);  // the option's selection blend
    save("settings-light.png");
    QTest::mouseClick(settings->autoCleanOnExitSwitch(), Qt::LeftButton);
    waitFor("the stored switch", [] { return SettingsService::instance().getAutoCleanTempOnExit(); });
    report_["autoCleanStored"] = true;
    // Off again before the program ends: the exit-time clean is not this test's business.
    QTest::mouseClick(settings->autoCleanOnExitSwitch(), Qt::LeftButton);
    waitFor("the switch off again", [] { return !SettingsService::instance().getAutoCleanTempOnExit(); });
    report_["themeStored"] = static_cast<int>(SettingsService::instance().getThemeMode());
    done("changed settings");

    monitor = open<MonitorScreen>("/monitor");
    waitFor("a sample in the light theme", [&] { return samples(*monitor) >= 1; });
    report_["monitorFollowsTheme"] = !isDarkMode(monitor);
    save("monitor-light.png");
    done("monitor in light theme");
  }

  // The answers the screen has shown since it opened: the non-placeholder tail of a history.
  static int samples(const MonitorScreen& screen) {
    const auto& ram = *screen.shownState().ramHistory;
    int count = 0;
    for (double value : ram) count += value > 0;
    return count;
  }

  // The UI thread's processor time over ten seconds of 1-second polls, against ten seconds
  // paused (the pulse's animation and the event loop alone).
  void measurePollCost(MonitorScreen& screen) {
    const auto spend = [](int ms) {
      const double before = threadCpuMs();
      QTest::qWait(ms);
      return threadCpuMs() - before;
    };
    screen.pauseButton()->click();
    const double paused = spend(10'000);
    screen.resumeButton()->click();
    QTest::qWait(500);
    const double running = spend(10'000);
    report_["uiMsPausedPer10s"] = paused;
    report_["uiMsRunningPer10s"] = running;
    report_["uiMsPerPoll"] = (running - paused) / 10.0;
    std::printf("UI thread per poll: %.2f ms (running %.1f ms, paused %.1f ms over 10 s)\n", (running - paused) / 10.0,
                running, paused);
  }

  template <typename Screen>
  Screen* open(const QString& path) {
    QAbstractButton* entry = nullptr;
    for (QAbstractButton* button : root_.findChildren<QAbstractButton*>()) {
      if (button->property("path").toString() == path) entry = button;
    }
    if (!entry) throw StepFailed("no rail entry for " + path.toStdString());
    QTest::mouseClick(entry, Qt::LeftButton);
    Screen* screen = nullptr;
    waitFor(path, [&] {
      screen = qobject_cast<Screen*>(root_.routerView()->shell()->screen());
      return screen != nullptr && screen->isVisible();
    });
    return screen;
  }

  bool fadeRuns() const {
    for (const QLabel* label : root_.findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
      if (label->graphicsEffect() != nullptr) return true;
    }
    return false;
  }

  void done(const char* step) { steps_.append(step); }

  void save(const QString& name) {
    const QString file = qEnvironmentVariable("VOLMERA_MONITOR_DRIVER_SCREENSHOTS") + "/" + name;
    if (!root_.window()->grab().save(file, "PNG")) std::fprintf(stderr, "Could not write %s\n", qPrintable(file));
  }

  VolmeraApp& root_;
  QJsonObject report_;
  QJsonArray steps_;
};

}  // namespace
}  // namespace volmera

extern "C" VOLMERA_APP_EXPORT void VolmeraAppMain(const VolmeraEngineApi* api) {
  volmera::startVolmeraApp(api, [](volmera::VolmeraApp& root) {
    // From the event loop, so that the entry point returns to the engine first.
    QTimer::singleShot(0, &root, [&root] {
      volmera::DriverRun(root).run();
      QCoreApplication::quit();
    });
  });
}

extern "C" VOLMERA_APP_EXPORT void VolmeraAppDetach() { volmera::detachVolmeraApp(); }
