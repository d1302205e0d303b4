// The whole road of a drive scan against `du -s` on the same generated tree, in one run with a
// warm cache: the native scanner walks the tree on its thread, every event goes through the
// engine's messenger (encoded with the channel codec and queued onto the UI thread, which hands
// it on undecoded) to the scan controller's feed, which reads it and merges it into the app's
// size tree on the app's background thread (the scan waits, as the program's does, while what
// it sent and the app has not yet read passes its bound), while the controller's 250 ms
// refresh feeds a live storage screen.
//
// Two trees. On the first the screen is drilled into the tree's widest folder, 300,000 files
// side by side, for the whole scan, and once the scan is over the clicks on that folder are
// timed too: opening it, a search, a kind filter (each with the turns of the event loop that
// follow it until the list shows what it asked for, the longest of them counted). The second
// is the big tree of about 3,000,000 entries, two thirds of them in one subtree, with the
// screen on the drive's root. Then a drive of ten million entries that no disk here holds: a
// stream made in memory in the scanner's own events (batches of 1,000 entries, post-order, with
// the scanner's running counts) takes the same road from the codec on, with the screen on the
// root; its ratio is against making and encoding that stream with nobody taking it, the pace of
// a scanner that never waits for a disk.
//
// Prints for each the time of both and their ratio, the app tree's memory per entry, the
// longest refresh (the controller's publication together with the screen's update, and the
// clicks), the peak resident memory of the run, the longest gap between two refreshes while
// scanning, and the longest stall of the UI thread (what a 1 ms timer saw beyond its period);
// the last line gives the worst of each.
//
//   bench_tree <tree folder> <big tree folder> [synthetic entries, 10,000,000 by default]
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
#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/core/state/provider_scope.h"
#include "app/core/state/scheduler.h"
#include "app/features/storage/scan_provider.h"
#include "app/features/storage/storage_screen.h"
#include "app/services/native_bridge_service.h"
#include "bench/common/bench_support.h"
#include "engine/app_connection.h"
#include "engine/heap_policy.h"
#include "engine/standard_codec.h"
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

  // The method channel's client, whose calls go to `scan` as the host's handlers send them.
  std::unique_ptr<engine::MethodChannelClient> MethodsOf(class ScanSource& scan);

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

// What sends the scan's events: the scanner on a tree, or a stream made in memory.
class ScanSource {
 public:
  virtual ~ScanSource() = default;
  virtual void Start() = 0;
  virtual void Stop() = 0;
};

std::unique_ptr<engine::MethodChannelClient> EngineChannels::MethodsOf(ScanSource& scan) {
  methods_.SetMethodCallHandler([&scan](const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result) {
    if (call.method == "startScan") scan.Start();
    if (call.method == "cancelScan") scan.Stop();
    result->Success(true);
  });
  return app_.CreateMethodChannel("bench/native");
}

class TreeScan final : public ScanSource {
 public:
  TreeScan(const std::shared_ptr<EngineChannels>& channel, const std::string& tree)
      : worker_([channel](const engine::EncodableValue& event) { channel->Send(event); },
                volmera_host::platform::DriveTable::FromText("", "B=" + tree), volmera_host::ScanWorker::DefaultThreads(),
                [channel](const std::function<bool()>& stopped) { channel->AwaitRoom(stopped); }) {}
  void Start() override { worker_.Start(u'B'); }
  void Stop() override { worker_.RequestStop(); }

 private:
  volmera_host::ScanWorker worker_;
};

