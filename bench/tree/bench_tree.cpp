// The whole road of a drive scan against `du -s` on the same generated tree, in one run with a
// warm cache: the native scanner walks the tree on its thread, every event goes through the
// engine's messenger (encoded with the channel codec, queued onto the UI thread and decoded
// there; the scan waits, as the program's does, while what it sent and the app has not taken
// passes its bound) and is merged by the scan controller into the app's size tree, while the controller's
// 250 ms refresh feeds a live storage screen.
//
// Two trees. On the first the screen is drilled into the tree's widest folder, 300,000 files
// side by side, for the whole scan, and once the scan is over the clicks on that folder are
// timed too: opening it, a search, a kind filter. The second is the big tree of about 3,000,000
// entries, two thirds of them in one subtree, with the screen on the drive's root.
//
// Prints for each the time of both and their ratio, the app tree's memory per entry, the
// longest refresh (the controller's publication together with the screen's update, and the
// clicks), the peak resident memory of the run, the longest gap between two refreshes while
// scanning, and the longest stall of the UI thread (what a 1 ms timer saw beyond its period);
// the last line gives the worst of each.
//
//   bench_tree <tree folder> <big tree folder>
//       (the first is generated once: 1,300,000 files in 102,051 folders and a folder of 300,000;
//       the big one is shared with the scan benchmark)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/features/storage/scan_provider.h"
#include "app/features/storage/storage_screen.h"
#include "app/services/native_bridge_service.h"
#include "bench/common/bench_support.h"
#include "engine/app_connection.h"
#include "engine/host/binary_messenger.h"
#include "engine/host/engine_api_binding.h"
#include "engine/host/event_channel.h"
#include "engine/host/messenger_state.h"
#include "engine/host/method_channel.h"
#include "native/platform/drive_table.h"
#include "native/plugin/scan_sink.h"
#include "native/services/scanner/scan_worker.h"

namespace {

using namespace volmera;
using namespace volmera_bench;

constexpr long kWideFolderFiles = 300'000;

// The two channels as the engine carries them, each way through its messenger: the app's
// startScan and cancelScan reach the worker after what the app sent before them (its listen),
// and the scan thread sends each event through the host's sink, which encodes it and queues
// the bytes with the messenger's other deliveries; the app's end decodes them on the UI thread.
class EngineChannels {
 public:
  EngineChannels()
      : state_(engine::MessengerState::Create()),
        messenger_(state_),
        methods_(&messenger_, "bench/native"),
        events_(&messenger_, "bench/scan"),
        app_(engine::EngineApiBinding::Create(state_, {}, nullptr)->api()) {
    events_.SetStreamHandler(engine::StreamHandler{
        [this](const engine::EncodableValue&, std::unique_ptr<engine::EventSink> sink)
            -> std::optional<engine::StreamHandlerError> {
          sink_.Set(std::move(sink));
          return std::nullopt;
        },
        [this](const engine::EncodableValue&) -> std::optional<engine::StreamHandlerError> {
          sink_.Set(nullptr);
          return std::nullopt;
        }});
    eventClient = app_.CreateEventChannel("bench/scan");
  }
  ~EngineChannels() { state_->Shutdown(); }

  // The method channel's client, whose calls go to `worker` as the host's handlers send them.
  std::unique_ptr<engine::MethodChannelClient> MethodsOf(volmera_host::ScanWorker& worker) {
    methods_.SetMethodCallHandler([&worker](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
      if (call.method == "startScan") worker.Start(u'B');
      if (call.method == "cancelScan") worker.RequestStop();
      result->Success(true);
    });
    return app_.CreateMethodChannel("bench/native");
  }

  // Scan thread.
  void Send(const engine::EncodableValue& event) {
    lastSent = Clock::now();
    sink_.Send(event);
  }
  void AwaitRoom(const std::function<bool()>& stopped) { sink_.AwaitRoom(stopped); }

  std::shared_ptr<engine::EventChannelClient> eventClient;
  std::atomic<Clock::time_point> lastSent{};

