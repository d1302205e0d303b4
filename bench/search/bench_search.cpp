// Times a name search of the file search against `fd` with the same pattern on one generated
// tree, in one run and with a warm cache, best of five each, and checks that both found the
// same files; prints the peak resident memory of both.
//
//   bench_search <tree folder> [pattern]    (the tree is the duplicate benchmark's)

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "bench/common/duplicate_tree.h"
#include "native/platform/drive_table.h"
#include "native/services/search/file_search.h"

namespace {

using namespace volmera_bench;
constexpr int kRounds = 5;

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_search <tree folder> [pattern]\n");
    return 2;
  }
  const std::string tree = std::filesystem::absolute(argv[1]).lexically_normal().string();
  const std::string pattern = argc > 2 ? argv[2] : "file-1234";
  if (!std::filesystem::is_directory(tree)) {
    std::printf("generating %s ...\n", tree.c_str());
    GenerateDuplicateTree(tree);
  }
  volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromText("", "B=" + tree);
  const std::string fdOutput = tree + ".fd.txt";
  // Every file, hidden or ignored or not, whose name holds the pattern as it stands.
  const std::vector<std::string> fd = {"fdfind", "--unrestricted", "--fixed-strings", "--type", "f", pattern, tree};
  const volmera_host::SearchRequest request{.root = u"B:\\", .query = volmera_host::Utf8ToWide(pattern),
                                            .maxResults = 1'000'000};

  TimeCommand(fd, fdOutput);  // warms the cache
  Clock::duration peer = Clock::duration::max();
  Clock::duration ours = Clock::duration::max();
  engine::EncodableValue answer;
  double peerPeakMiB = 0;
  double oursPeakMiB = 0;  // the process's, while the call ran
  for (int round = 0; round < kRounds; ++round) {
    double peerPeak = 0;
    peer = std::min(peer, TimeCommand(fd, fdOutput, &peerPeak));
    peerPeakMiB = std::max(peerPeakMiB, peerPeak);
    ResetPeakMemory();
    const auto began = Clock::now();
    answer = volmera_host::SearchFiles(request, table);
    ours = std::min(ours, Clock::now() - began);
    oursPeakMiB = std::max(oursPeakMiB, PeakMemoryMiB());
  }
  std::set<std::string> found, expected;
  for (const engine::EncodableValue& hit : *answer.As<engine::EncodableList>()) {
    found.insert(TreePath(tree, *hit.As<engine::EncodableMap>()->Find("path")->As<std::string>()));
  }
  std::ifstream in(fdOutput);
  for (std::string line; std::getline(in, line);) expected.insert(line);
  std::printf("pattern \"%s\": volmera %zu files, fd %zu, %s\n", pattern.c_str(), found.size(), expected.size(),
              found == expected ? "the same" : "DIFFERENT");
  std::printf("fd:      %.3f s (best of %d)\n", Seconds(peer), kRounds);
  std::printf("volmera: %.3f s (best of %d, %d threads)\n", Seconds(ours), kRounds, volmera_host::DefaultPoolThreads());
  std::printf("peak memory: volmera %.1f MiB, fd %.1f MiB (load %.1f)\n", oursPeakMiB, peerPeakMiB, LoadAverage());
  std::printf("search: ratio %.2f (volmera/fd)\n", Seconds(ours) / Seconds(peer));
  return 0;
}
