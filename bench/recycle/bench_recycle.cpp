// One "recyclePaths" call with many paths (5,000 by default), against `gio trash` of as many
// files in the same run, and `mv` of as many into one folder, the least any move costs.
// Everything happens below the work folder, on the disk it lives on (never tmpfs when it is
// the build's): its own home, home trash and drive D.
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

#include "bench/common/bench_support.h"
#include "engine/encodable_value.h"
#include "native/services/recycle/recycle_bin.h"

namespace fs = std::filesystem;
using volmera_bench::Clock;
using volmera_bench::Seconds;

namespace {

// Writes back what the last steps left dirty on the work folder's file system, so that neither
// contestant pays for the files made for it.
void Settle(const fs::path& folder) {
  const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    syncfs(fd);
    close(fd);
  }
}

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
  if (gio && gio->count() > 0) std::printf("recycle: ratio %.2f (volmera/gio)\n", Seconds(recycled) / Seconds(*gio));
  fs::remove_all(drive);
  return succeeded == count ? 0 : 1;
}
