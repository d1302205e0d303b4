// The whole road of one drive scan against `du -s` on the same generated tree, in one run with
// a warm cache: the native scanner walks the tree on its thread, every event is encoded with the
// channel codec and queued onto the UI thread, decoded there and merged by the scan controller
// into the app's size tree, while the controller's 250 ms refresh feeds a live storage screen.
//
// Prints the time of both, their ratio, the app tree's memory per entry and the longest
// refresh (the controller's publication together with the screen's update). The screen is
// drilled into the tree's widest folder, 300,000 files side by side, for the whole scan, and
// once the scan is over the clicks on that folder are timed too: opening it, a search, a kind
// filter; the refresh figure is the longest of all.
//
//   bench_tree <tree folder>    (generated there once: 1,300,000 files in 102,051 folders)

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QMetaObject>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/features/storage/scan_provider.h"
#include "app/features/storage/storage_screen.h"
#include "app/services/native_bridge_service.h"
#include "bench/common/bench_support.h"
#include "engine/standard_codec.h"
#include "native/platform/drive_table.h"
#include "native/services/scanner/scan_worker.h"

namespace {

using namespace volmera;
using namespace volmera_bench;

constexpr long kWideFolderFiles = 300'000;

// The scan channel as the engine carries it: the scan thread encodes each event and queues the
// bytes onto the UI thread, which decodes them and hands them to the listener.
class QueuedScanChannel final : public engine::EventChannelClient {
 public:
  void Listen(EventHandler onEvent, ErrorHandler) override { onEvent_ = std::move(onEvent); }
  void Cancel() override { onEvent_ = nullptr; }

  // Scan thread.
  void Send(const engine::EncodableValue& event) {
    auto bytes = std::make_shared<engine::ByteBuffer>(engine::EncodeValue(event));
    lastSent = Clock::now();
    QMetaObject::invokeMethod(qApp, [this, bytes] {
      engine::Decoded<engine::EncodableValue> decoded = engine::DecodeValue(*bytes);
      if (decoded && onEvent_) onEvent_(*decoded.value);
    }, Qt::QueuedConnection);
  }

 private:
  EventHandler onEvent_;

 public:
  std::atomic<Clock::time_point> lastSent{};
};

// The method channel: startScan and cancelScan go to the worker, as the host's handlers do.
class WorkerChannel final : public engine::MethodChannelClient {
 public:
  explicit WorkerChannel(volmera_host::ScanWorker& worker) : worker_(worker) {}
  void InvokeMethod(const std::string& method, const engine::EncodableValue&,
                    std::function<void(engine::MethodReply)> onReply) override {
    if (method == "startScan") worker_.Start(u'B');
    if (method == "cancelScan") worker_.RequestStop();
    engine::MethodReply reply{engine::MethodReply::Kind::kSuccess, engine::EncodableValue(true), "", "", {}};
    QMetaObject::invokeMethod(qApp, [onReply, reply] { onReply(reply); }, Qt::QueuedConnection);
  }

 private:
  volmera_host::ScanWorker& worker_;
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
    });
  }
  std::vector<double> durations;  // milliseconds, in order

 private:
  QtScheduler inner_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_tree <tree folder>\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  QApplication app(argc, argv);
  const std::string tree = std::filesystem::absolute(argv[1]).lexically_normal().string();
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

  TimeDu(tree);  // warms the cache
  const Clock::duration du = TimeDu(tree);

  TimingScheduler timing;
  setScheduler(&timing);
  auto channel = std::make_shared<QueuedScanChannel>();
  volmera_host::ScanWorker worker([channel](const engine::EncodableValue& event) { channel->Send(event); },
                                  volmera_host::platform::DriveTable::FromText("", "B=" + tree));
  NativeBridgeService::instance().setChannel(std::make_unique<WorkerChannel>(worker));
  setScanEventChannel(channel);

  double seconds = 0;
  double scannerSeconds = 0;
  std::vector<std::pair<const char*, double>> clicks;  // milliseconds
  int64_t wideItems = 0;
  size_t treeBytes = 0;
  int64_t entries = 0;
  {
    ProviderScope scope;
    auto scan = scope.read(scanProvider);
    StorageScreen screen(scope);
    screen.resize(1280, 800);
    screen.show();
    FileNode wideFolder;
    wideFolder.path = QStringLiteral("B:\\wide");
    wideFolder.name = QStringLiteral("wide");
    wideFolder.isDirectory = true;
    screen.open(wideFolder);  // every refresh of the scan then shows the wide folder
    const auto began = Clock::now();
    Subscription done = scan->listen([&](const ScanState& state) {
      if (state.phase == ScanPhase::scanning) return;
      seconds = Seconds(Clock::now() - began);
      scannerSeconds = Seconds(channel->lastSent.load() - began);
      entries = state.totalFiles + state.totalFolders;
      treeBytes = scan->treeMemoryBytes();
      app.quit();
    });
    scan->startScan("B");
    app.exec();

    // The clicks on the wide folder once its scan is over.
    auto timed = [&](const char* what, auto&& click) {
      const auto clicked = Clock::now();
      click();
      clicks.emplace_back(what, std::chrono::duration<double, std::milli>(Clock::now() - clicked).count());
    };
    timed("back to the root", [&] { screen.breadcrumb(-1); });
    timed("open the wide folder", [&] { screen.open(wideFolder); });
    timed("search \"item-12\"", [&] { screen.searchChanged(QStringLiteral("item-12")); });
    timed("filter Videos", [&] { screen.categoryChanged(QStringLiteral("video")); });
    timed("filter All, search cleared", [&] {
      screen.categoryChanged(QStringLiteral("all"));
      screen.searchChanged(QString());
    });
    wideItems = screen.currentFolder(0).count;
  }
  NativeBridgeService::instance().setChannel(nullptr);
  setScanEventChannel(nullptr);
  setScheduler(nullptr);

  const double perEntry = entries > 0 ? static_cast<double>(treeBytes) / static_cast<double>(entries) : 0;
  std::printf("tree: %lld entries\n", static_cast<long long>(entries));
  std::printf("du -s:   %.3f s\n", Seconds(du));
  std::printf("volmera: %.3f s (scan, codec, channel, merge; the scanner sent its last event at %.3f s)\n", seconds,
              scannerSeconds);
  std::vector<double> sorted = timing.durations;
  std::sort(sorted.begin(), sorted.end());
  double longest = sorted.empty() ? 0 : sorted.back();
  if (!sorted.empty()) {
    std::printf("refresh: %zu runs while scanning, drilled into the wide folder: median %.1f ms, first %.1f ms, "
                "max %.1f ms\n",
                sorted.size(), sorted[sorted.size() / 2], timing.durations.front(), longest);
  }
  std::printf("wide folder: %lld items\n", static_cast<long long>(wideItems));
  for (const auto& [what, ms] : clicks) {
    std::printf("  %-28s %.1f ms\n", what, ms);
    longest = std::max(longest, ms);
  }
  std::printf("app tree: %.1f MB\n", treeBytes / 1e6);
  std::printf("tree: ratio %.2f (volmera/du), %.0f bytes/entry, refresh max %.1f ms\n", seconds / Seconds(du), perEntry,
              longest);
  return 0;
}