 private:
  std::shared_ptr<engine::MessengerState> state_;
  engine::BinaryMessenger messenger_;
  engine::MethodChannel methods_;
  engine::EventChannel events_;
  engine::AppConnection app_;
  volmera_host::ScanSink sink_;  // as the program's plugin holds it
};

// The Qt scheduler, timing every run of a periodic task: the scan's refresh is the only one.
class TimingScheduler final : public Scheduler {
 public:
  void post(Task task) override { inner_.post(std::move(task)); }
  TimerHandle oneShot(std::chrono::milliseconds delay, Task task) override { return inner_.oneShot(delay, std::move(task)); }
  TimerHandle periodic(std::chrono::milliseconds period, Task task) override {
    return inner_.periodic(period, [this, task = std::move(task)] {
      const auto began = Clock::now();
      task();
      durations.push_back(std::chrono::duration<double, std::milli>(Clock::now() - began).count());
      starts.push_back(began);
    });
  }
  std::vector<double> durations;  // milliseconds, in order
  std::vector<Clock::time_point> starts;

 private:
  QtScheduler inner_;
};

// How long the UI thread kept a 1 ms timer waiting beyond its period, at most.
class StallProbe {
 public:
  StallProbe() {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    QObject::connect(&timer_, &QTimer::timeout, [this] {
      const auto now = Clock::now();
      longest = std::max(longest, std::chrono::duration<double, std::milli>(now - last_).count() - 1.0);
      last_ = now;
    });
    last_ = Clock::now();
    timer_.start();
  }
  double longest = 0;  // milliseconds

