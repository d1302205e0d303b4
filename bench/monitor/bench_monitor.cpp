// The system monitor's cost on the UI thread at its 1-second interval. The real controller
// polls the real native sampler of this machine, which runs on a worker thread, its answer
// encoded with the channel codec and queued back onto the UI thread as the engine carries it,
// and feeds a shown monitor screen. Every poll's UI-thread time is the sum of:
// - the timer's tick that asks (the call is encoded and handed to the worker),
// - the answer's delivery (decoding it and handing it to the bridge),
// - the tasks the answer runs through the scheduler (parsing the snapshot, publishing the new
//   state, the screen updating its widgets in place),
// - the window's next paint after the new state.
// Beside the wall time it prints the UI thread's processor time: on a busy machine a poll also
// waits, while the sampling thread it woke runs in its place.
// Each of the five tabs is shown for a number of polls; the figures are printed per tab, and
// then the time the native sampler itself takes on its worker for one snapshot.
//
//   bench_monitor [polls per tab]    (6 by default: half a minute in all)

#include <QApplication>
#include <QMetaObject>
#include <QTabBar>
#include <QThreadPool>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "app/app/app_routes.h"
#include "app/core/router/app_router.h"
#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/core/theme/app_theme.h"
#include "app/features/monitor/monitor_screen.h"
#include "app/features/monitor/system_monitor_provider.h"
#include "app/services/native_bridge_service.h"
#include "engine/standard_codec.h"
#include "native/services/drives/drive_info.h"
#include "native/services/metrics/system_metrics.h"

namespace {

using namespace volmera;
using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point began) {
  return std::chrono::duration<double, std::milli>(Clock::now() - began).count();
}

// The processor time this thread has had, in milliseconds: a part that takes much longer on
// the wall than on the processor was waiting (preempted by a thread it woke, on a busy machine).
double threadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// What one poll cost the UI thread, in milliseconds, by part.
struct PollCost {
  double tick = 0;
  double delivery = 0;
  double tasks = 0;
  double paint = 0;
  double processor = 0;  // of all four parts
  double total() const { return tick + delivery + tasks + paint; }
};

// The poll being measured: opened by the timer's tick, closed by the first paint after the
// state it brought was published.
struct Meter {
  bool open = false;
  bool published = false;
  PollCost current;
  std::vector<PollCost> polls;

  void close() {
    polls.push_back(current);
    current = {};
    open = false;
    published = false;
  }
};
Meter meter;

// The native sampler's time per snapshot on the worker, in milliseconds.
std::mutex samplesMutex;
std::vector<double> samplerTimes;

// The native side as the engine runs it: each service on a worker, its answer encoded there and
// decoded on the UI thread.
class WorkerChannel final : public engine::MethodChannelClient {
 public:
  void InvokeMethod(const std::string& method, const engine::EncodableValue& arguments,
                    std::function<void(engine::MethodReply)> onReply) override {
    auto call = std::make_shared<engine::ByteBuffer>(engine::EncodeMethodCall(method, arguments));
    QThreadPool::globalInstance()->start([call, onReply = std::move(onReply)] {
      engine::Decoded<engine::MethodCall> decoded = engine::DecodeMethodCall(*call);
      engine::EncodableValue value;
      if (decoded && decoded.value->method == "getSystemMetrics") {
        const auto began = Clock::now();
        value = engine::EncodableValue(volmera_host::CollectSystemMetrics());
        const double took = millisecondsSince(began);
        std::lock_guard lock(samplesMutex);
        samplerTimes.push_back(took);
      } else if (decoded && decoded.value->method == "getDrives") {
        value = engine::EncodableValue(volmera_host::GetDrives());
      }
      auto answer = std::make_shared<engine::ByteBuffer>(engine::EncodeSuccessEnvelope(value));
      QMetaObject::invokeMethod(qApp, [onReply, answer] {
        const auto began = Clock::now();
        const double processorBegan = threadMilliseconds();
        engine::Decoded<engine::MethodReply> reply = engine::DecodeEnvelope(*answer);
        onReply(reply ? std::move(*reply.value) : engine::MethodReply{});
        if (meter.open) {
          meter.current.delivery += millisecondsSince(began);
          meter.current.processor += threadMilliseconds() - processorBegan;
        }
      }, Qt::QueuedConnection);
    });
  }
};

