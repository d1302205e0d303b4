// Times the file search against `bfs` and `fd` on one generated tree, in one run and with a
// warm cache, best of five each: a rare name, a name with more than 100,000 hits and an
// extension list with more than 100,000 hits. Each run is a process of its own, so its peak
// memory is its own too (the search's includes encoding its answer for the channel). Checks
// that all three found the same files.
//
//   bench_search <tree folder>    (the tree is the duplicate benchmark's)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/common/duplicate_tree.h"
#include "engine/standard_codec.h"
#include "native/platform/drive_table.h"
#include "native/services/search/file_search.h"

namespace {

using namespace volmera_bench;
constexpr int kRounds = 5;

struct Query {
  const char* title;
  volmera_host::SearchRequest request;
  std::vector<std::string> bfs;  // the same files by bfs's tests, after the tree
  std::vector<std::string> fd;   // and by fd's options, before the pattern and the tree
  std::string fdPattern;
};

// The best time of several runs, and the largest peak memory of them.
Measured Best(const Measured& a, const Measured& b) {
  return {std::min(a.time, b.time), std::max(a.peakKiB, b.peakKiB)};
}

Measured Spawn(std::vector<std::string> argv, const std::string& output) {
  const std::string program = argv.front();
  std::optional<Measured> measured = MeasureIfInstalled(std::move(argv), output);
  if (!measured) {
    std::fprintf(stderr, "%s is not installed\n", program.c_str());
    std::exit(1);
  }
  return *measured;
}

// Runs `work` in a child process of this small one, which never holds an answer itself: the
// value `work` returns, and the child's peak memory.
template <typename Work>
std::pair<int64_t, long> InChild(Work work) {
  std::fflush(stdout);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeFds[0]);
    const int64_t value = work();
    std::fflush(stdout);
    _exit(write(pipeFds[1], &value, sizeof value) == sizeof value ? 0 : 1);
  }
  close(pipeFds[1]);
  int64_t value = 0;
  const bool sent = read(pipeFds[0], &value, sizeof value) == sizeof value;
  close(pipeFds[0]);
  int status = 0;
  struct rusage usage {};
  wait4(child, &status, 0, &usage);
  if (!sent || !WIFEXITED(status) || WEXITSTATUS(status) != 0) std::exit(1);
  return {value, usage.ru_maxrss};
}

// One search: the time of the search itself, the memory of the whole call with its answer
// encoded for the channel.
Measured TimeSearch(const volmera_host::SearchRequest& request, volmera_host::platform::DriveTable& table) {
  const auto [nanoseconds, peakKiB] = InChild([&] {
    const auto began = Clock::now();
    const engine::EncodableValue answer = volmera_host::SearchFiles(request, table);
    const Clock::duration took = Clock::now() - began;
    if (engine::EncodeSuccessEnvelope(answer).empty()) std::exit(1);
    return static_cast<int64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(took).count());
  });
  return {std::chrono::nanoseconds(nanoseconds), peakKiB};
}

std::set<std::string> Lines(const std::string& file) {
  std::set<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.insert(line);
  return lines;
}