 private:
  QTimer timer_;
  Clock::time_point last_;
};

struct RoadFigures {
  double ratio = 0;
  double bytesPerEntry = 0;
  double refreshMax = 0;  // milliseconds, clicks included
  double peakMiB = 0;
  double gapMax = 0;    // milliseconds
  double stallMax = 0;  // milliseconds
};

// One scan of `tree` on the whole road; with `drillInto`, the screen shows that folder
// throughout and the clicks on it are timed after the scan.
RoadFigures RunRoad(QApplication& app, const std::string& tree, const char* name, const std::optional<QString>& drillInto) {
  TimeDu(tree);  // warms the cache
  const Clock::duration du = TimeDu(tree);

  TimingScheduler timing;
  setScheduler(&timing);
  auto channel = std::make_shared<EngineChannels>();
  volmera_host::ScanWorker worker(
      [channel](const engine::EncodableValue& event) { channel->Send(event); },
      volmera_host::platform::DriveTable::FromText("", "B=" + tree), volmera_host::ScanWorker::DefaultThreads(),
      [channel](const std::function<bool()>& stopped) { channel->AwaitRoom(stopped); });
  NativeBridgeService::instance().setChannel(channel->MethodsOf(worker));
  setScanEventChannel(channel->eventClient);

  double seconds = 0;
  double scannerSeconds = 0;
  double peakMiB = 0;
  double stall = 0;
  std::vector<std::pair<const char*, double>> clicks;  // milliseconds
  int64_t drilledItems = 0;
  size_t treeBytes = 0;
  int64_t entries = 0;
  Clock::time_point began;
  Clock::time_point ended;
  {
    ProviderScope scope;
    auto scan = scope.read(scanProvider);
    StorageScreen screen(scope);
    screen.resize(1280, 800);
    screen.show();
    FileNode drilled;
    if (drillInto) {
      drilled.path = QStringLiteral("B:\\") + *drillInto;
      drilled.name = *drillInto;
      drilled.isDirectory = true;
      screen.open(drilled);  // every refresh of the scan then shows that folder
    }
    Subscription done = scan->listen([&](const ScanState& state) {
      if (state.phase == ScanPhase::scanning) return;
      ended = Clock::now();
      seconds = Seconds(ended - began);
      scannerSeconds = Seconds(channel->lastSent.load() - began);
      entries = state.totalFiles + state.totalFolders;
      treeBytes = scan->treeMemoryBytes();
      peakMiB = PeakMemoryMiB();
      app.quit();
    });
    ResetPeakMemory();
    {
      StallProbe probe;
      began = Clock::now();
      scan->startScan("B");
      app.exec();
      stall = probe.longest;
    }

    if (drillInto) {
      // The clicks on the drilled folder once its scan is over.
      auto timed = [&](const char* what, auto&& click) {
        const auto clicked = Clock::now();
        click();
        clicks.emplace_back(what, std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());
      };
      timed("back to the root", [&] { screen.breadcrumb(-1); });
      timed("open the wide folder", [&] { screen.open(drilled); });
      timed("search \"item-12\"", [&] { screen.searchChanged(QStringLiteral("item-12")); });
      timed("filter Videos", [&] { screen.categoryChanged(QStringLiteral("video")); });
      timed("filter All, search cleared", [&] {
        screen.categoryChanged(QStringLiteral("all"));
        screen.searchChanged(QString());
      });
      drilledItems = screen.currentFolder(0).count;
    }
  }
  NativeBridgeService::instance().setChannel(nullptr);
  setScanEventChannel(nullptr);
  setScheduler(nullptr);

  RoadFigures figures;
  figures.ratio = seconds / Seconds(du);
  figures.bytesPerEntry = entries > 0 ? static_cast<double>(treeBytes) / static_cast<double>(entries) : 0;
  figures.peakMiB = peakMiB;
  figures.stallMax = stall;
  // From the start to the first refresh, between two, and from the last to the end.
  Clock::time_point previous = began;
  for (const Clock::time_point start : timing.starts) {
    figures.gapMax = std::max(figures.gapMax, std::chrono::duration<double, std::milli>(start - previous).count());
    previous = start;
  }
  figures.gapMax = std::max(figures.gapMax, std::chrono::duration<double, std::milli>(ended - previous).count());

  std::printf("%s tree: %lld entries\n", name, static_cast<long long>(entries));
  std::printf("  du -s:   %.3f s\n", Seconds(du));
  std::printf("  volmera: %.3f s (scan, codec, channel, merge; the scanner sent its last event at %.3f s)\n", seconds,
              scannerSeconds);
  std::vector<double> sorted = timing.durations;
  std::sort(sorted.begin(), sorted.end());
  figures.refreshMax = sorted.empty() ? 0 : sorted.back();
  if (!sorted.empty()) {
    std::printf("  refresh: %zu runs while scanning%s: median %.1f ms, first %.1f ms, max %.1f ms\n", sorted.size(),
                drillInto ? ", drilled into the wide folder" : ", on the root", sorted[sorted.size() / 2],
                timing.durations.front(), figures.refreshMax);
  }
  if (drillInto) std::printf("  wide folder: %lld items\n", static_cast<long long>(drilledItems));
  for (const auto& [what, ms] : clicks) {
    std::printf("    %-28s %.1f ms\n", what, ms);
    figures.refreshMax = std::max(figures.refreshMax, ms);
  }
  std::printf("  app tree: %.1f MB\n", treeBytes / 1e6);
  std::printf("  %s: ratio %.2f (volmera/du), %.0f bytes/entry, refresh max %.1f ms, peak %.1f MiB, gap %.0f ms, "
              "stall %.1f ms (load %.1f)\n",
              name, figures.ratio, figures.bytesPerEntry, figures.refreshMax, figures.peakMiB, figures.gapMax,
              figures.stallMax, LoadAverage());
  std::fflush(stdout);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_tree <tree folder> <big tree folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  QApplication app(argc, argv);
  const std::string tree = std::filesystem::absolute(argv[1]).lexically_normal().string();
  const std::string big = std::filesystem::absolute(argv[2]).lexically_normal().string();
  if (!std::filesystem::is_directory(tree)) {
    std::printf("generating %s ...\n", tree.c_str());
    std::fflush(stdout);
    GenerateTree(tree, 50, 20);
  }
  const std::string wide = tree + "/wide";
  if (!std::filesystem::is_directory(wide)) {
    std::printf("generating %s ...\n", wide.c_str());
    std::fflush(stdout);
    GenerateWideFolder(wide, kWideFolderFiles);
  }
  if (!std::filesystem::is_directory(big)) {
    std::printf("generating %s ...\n", big.c_str());
    std::fflush(stdout);
    GenerateBigTree(big);
  }

  const RoadFigures figures[] = {RunRoad(app, tree, "wide", QStringLiteral("wide")),
                                 RunRoad(app, big, "big", std::nullopt)};
  RoadFigures worst;
  for (const RoadFigures& f : figures) {
    worst.ratio = std::max(worst.ratio, f.ratio);
    worst.bytesPerEntry = std::max(worst.bytesPerEntry, f.bytesPerEntry);
    worst.refreshMax = std::max(worst.refreshMax, f.refreshMax);
    worst.peakMiB = std::max(worst.peakMiB, f.peakMiB);
    worst.gapMax = std::max(worst.gapMax, f.gapMax);
    worst.stallMax = std::max(worst.stallMax, f.stallMax);
  }
  std::printf("tree: ratio %.2f (volmera/du), %.0f bytes/entry, refresh max %.1f ms, peak %.1f MiB, gap %.0f ms, "
              "stall %.1f ms\n",
              worst.ratio, worst.bytesPerEntry, worst.refreshMax, worst.peakMiB, worst.gapMax, worst.stallMax);
  return 0;
}
