// The scan with folders read on other threads must send exactly the stream of the plain walk:
// the same events, entries and running totals in the same order.
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>

#include <gtest/gtest.h>

#include "native/services/scanner/scan_worker.h"
#include "tests/native/platform/fixture_folder.h"
#include "tests/native/support/child_process.h"
#include "tests/native/support/scan_events.h"

namespace volmera_host {
namespace {

using platform::DriveTable;
using namespace volmera_test;

// The stream of one run without "durationMs", the one value that may differ between runs.
// With `stopAtBatch`, the stop is requested from inside the callback of that batch, at a
// point of the walk that does not depend on timing.
std::vector<EncodableValue> StreamOf(const DriveTable& table, int threads, int stopAtBatch = 0) {
  EventLog log;
  ScanWorker* self = nullptr;
  int batches = 0;
  ScanWorker worker(
      [&](const EncodableValue& event) {
        log.Add(event);
        if (Type(event) == "batch" && ++batches == stopAtBatch) self->RequestStop();
      },
      table, threads);
  self = &worker;
  worker.Start('T');
  if (!log.WaitForRuns(1)) return {};
  std::vector<EncodableValue> events = log.Events();
  EncodableMap closing;
  for (const auto& [key, value] : AsMap(events.back())) {
    if (key != "durationMs") closing.Append(key, value);
  }
  events.back() = closing;
  return events;
}

// Where two streams first part, for a readable failure.
std::string FirstDifference(const std::vector<EncodableValue>& plain, const std::vector<EncodableValue>& ahead) {
  if (plain.empty()) return "the plain run did not end";
  for (size_t i = 0; i < plain.size() && i < ahead.size(); ++i) {
    if (plain[i] == ahead[i]) continue;
    std::ostringstream out;
    out << "event " << i << " (" << Type(plain[i]) << ") differs";
    const EncodableValue* plainEntries = AsMap(plain[i]).Find("entries");
    const EncodableValue* aheadEntries = AsMap(ahead[i]).Find("entries");
    if (plainEntries && aheadEntries) {
      const EncodableList& a = *plainEntries->As<EncodableList>();
      const EncodableList& b = *aheadEntries->As<EncodableList>();
      for (size_t j = 0; j < a.size() && j < b.size(); ++j) {
        if (!(a[j] == b[j])) {
          out << " at entry " << j << ": " << Text(AsMap(a[j]), "path") << " vs " << Text(AsMap(b[j]), "path");
          break;
        }
      }
    }
    return out.str();
  }
  return plain.size() == ahead.size() ? "" : "the streams have different lengths";
}

struct TreeCase {
  const char* name;
  std::function<void(const FixtureFolder&)> build;
  int stopAtBatch = 0;
};

void Wide(const FixtureFolder& fixture) {
  for (int i = 0; i < 1500; ++i) {
    const std::string folder = "drive/w" + std::to_string(i);
    fixture.Folder(folder);
    for (int f = 0; f < i % 3; ++f) fixture.File(folder + "/f" + std::to_string(f), i + f);
    if (i % 100 == 0) fixture.File(folder + "/inner/deeper/x", 7);
  }
}

// A few folders side by side with long chains below them, as a source tree's is.
void Narrow(const FixtureFolder& fixture) {
  for (int top = 0; top < 2; ++top) {
    for (int chain = 0; chain < 8; ++chain) {
      std::string folder = "drive/top" + std::to_string(top) + "/chain" + std::to_string(chain);
      for (int level = 0; level < 25; ++level) {
        folder += "/l" + std::to_string(level);
        for (int f = 0; f < 10; ++f) fixture.File(folder + "/f" + std::to_string(f), top + chain + level + f);
      }
    }
  }
}

const TreeCase kCases[] = {
    {"deep",
     [](const FixtureFolder& fixture) {
       std::string relative = "drive";
       for (int level = 1; level <= 70; ++level) {
         relative += "/d";
         fixture.File(relative + "/at" + std::to_string(level), level);
         if (level % 10 == 0) fixture.File(relative + "-side/s", 1);
       }
     }},
    {"wide", Wide},
    {"2500 entries",
     [](const FixtureFolder& fixture) {
       for (int i = 0; i < 2480; ++i) fixture.File("drive/big/f" + std::to_string(i), 3);
       for (int i = 0; i < 19; ++i) fixture.Folder("drive/sub" + std::to_string(i));
     }},
    {"links and special files",
     [](const FixtureFolder& fixture) {
       const std::string root = fixture.Folder("drive");
       fixture.File("outside/big", 1000);
       fixture.File("drive/real/file", 5);
       std::filesystem::create_symlink(fixture / "outside/big", root + "/to-file");
       std::filesystem::create_directory_symlink(fixture / "outside", root + "/to-folder");
       std::filesystem::create_directory_symlink(fixture / "outside", root + "/real/nested-link");
       std::filesystem::create_symlink(root + "/nowhere", root + "/dangling");
       mkfifo((root + "/fifo").c_str(), 0644);
     }},
    {"inaccessible folders",
     [](const FixtureFolder& fixture) {
       for (int i = 0; i < 50; ++i) fixture.File("drive/open" + std::to_string(i) + "/f", 2);
       fixture.File("drive/locked/secret", 100);
       fixture.File("drive/open7/locked-inside/secret", 100);
       chmod((fixture / "drive/locked").c_str(), 0);
       chmod((fixture / "drive/open7/locked-inside").c_str(), 0);
     }},
    {"files under several names",
     [](const FixtureFolder& fixture) {
       for (int i = 0; i < 1200; ++i) {
         const std::string file = fixture.WrittenFile("drive/w" + std::to_string(i % 300) + "/f" + std::to_string(i), 10);
         if (i % 3 != 0) continue;
         const std::string other = fixture.Folder("drive/w" + std::to_string(i * 7 % 300));
         link(file.c_str(), (other + "/again" + std::to_string(i)).c_str());
       }
     }},
    {"stopped at the first batch", Wide, 1},
    {"stopped at a later batch", Wide, 3},
    {"long narrow branches", Narrow},
    {"long narrow branches, stopped", Narrow, 2},
};

// Lets the user nobody read the fixture, except where a case has locked a folder.
void OpenToEveryone(const std::string& path) {
  struct stat status {};
  if (lstat(path.c_str(), &status) != 0 || S_ISLNK(status.st_mode) || (status.st_mode & 07777) == 0) return;
  chmod(path.c_str(), S_ISDIR(status.st_mode) ? 0755 : 0644);
  if (!S_ISDIR(status.st_mode)) return;
  for (const auto& child : std::filesystem::directory_iterator(path)) OpenToEveryone(child.path().string());
}

TEST(ScanWithThreads, SendsExactlyThePlainWalksStream) {
  for (const TreeCase& c : kCases) {
    const FixtureFolder fixture = FixtureFolder::ReachableByEveryone();
    fixture.Folder("drive");
    c.build(fixture);
    OpenToEveryone(fixture.path());
    const DriveTable table = DriveTable::FromText("", "T=" + fixture / "drive");

    const auto compare = [&] {
      std::string problems;
      const std::vector<EncodableValue> plain = StreamOf(table, 0, c.stopAtBatch);
      for (int threads : {1, 3}) {
        const std::string difference = FirstDifference(plain, StreamOf(table, threads, c.stopAtBatch));
        if (!difference.empty()) problems += std::to_string(threads) + " threads: " + difference + "\n";
      }
      return problems;
    };
    // Root reads every folder, so the locked ones are only locked for someone else.
    EXPECT_EQ(geteuid() == 0 ? RunAsNobody(compare) : compare(), "") << c.name;
  }
}

size_t OpenDescriptors() {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++count;
  return count;
}

TEST(ScanWithThreads, HoldsOnlyABoundedNumberOfFoldersOpen) {
  constexpr int kThreads = 3;
  FixtureFolder fixture;
  fixture.Folder("drive");
  Wide(fixture);
  const size_t before = OpenDescriptors();
  size_t most = before;
  EventLog log;
  ScanWorker worker(
      [&](const EncodableValue& event) {
        log.Add(event);
        // Slows the walk, so that unbounded reading ahead would open every folder meanwhile.
        if (Type(event) == "batch") {
          std::this_thread::sleep_for(std::chrono::milliseconds(50));
          most = std::max(most, OpenDescriptors());
        }
      },
      DriveTable::FromText("", "T=" + fixture / "drive"), kThreads);
  worker.Start('T');
  ASSERT_TRUE(log.WaitForRuns(1));
  EXPECT_EQ(log.Types().back(), "completed");
  // The folders kept open for the threads, the two each thread and the walk hold while reading,
  // the walk's own, and the counting.
  EXPECT_LE(most - before, platform::kWalkOpenAhead + 2 * (kThreads + 1) + platform::kWalkHeldFolders + 2);
}

}  // namespace
}  // namespace volmera_host