// The events of a scan of `entries` entries below B:\, as the scanner sends them: 100 folders of
// 100 folders, each holding files named (by their count) and sized like those of the generated
// trees, every
// folder's entry after its items, batches of kScanBatchSize. `send` gets each event, after
// `awaitRoom` for a batch; stops early when `stopped` says so.
void MakeSyntheticStream(long entries, const std::function<void(const engine::EncodableValue&)>& send,
                         const std::function<void()>& awaitRoom, const std::function<bool()>& stopped) {
  using engine::EncodableList;
  using engine::EncodableMap;
  constexpr long kTop = 100;
  constexpr long kSub = 100;
  const long perFolder = std::max(1L, (entries - kTop - kTop * kSub + kTop * kSub - 1) / (kTop * kSub));
  const auto began = Clock::now();
  int64_t files = 0;
  int64_t folders = 0;
  int64_t bytes = 0;
  EncodableList batch;
  const auto add = [&](EncodableMap entry) {
    batch.emplace_back(std::move(entry));
    if (batch.size() < volmera_host::kScanBatchSize) return;
    EncodableMap event;
    event.Reserve(5);
    event.Append("type", "batch");
    event.Append("entries", std::move(batch));
    event.Append("filesScanned", files);
    event.Append("foldersScanned", folders);
    event.Append("totalBytes", bytes);
    batch = EncodableList();
    batch.reserve(volmera_host::kScanBatchSize);
    awaitRoom();
    send(engine::EncodableValue(std::move(event)));
  };
  const auto folder = [](std::string path, std::string name, int64_t size) {
    EncodableMap entry;
    entry.Reserve(6);
    entry.Append("path", std::move(path));
    entry.Append("name", std::move(name));
    entry.Append("sizeBytes", size);
    entry.Append("isDirectory", true);
    entry.Append("modifiedTime", int64_t{1700000000});
    entry.Append("isAccessible", true);
    return entry;
  };
  send(EncodableMap{{"type", "started"}, {"root", "B:\\"}});
  batch.reserve(volmera_host::kScanBatchSize);
  for (long top = 0; top < kTop && !stopped(); ++top) {
    const std::string topName = "project-" + std::to_string(top);
    const std::string topPath = "B:\\" + topName;
    ++folders;
    int64_t topBytes = 0;
    for (long sub = 0; sub < kSub && !stopped(); ++sub) {
      const std::string subName = "Folder " + std::to_string(sub);
      const std::string subPath = topPath + "\\" + subName;
      ++folders;
      int64_t subBytes = 0;
      for (long f = 0; f < perFolder; ++f) {
        const char* extension = kExtensions[(files * 7) % std::size(kExtensions)];
        std::string name = "file-" + std::to_string(files) + (*extension ? "." : "") + extension;
        // As the scanner gives it: what follows the last dot, in lower case.
        std::string sentExtension = name.find('.') == std::string::npos ? "" : name.substr(name.rfind('.') + 1);
        for (char& c : sentExtension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        const int64_t size = 1 + (f * 7919 + sub * 104729 + top) % 1'000'000;
        ++files;
        bytes += size;
        subBytes += size;
        EncodableMap entry;
        entry.Reserve(7);
        entry.Append("path", subPath + "\\" + name);
        entry.Append("name", std::move(name));
        entry.Append("sizeBytes", size);
        entry.Append("isDirectory", false);
        entry.Append("extension", std::move(sentExtension));
        entry.Append("modifiedTime", int64_t{1700000000} + f);
        entry.Append("isAccessible", true);
        add(std::move(entry));
      }
      add(folder(subPath, subName, subBytes));
      topBytes += subBytes;
    }
    add(folder(topPath, topName, topBytes));
  }
  if (stopped()) {
    send(EncodableMap{{"type", "cancelled"}});
    return;
  }
  if (!batch.empty()) {
    awaitRoom();
    send(EncodableMap{{"type", "batch"}, {"entries", std::move(batch)}, {"filesScanned", files},
                      {"foldersScanned", folders}, {"totalBytes", bytes}});
  }
  send(EncodableMap{{"type", "completed"},
                    {"totalFiles", files},
                    {"totalFolders", folders},
                    {"totalBytes", bytes},
                    {"durationMs", static_cast<int64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                            Clock::now() - began)
                                                            .count())}});
}

