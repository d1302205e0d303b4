// Times the file search against `bfs` and `fd` on two generated trees, in one run and with a
// warm cache, best of five each: on the duplicate benchmark's tree a rare name, a name with
// more than 100,000 hits and an extension list with more than 100,000 hits; on the big tree of
// the scan benchmark (about 3,000,000 entries) a name with some 300,000 hits. Each run is a
// process of its own, started alike by the launcher, so its peak memory is its own too (the
// search's includes encoding its answer for the channel as the channel does: handed over, not
// copied). The trees are written back and read once by every tool first. Checks that all three
// found the same files, and prints the memory the search's queue of folders still to list took
// on the big tree.
//
//   bench_search <tree folder> <big tree folder>
//   bench_search --one <query> <tree folder> <big tree folder>    (one search, for the timing)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/common/duplicate_tree.h"
#include "engine/heap_policy.h"
#include "engine/standard_codec.h"
#include "native/platform/drive_table.h"
#include "native/platform/level_walk.h"
#include "native/platform/linux/file_descriptor.h"
#include "native/services/search/file_search.h"

namespace {

using namespace volmera_bench;
constexpr int kRounds = 5;

struct Query {
  const std::string* tree;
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
  const engine::EncodedList* encoded = answer.As<engine::EncodedList>();
  const engine::EncodableList hits = encoded ? encoded->Decode() : *answer.As<engine::EncodableList>();
  for (const engine::EncodableValue& hit : hits) {
    found.insert(TreePath(tree, *hit.As<engine::EncodableMap>()->Find("path")->As<std::string>()));
  }
  const std::set<std::string> fromBfs = Lines(bfsOutput);
  const std::set<std::string> fromFd = Lines(fdOutput);
  const bool same = found == fromBfs && found == fromFd;
  std::printf("\n%s: volmera %zu files, bfs %zu, fd %zu, %s\n", title.c_str(), found.size(), fromBfs.size(),
              fromFd.size(), same ? "the same" : "DIFFERENT");
  return same ? 1 : 0;
}

// Every file, hidden or ignored or not, matched without regard to ASCII letter case.
std::vector<Query> Queries(const std::string& tree, const std::string& big) {
  return {
      {&tree, "rare name \"file-1234\"", {.query = u"file-1234"}, {"-type", "f", "-iname", "*file-1234*"},
       {"--ignore-case", "--fixed-strings"}, "file-1234"},
      {&tree, "many by name \"file-1\"", {.query = u"file-1"}, {"-type", "f", "-iname", "*file-1*"},
       {"--ignore-case", "--fixed-strings"}, "file-1"},
      {&tree, "many by extension txt,jpg,cpp,log,pdf,mp4", {.extension = u"txt,jpg,cpp,log,pdf,mp4"},
       {"-type", "f", "(", "-iname", "*.txt", "-o", "-iname", "*.jpg", "-o", "-iname", "*.cpp", "-o", "-iname",
        "*.log", "-o", "-iname", "*.pdf", "-o", "-iname", "*.mp4", ")"},
       {"-e", "txt", "-e", "jpg", "-e", "cpp", "-e", "log", "-e", "pdf", "-e", "mp4"}, ""},
      {&big, "big tree, many by name \"file-2\"", {.query = u"file-2"}, {"-type", "f", "-iname", "*file-2*"},
       {"--ignore-case", "--fixed-strings"}, "file-2"},
  };
}

// The request of a query as the benchmark makes it: every hit, from the root of drive B.
volmera_host::SearchRequest RequestOf(const Query& query) {
  volmera_host::SearchRequest request = query.request;
  request.root = u"B:\\";
  request.maxResults = 1'000'000;
  return request;
}

// One search in this process, its answer then encoded for the channel as the channel does: the
// time of the search itself.
Clock::duration SearchOnce(const Query& query) {
  volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromText("", "B=" + *query.tree);
  const auto began = Clock::now();
  engine::EncodableValue answer = volmera_host::SearchFiles(RequestOf(query), table);
  const Clock::duration took = Clock::now() - began;
  if (engine::EncodeSuccessEnvelope(std::move(answer)).empty()) std::exit(1);
  return took;
}

}  // namespace

// The most memory the level walk's queue of folders still to list takes over `tree`.
size_t QueuePeakBytes(const std::string& tree) {
  class Nothing : public volmera_host::platform::LevelVisitor {
    bool Visit(const volmera_host::platform::WalkEntry&, std::string_view) override { return true; }
  } nothing;
  const volmera_host::platform::FileDescriptor root = volmera_host::platform::OpenFolderAt(AT_FDCWD, tree.c_str());
  return volmera_host::platform::WalkLevels(root.get(), {.threads = volmera_host::DefaultPoolThreads()}, nothing)
      .queuePeakBytes;
}

