// One "recyclePaths" call with many paths (5,000 by default), against `gio trash` of as many
// files in the same run, and `mv` of as many into one folder, the least any move costs.
// Then the app road: 2,000 files selected on the search screen (the real screen, notifier and
// bridge over the engine's channels to the host's plugin), timed from the click on "Recycle
// Selected" to the list without them, against `gio trash` of 2,000 files; and the same while
// another process writes 1 GB to the same disk. A search lists at most 1,000 hits, so the
// 2,000 files are two selections of 1,000, one after the other, and their times add up.
// Everything happens below the work folder, on the disk it lives on (never tmpfs when it is
// the build's): its own home, home trash and drive D.
//
//   bench_recycle <work folder> [paths]
#include <QApplication>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <fcntl.h>
#include <sys/vfs.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "app/core/state/provider_scope.h"
#include "app/features/search/search_provider.h"
#include "app/features/search/search_screen.h"
#include "app/services/native_bridge_service.h"
#include "app/widgets/modal_overlay.h"
#include "app/widgets/row_list.h"
#include "bench/common/bench_support.h"
#include "engine/app_connection.h"
#include "engine/channel_contract.h"
#include "engine/encodable_value.h"
#include "engine/host/binary_messenger.h"
#include "engine/host/engine_api_binding.h"
#include "engine/host/messenger_state.h"
#include "engine/host/plugin_registrar.h"
#include "native/plugin/volmera_plugin.h"
#include "native/services/recycle/recycle_bin.h"

namespace fs = std::filesystem;
using volmera_bench::Clock;
using volmera_bench::Conditions;
using volmera_bench::Seconds;
using volmera_bench::Settle;

namespace {

void MakeFiles(const fs::path& folder, int count) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  for (int i = 0; i < count; ++i) {
    const std::string name = (folder / ("file-" + std::to_string(i) + ".txt")).string();
    const int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || write(fd, "x", 1) != 1) {
      std::perror(name.c_str());
      std::exit(1);
    }
    close(fd);
  }
  Settle(folder);
}

Clock::duration TimeMv(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  fs::create_directories(to);
  std::vector<std::string> arguments = {"mv", "-t", to.string()};
  for (const auto& entry : fs::directory_iterator(from)) arguments.push_back(entry.path().string());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const auto began = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "mv", nullptr, nullptr, argv.data(), environ) != 0) return Clock::duration::zero();
  int status = 0;
  waitpid(child, &status, 0);
  return Clock::now() - began;
}

// The kind of file system `path` is on, as the kernel names its magic number.
const char* FileSystemOf(const fs::path& path) {
  struct statfs info {};
  if (statfs(path.c_str(), &info) != 0) return "unknown";
  switch (static_cast<unsigned long>(info.f_type)) {
    case 0x01021994: return "tmpfs";
    case 0xEF53: return "ext2/3/4";
    case 0x9123683E: return "btrfs";
    case 0x58465342: return "xfs";
    case 0x794C7630: return "overlayfs";
    default: return "other";
  }
}

// `gio trash` of every file in `folder` in one run, into the work folder's home trash.
std::optional<Clock::duration> TimeGioTrash(const fs::path& folder) {
  std::vector<std::string> arguments = {"gio", "trash"};
  for (const auto& entry : fs::directory_iterator(folder)) arguments.push_back(entry.path().string());
  return volmera_bench::TimeIfInstalled(std::move(arguments));
}