// The Qt scheduler, timing the monitor's tick and the tasks that run while a poll is open.
class TimingScheduler final : public Scheduler {
 public:
  void post(Task task) override {
    inner_.post([task = std::move(task)] {
      const auto began = Clock::now();
      const double processorBegan = threadMilliseconds();
      task();
      if (meter.open) {
        meter.current.tasks += millisecondsSince(began);
        meter.current.processor += threadMilliseconds() - processorBegan;
      }
    });
  }
  TimerHandle oneShot(std::chrono::milliseconds delay, Task task) override { return inner_.oneShot(delay, std::move(task)); }
  void postBackground(Task task) override { inner_.postBackground(std::move(task)); }
  TimerHandle periodic(std::chrono::milliseconds period, Task task) override {
    // The monitor's poll timer is the only periodic one while its screen is shown.
    return inner_.periodic(period, [task = std::move(task)] {
      if (meter.open) meter.close();  // its paint never came: nothing was published
      meter.open = true;
      const auto began = Clock::now();
      const double processorBegan = threadMilliseconds();
      task();
      meter.current.tick += millisecondsSince(began);
      meter.current.processor += threadMilliseconds() - processorBegan;
    });
  }

 private:
  QtScheduler inner_;
};

// Times the window's paints; the first one after a poll's state was published ends the poll.
class TimingApplication final : public QApplication {
 public:
  using QApplication::QApplication;
  QWidget* window = nullptr;

  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest || receiver != window || !meter.published) {
      return QApplication::notify(receiver, event);
    }
    const auto began = Clock::now();
    const double processorBegan = threadMilliseconds();
    const bool handled = QApplication::notify(receiver, event);
    meter.current.paint += millisecondsSince(began);
    meter.current.processor += threadMilliseconds() - processorBegan;
    meter.close();
    return handled;
  }
};

double percentile(std::vector<double> values, double p) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t index = std::min(values.size() - 1, static_cast<size_t>(p * static_cast<double>(values.size() - 1) + 0.5));
  return values[index];
}

}  // namespace

int main(int argc, char** argv) {
  const int pollsPerTab = argc > 1 ? std::max(1, std::atoi(argv[1])) : 6;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  TimingApplication app(argc, argv);
  TimingScheduler timing;
  setScheduler(&timing);
  NativeBridgeService::instance().setChannel(std::make_unique<WorkerChannel>());

  std::vector<std::pair<QString, std::vector<PollCost>>> tabs;
  {
    ProviderScope scope;
    AppRouter router(appRoutes());
    MonitorScreen screen(scope, router);
    applyTheme(&screen, AppTheme::dark());
    screen.resize(1280, 800);
    screen.show();
    app.window = &screen;
    Subscription published = scope.watch(systemMonitorProvider, [](const SystemMonitorState&) {
      if (meter.open) meter.published = true;
    });
    for (int tab = 0; tab < screen.tabBar()->count(); ++tab) {
      screen.tabBar()->setCurrentIndex(tab);
      meter = {};
      // The first poll after a tab switch also lays out the tab shown for the first time.
      while (static_cast<int>(meter.polls.size()) < pollsPerTab + 1) app.processEvents(QEventLoop::WaitForMoreEvents);
      meter.polls.erase(meter.polls.begin());
      tabs.emplace_back(screen.tabBar()->tabText(tab).replace("&&", "&"), meter.polls);
    }
    app.window = nullptr;
  }
  NativeBridgeService::instance().setChannel(nullptr);
  setScheduler(nullptr);

  std::printf("monitor poll cost on the UI thread at the 1 s interval, %d polls per tab (target: under 5 ms)\n",
              pollsPerTab);
  std::printf("%-28s %9s %9s %9s %9s   %s\n", "tab", "median", "p90", "max", "max cpu",
              "median parts: tick / delivery / tasks / paint");
  double worst = 0;
  for (const auto& [name, polls] : tabs) {
    std::vector<double> totals, ticks, deliveries, tasks, paints, processor;
    for (const PollCost& poll : polls) {
      processor.push_back(poll.processor);
      totals.push_back(poll.total());
      ticks.push_back(poll.tick);
      deliveries.push_back(poll.delivery);
      tasks.push_back(poll.tasks);
      paints.push_back(poll.paint);
    }
    worst = std::max(worst, percentile(totals, 1.0));
    std::printf("%-28s %6.2f ms %6.2f ms %6.2f ms %6.2f ms   %.2f / %.2f / %.2f / %.2f ms\n", name.toUtf8().constData(),
                percentile(totals, 0.5), percentile(totals, 0.9), percentile(totals, 1.0), percentile(processor, 1.0),
                percentile(ticks, 0.5),
                percentile(deliveries, 0.5), percentile(tasks, 0.5), percentile(paints, 0.5));
  }
  {
    std::lock_guard lock(samplesMutex);
    std::printf("native sampler on its worker, %zu snapshots: median %.2f ms, max %.2f ms\n", samplerTimes.size(),
                percentile(samplerTimes, 0.5), percentile(samplerTimes, 1.0));
  }
  std::printf("longest poll: %.2f ms (%s the 5 ms target)\n", worst, worst < 5 ? "within" : "OVER");
  return 0;
}