// The synthetic stream sent on its own thread, as the scanner's runs are.
class SyntheticScan final : public ScanSource {
 public:
  SyntheticScan(std::shared_ptr<EngineChannels> channel, long entries) : channel_(std::move(channel)), entries_(entries) {}
  ~SyntheticScan() override {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  void Start() override {
    thread_ = std::thread([this] {
      const auto stopped = [this] { return stop_.load(); };
      MakeSyntheticStream(
          entries_, [this](const engine::EncodableValue& event) { channel_->Send(event); },
          [this, stopped] { channel_->AwaitRoom(stopped); }, stopped);
    });
  }
  void Stop() override { stop_ = true; }

 private:
  std::shared_ptr<EngineChannels> channel_;
  long entries_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// The time to make and encode the synthetic stream with nobody taking it.
Clock::duration TimeSyntheticStreamAlone(long entries) {
  const auto began = Clock::now();
  size_t encoded = 0;
  MakeSyntheticStream(
      entries, [&](const engine::EncodableValue& event) { encoded += engine::EncodeValue(event).size(); }, [] {},
      [] { return false; });
  std::printf("  (the stream alone: %.1f MB encoded)\n", static_cast<double>(encoded) / 1e6);
  return Clock::now() - began;
}

// The Qt scheduler, timing every run of a periodic task: the scan's refresh is the only one.
class TimingScheduler final : public Scheduler {
 public:
  void post(Task task) override { inner_.post(std::move(task)); }
  TimerHandle oneShot(std::chrono::milliseconds delay, Task task) override { return inner_.oneShot(delay, std::move(task)); }
  void postBackground(Task task) override { inner_.postBackground(std::move(task)); }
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

// What a road's ratio is taken against.
struct Baseline {
  const char* name;  // "du -s", ...
  Clock::duration time;
};

// One scan from `makeSource` on the whole road; with `drillInto`, the screen shows that folder
// throughout and the clicks on it are timed after the scan.
RoadFigures RunRoad(QApplication& app, const Baseline& baseline,
                    const std::function<std::unique_ptr<ScanSource>(const std::shared_ptr<EngineChannels>&)>& makeSource,
                    const char* name, const std::optional<QString>& drillInto) {
  TimingScheduler timing;
  setScheduler(&timing);
  auto channel = std::make_shared<EngineChannels>();
  const std::unique_ptr<ScanSource> source = makeSource(channel);
  NativeBridgeService::instance().setChannel(channel->MethodsOf(*source));
  setScanEventChannel(channel->eventClient);

  double seconds = 0;
  double scannerSeconds = 0;
  double peakMiB = 0;
  double stall = 0;
  struct Click {
    const char* what;
    double longest;  // milliseconds: the click or a turn after it, whichever was longest
    int turns;       // of the event loop after the click, until the list showed
    double shown;    // milliseconds from the click to the list shown
  };
  std::vector<Click> clicks;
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
    // The road starts at the click on a screen already shown: its first layout and paint are
    // done before the probe starts.
    for (int turn = 0; turn < 3; ++turn) app.processEvents();
    {
      StallProbe probe;
      began = Clock::now();
      scan->startScan("B");
      app.exec();
      stall = probe.longest;
    }

    if (drillInto) {
      // The clicks on the drilled folder once its scan is over.
      // The click itself, then each turn of the event loop until the list shows what it asked
      // for (a big folder is filtered a slice a turn): the longest of them counts.
      auto timed = [&](const char* what, auto&& click) {
        const auto clicked = Clock::now();
        click();
        double longest = std::chrono::duration<double, std::milli>(Clock::now() - clicked).count();
        int turns = 0;
        while (screen.listPending()) {
          const auto turn = Clock::now();
          app.processEvents();
          longest = std::max(longest, std::chrono::duration<double, std::milli>(Clock::now() - turn).count());
          ++turns;
        }
        clicks.push_back({what, longest, turns, std::chrono::duration<double, std::milli>(Clock::now() - clicked).count()});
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
  figures.ratio = seconds / Seconds(baseline.time);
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
  std::printf("  %s: %.3f s\n", baseline.name, Seconds(baseline.time));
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
  for (const Click& click : clicks) {
    std::printf("    %-28s %.1f ms", click.what, click.longest);
    if (click.turns > 0) std::printf(" (the longest of %d turns; shown after %.1f ms)", click.turns + 1, click.shown);
    std::printf("\n");
    figures.refreshMax = std::max(figures.refreshMax, click.longest);
  }
  std::printf("  app tree: %.1f MB\n", treeBytes / 1e6);
  std::printf("  %s: ratio %.2f (volmera/%s), %.0f bytes/entry, refresh max %.1f ms, peak %.1f MiB, gap %.0f ms, "
              "stall %.1f ms (load %.1f)\n",
              name, figures.ratio, baseline.name, figures.bytesPerEntry, figures.refreshMax, figures.peakMiB, figures.gapMax,
              figures.stallMax, LoadAverage());
  std::fflush(stdout);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_tree <tree folder> <big tree folder> [synthetic entries]\n");
    return 2;
  }
  engine::KeepFreedMemoryForReuse();  // as the program does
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

  const long syntheticEntries = argc > 3 ? std::atol(argv[3]) : 10'000'000;
  // du's best of three, the tree written back and read once first, so that one slow run of it
  // decides no ratio.
  const auto onTree = [](const std::string& folder) {
    constexpr int kRounds = 3;
    Settle(folder);
    TimeDu(folder);
    Clock::duration best = Clock::duration::max();
    for (int round = 0; round < kRounds; ++round) best = std::min(best, TimeDu(folder));
    std::printf("du -s of %s: %.3f s, best of %d (%s)\n", folder.c_str(), Seconds(best), kRounds, Conditions().c_str());
    return Baseline{"du -s", best};
  };
  const auto scanOf = [](const std::string& folder) {
    return [folder](const std::shared_ptr<EngineChannels>& channel) -> std::unique_ptr<ScanSource> {
      return std::make_unique<TreeScan>(channel, folder);
    };
  };
  const RoadFigures figures[] = {
      RunRoad(app, onTree(tree), scanOf(tree), "wide", QStringLiteral("wide")),
      RunRoad(app, onTree(big), scanOf(big), "big", std::nullopt),
      RunRoad(app, Baseline{"the stream alone", TimeSyntheticStreamAlone(syntheticEntries)},
              [syntheticEntries](const std::shared_ptr<EngineChannels>& channel) -> std::unique_ptr<ScanSource> {
                return std::make_unique<SyntheticScan>(channel, syntheticEntries);
              },
              "synthetic", std::nullopt)};
  const RoadFigures& synthetic = figures[2];
  std::printf("synthetic %ldM: ratio %.2f, %.0f bytes/entry, peak %.1f MiB, gap %.0f ms, stall %.1f ms (load %.1f)\n",
              syntheticEntries / 1'000'000, synthetic.ratio, synthetic.bytesPerEntry, synthetic.peakMiB, synthetic.gapMax,
              synthetic.stallMax, LoadAverage());
  RoadFigures worst;  // of the two trees on disk, as before the synthetic stream
  for (const RoadFigures& f : {figures[0], figures[1]}) {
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