// Prints what each found and whether it is the same; 1 when it is.
int64_t CompareFound(const std::string& title, const std::string& tree, const volmera_host::SearchRequest& request,
                     volmera_host::platform::DriveTable& table, const std::string& bfsOutput,
                     const std::string& fdOutput) {
  std::set<std::string> found;
  const engine::EncodableValue answer = volmera_host::SearchFiles(request, table);
  for (const engine::EncodableValue& hit : *answer.As<engine::EncodableList>()) {
    found.insert(TreePath(tree, *hit.As<engine::EncodableMap>()->Find("path")->As<std::string>()));
  }
  const std::set<std::string> fromBfs = Lines(bfsOutput);
  const std::set<std::string> fromFd = Lines(fdOutput);
  const bool same = found == fromBfs && found == fromFd;
  std::printf("\n%s: volmera %zu files, bfs %zu, fd %zu, %s\n", title.c_str(), found.size(), fromBfs.size(),
              fromFd.size(), same ? "the same" : "DIFFERENT");
  return same ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_search <tree folder>\n");
    return 2;
  }
  const std::string tree = std::filesystem::absolute(argv[1]).lexically_normal().string();
  if (!std::filesystem::is_directory(tree)) {
    std::printf("generating %s ...\n", tree.c_str());
    GenerateDuplicateTree(tree);
  }
  volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromText("", "B=" + tree);
  // Every file, hidden or ignored or not, matched without regard to ASCII letter case.
  const std::vector<Query> queries = {
      {"rare name \"file-1234\"", {.query = u"file-1234"}, {"-type", "f", "-iname", "*file-1234*"},
       {"--ignore-case", "--fixed-strings"}, "file-1234"},
      {"many by name \"file-1\"", {.query = u"file-1"}, {"-type", "f", "-iname", "*file-1*"},
       {"--ignore-case", "--fixed-strings"}, "file-1"},
      {"many by extension txt,jpg,cpp,log,pdf,mp4", {.extension = u"txt,jpg,cpp,log,pdf,mp4"},
       {"-type", "f", "(", "-iname", "*.txt", "-o", "-iname", "*.jpg", "-o", "-iname", "*.cpp", "-o", "-iname",
        "*.log", "-o", "-iname", "*.pdf", "-o", "-iname", "*.mp4", ")"},
       {"-e", "txt", "-e", "jpg", "-e", "cpp", "-e", "log", "-e", "pdf", "-e", "mp4"}, ""},
  };
  const std::string bfsOutput = tree + ".bfs.txt";
  const std::string fdOutput = tree + ".fd.txt";
  std::printf("%d threads; best time of %d runs, the largest peak memory of them\n", volmera_host::DefaultPoolThreads(),
              kRounds);
  double worst = 0;
  for (const Query& query : queries) {
    std::vector<std::string> bfs = {"bfs", tree};
    bfs.insert(bfs.end(), query.bfs.begin(), query.bfs.end());
    std::vector<std::string> fd = {"fdfind", "--unrestricted", "--type", "f"};
    fd.insert(fd.end(), query.fd.begin(), query.fd.end());
    fd.push_back(query.fdPattern);
    fd.push_back(tree);
    volmera_host::SearchRequest request = query.request;
    request.root = u"B:\\";
    request.maxResults = 1'000'000;

    Spawn(fd, fdOutput);  // warms the cache
    Measured ours{Clock::duration::max()}, byBfs{Clock::duration::max()}, byFd{Clock::duration::max()};
    for (int round = 0; round < kRounds; ++round) {
      byBfs = Best(byBfs, Spawn(bfs, bfsOutput));
      byFd = Best(byFd, Spawn(fd, fdOutput));
      ours = Best(ours, TimeSearch(request, table));
    }
    InChild([&] { return CompareFound(query.title, tree, request, table, bfsOutput, fdOutput); });
    const double toBfs = Seconds(ours.time) / Seconds(byBfs.time);
    const double toFd = Seconds(ours.time) / Seconds(byFd.time);
    worst = std::max(worst, toBfs);
    std::printf("  volmera: %.3f s, %6.1f MiB\n", Seconds(ours.time), ours.peakKiB / 1024.0);
    std::printf("  bfs:     %.3f s, %6.1f MiB   ratio volmera/bfs %.2f\n", Seconds(byBfs.time), byBfs.peakKiB / 1024.0,
                toBfs);
    std::printf("  fd:      %.3f s, %6.1f MiB   ratio volmera/fd  %.2f, memory volmera/fd %.2f\n",
                Seconds(byFd.time), byFd.peakKiB / 1024.0, toFd,
                static_cast<double>(ours.peakKiB) / static_cast<double>(std::max(byFd.peakKiB, 1L)));
  }
  std::printf("search: ratio %.2f (volmera/bfs)\n", worst);
  return 0;
}