int main(int argc, char** argv) {
  const bool one = argc == 5 && std::string_view(argv[1]) == "--one";
  if (argc < 3 || (argc > 3 && !one)) {
    std::fprintf(stderr, "usage: bench_search [--one <query>] <tree folder> <big tree folder>\n");
    return 2;
  }
  engine::KeepFreedMemoryForReuse();  // as the program does
  const std::string tree = std::filesystem::absolute(argv[one ? 3 : 1]).lexically_normal().string();
  const std::string big = std::filesystem::absolute(argv[one ? 4 : 2]).lexically_normal().string();
  const std::vector<Query> queries = Queries(tree, big);
  if (one) return ReportOwnTime(SearchOnce(queries.at(std::stoul(argv[2]))));
  EnsureDuplicateTree(tree);
  if (!std::filesystem::is_directory(big)) {
    std::printf("generating %s ...\n", big.c_str());
    GenerateBigTree(big);
  }
  Settle(tree);
  Settle(big);
  std::printf("%d threads; best time of %d runs, the largest peak memory of them (%s)\n",
              volmera_host::DefaultPoolThreads(), kRounds, Conditions().c_str());
  double worst = 0;
  double worstMemory = 0;
  for (size_t index = 0; index < queries.size(); ++index) {
    const Query& query = queries[index];
    const std::string& tree = *query.tree;
    volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromText("", "B=" + tree);
    const std::string bfsOutput = tree + ".bfs.txt";
    const std::string fdOutput = tree + ".fd.txt";
    const std::string oursOutput = tree + ".volmera.txt";
    std::vector<std::string> bfs = {"bfs", tree};
    bfs.insert(bfs.end(), query.bfs.begin(), query.bfs.end());
    std::vector<std::string> fd = {"fdfind", "--unrestricted", "--type", "f"};
    fd.insert(fd.end(), query.fd.begin(), query.fd.end());
    fd.push_back(query.fdPattern);
    fd.push_back(tree);
    const volmera_host::SearchRequest request = RequestOf(query);
    const std::vector<std::string> search = {"--one", std::to_string(index), *queries[0].tree, *queries.back().tree};

    // Every tool reads the tree once before any is timed.
    Spawn(bfs, bfsOutput);
    Spawn(fd, fdOutput);
    MeasureOwn(search, oursOutput);
    Measured ours{Clock::duration::max()}, byBfs{Clock::duration::max()}, byFd{Clock::duration::max()};
    for (int round = 0; round < kRounds; ++round) {
      byBfs = Best(byBfs, Spawn(bfs, bfsOutput));
      byFd = Best(byFd, Spawn(fd, fdOutput));
      ours = Best(ours, MeasureOwn(search, oursOutput));
    }
    InChild([&] { return CompareFound(query.title, tree, request, table, bfsOutput, fdOutput); });
    const double toBfs = Seconds(ours.time) / Seconds(byBfs.time);
    const double toFd = Seconds(ours.time) / Seconds(byFd.time);
    const double memoryToFd = static_cast<double>(ours.peakKiB) / static_cast<double>(std::max(byFd.peakKiB, 1L));
    worst = std::max(worst, toBfs);
    worstMemory = std::max(worstMemory, memoryToFd);
    std::printf("  volmera: %.3f s, %6.1f MiB\n", Seconds(ours.time), ours.peakKiB / 1024.0);
    std::printf("  bfs:     %.3f s, %6.1f MiB   ratio volmera/bfs %.2f (%s)\n", Seconds(byBfs.time),
                byBfs.peakKiB / 1024.0, toBfs, Conditions().c_str());
    std::printf("  fd:      %.3f s, %6.1f MiB   ratio volmera/fd  %.2f, memory volmera/fd %.2f (%s)\n",
                Seconds(byFd.time), byFd.peakKiB / 1024.0, toFd, memoryToFd, Conditions().c_str());
  }
  const auto [queueBytes, unused] = InChild([&] { return static_cast<int64_t>(QueuePeakBytes(big)); });
  std::printf("\nbig tree: the queue of folders still to list took at most %.1f MiB\n", queueBytes / 1048576.0);
  std::printf("search: ratio %.2f (volmera/bfs), memory %.2f (volmera/fd)\n", worst, worstMemory);
  return 0;
}