// Lets the event loop run until `done()` holds; false when it still doesn't after `limit`.
template <typename Done>
bool RunUntil(Done done, std::chrono::seconds limit = std::chrono::seconds(120)) {
  const auto until = Clock::now() + limit;
  while (!done()) {
    if (Clock::now() > until) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// The app as it runs in the program: its bridge on the engine's method channel, whose calls the
// host's plugin answers from its workers.
class AppRoad {
 public:
  AppRoad()
      : state_(engine::MessengerState::Create()),
        registrar_(std::make_unique<engine::PluginRegistrar>("VolmeraPlugin", engine::BinaryMessenger(state_))) {
    volmera_host::VolmeraPlugin::Register(registrar_.get());
    engine::AppConnection app(engine::EngineApiBinding::Create(state_, {}, nullptr)->api());
    volmera::NativeBridgeService::instance().setChannel(app.CreateMethodChannel(engine::channel::kNative));
  }
  ~AppRoad() {
    volmera::NativeBridgeService::instance().setChannel(nullptr);
    registrar_.reset();
    state_->Shutdown();
  }

  // Searches `folder` (channel form) for "file" on the search screen, ticks every hit with
  // Select All and recycles them: the time from the click on "Recycle Selected" to the list
  // without them. None when a step did not come, or the list does not hold `hits` hits.
  std::optional<Clock::duration> RecycleEveryHit(const QString& folder, size_t hits) {
    volmera::ProviderScope scope;
    volmera::SearchScreen screen(scope);
    screen.resize(1280, 860);
    screen.show();
    const auto rows = [&] { return screen.hitList()->rowModel().rows().size(); };
    const auto listed = [&] {
      return !scope.read(volmera::searchProvider)->state().isSearching && screen.bodyName() == "results";
    };
    screen.folderField()->setText(folder);
    screen.queryField()->setText("file");
    screen.actionButton()->click();
    // The typing wait may start the same search once more: both must be over.
    if (!RunUntil(listed)) return std::nullopt;
    const auto settled = Clock::now() + std::chrono::milliseconds(600);
    RunUntil([&] { return Clock::now() > settled; });
    if (!RunUntil(listed) || rows() != hits) {
      std::fprintf(stderr, "the search listed %zu hits, not %zu\n", rows(), hits);
      return std::nullopt;
    }
    screen.selectAllButton()->click();
    QCoreApplication::processEvents();

    const auto began = Clock::now();
    screen.recycleSelectedButton()->click();
    auto* dialog = screen.findChild<volmera::ConfirmDialog*>("confirmBatchDelete");
    if (dialog == nullptr) return std::nullopt;
    dialog->confirmButton()->click();
    if (!RunUntil([&] { return rows() == 0; })) return std::nullopt;
    return Clock::now() - began;
  }

 private:
  std::shared_ptr<engine::MessengerState> state_;
  std::unique_ptr<engine::PluginRegistrar> registrar_;
};

// The app road over two folders of 1,000 files each: the sum of both times, or none.
std::optional<Clock::duration> TimeAppRoad(AppRoad& road, const fs::path& drive, int perFolder) {
  Clock::duration total{};
  for (const char* folder : {"road-1", "road-2"}) {
    MakeFiles(drive / folder, perFolder);
    const std::optional<Clock::duration> time =
        road.RecycleEveryHit(QString("D:\\") + folder, static_cast<size_t>(perFolder));
    if (!time) return std::nullopt;
    total += *time;
    if (!fs::is_empty(drive / folder)) {
      std::fprintf(stderr, "%s: files were left behind\n", folder);
      return std::nullopt;
    }
  }
  return total;
}

// Another process that writes 1 GB to `file` while it lives (then it is removed).
class DiskWriter {
 public:
  explicit DiskWriter(const fs::path& file) : file_(file) {
    std::vector<std::string> arguments = {"dd", "if=/dev/zero", "of=" + file.string(), "bs=1M", "count=1024",
                                          "status=none"};
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    if (posix_spawnp(&child_, "dd", nullptr, nullptr, argv.data(), environ) != 0) child_ = 0;
    // Until its dirty pages are what the disk has to deal with.
    while (child_ != 0 && (!fs::exists(file_) || fs::file_size(file_) < (64u << 20))) usleep(10'000);
  }
  ~DiskWriter() {
    if (child_ != 0) waitpid(child_, nullptr, 0);
    std::error_code ignored;
    fs::remove(file_, ignored);
  }
  bool running() const { return child_ != 0; }
  // Whether it was still writing: a road that outlasts the writer did not run beside it all along.
  bool stillWriting() const { return child_ != 0 && waitpid(child_, nullptr, WNOHANG) == 0; }

 private:
  fs::path file_;
  pid_t child_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_recycle <work folder> [paths]\n");
    return 2;
  }
  const fs::path work = fs::absolute(argv[1]);
  const int count = argc > 2 ? std::atoi(argv[2]) : 5000;
  const fs::path drive = work / "drive";
  const fs::path home = drive / "home";
  fs::remove_all(drive);
  fs::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
  setenv("VOLMERA_SUBST", ("D=" + drive.string()).c_str(), 1);

  MakeFiles(drive / "files", count);
  std::vector<std::string> paths;
  for (int i = 0; i < count; ++i) paths.push_back("D:\\files\\file-" + std::to_string(i) + ".txt");
  const auto began = Clock::now();
  const engine::EncodableMap result = volmera_host::RecyclePaths(paths);
  const auto recycled = Clock::now() - began;
  const int64_t succeeded = result.Find("successCount")->IntegerOr(-1);

  fs::remove_all(home / "data" / "Trash");
  MakeFiles(drive / "files", count);
  const std::optional<Clock::duration> gio = TimeGioTrash(drive / "files");
  const size_t gioLeft = static_cast<size_t>(std::distance(fs::directory_iterator(drive / "files"), {}));

  MakeFiles(drive / "files", count);
  const auto moved = TimeMv(drive / "files", drive / "moved");
  fs::remove_all(drive / "moved");

  // The app road, against gio trash of as many files.
  constexpr int kPerFolder = 1000;
  constexpr int kRoadFiles = 2 * kPerFolder;
  fs::remove_all(home / "data" / "Trash");
  MakeFiles(drive / "files", kRoadFiles);
  const std::optional<Clock::duration> gioRoad = TimeGioTrash(drive / "files");
  fs::remove_all(home / "data" / "Trash");
  qputenv("QT_QPA_PLATFORM", "offscreen");
  qputenv("QT_LOGGING_RULES", "qt.qpa.*=false");
  QApplication app(argc, argv);
  std::optional<Clock::duration> road;
  std::optional<Clock::duration> roadWithWriter;
  bool writerAllAlong = false;
  {
    AppRoad appRoad;
    road = TimeAppRoad(appRoad, drive, kPerFolder);
    fs::remove_all(home / "data" / "Trash");
    Settle(drive);
    const DiskWriter writer(work / "writer.bin");
    if (writer.running()) {
      roadWithWriter = TimeAppRoad(appRoad, drive, kPerFolder);
      writerAllAlong = writer.stillWriting();
    }
  }

  std::printf("work folder on %s (%s)\n", FileSystemOf(work), work.c_str());
  std::printf("recyclePaths, %d paths in one call: %.3f s (%lld moved)\n", count, Seconds(recycled),
              static_cast<long long>(succeeded));
  if (gio) {
    std::printf("gio trash of as many files:        %.3f s (%zu left behind)\n", Seconds(*gio), gioLeft);
  } else {
    std::printf("gio trash: not installed (package libglib2.0-bin)\n");
  }
  std::printf("mv of as many files:               %.3f s\n", Seconds(moved));
  if (moved.count() > 0) std::printf("ratio recyclePaths / mv:           %.1f\n", Seconds(recycled) / Seconds(moved));
  if (road) {
    std::printf("app road, %d files from \"Recycle Selected\" to the list without them: %.3f s\n", kRoadFiles,
                Seconds(*road));
  } else {
    std::printf("app road: a step did not come\n");
  }
  if (gioRoad) std::printf("gio trash of %d files:             %.3f s\n", kRoadFiles, Seconds(*gioRoad));
  if (roadWithWriter) {
    std::printf("app road while another process writes 1 GB: %.3f s (%.2f of the road without it%s)\n",
                Seconds(*roadWithWriter), road ? Seconds(*roadWithWriter) / Seconds(*road) : 0.0,
                writerAllAlong ? "" : "; the writer ended first");
  } else {
    std::printf("app road while another process writes 1 GB: did not run\n");
  }
  if (gio && gio->count() > 0) {
    std::printf("(%s)\n", Conditions().c_str());
    std::printf("recycle: ratio %.2f (volmera/gio)", Seconds(recycled) / Seconds(*gio));
    if (road && gioRoad && gioRoad->count() > 0) std::printf(", app road %.2f (volmera/gio)", Seconds(*road) / Seconds(*gioRoad));
    std::printf("\n");
  }
  fs::remove_all(drive);
  return succeeded == count && road ? 0 : 1;
}
