// Times the duplicate finder against `jdupes -r` on one generated tree, in one run and with a
// warm cache (the tree written back and read once by both first), best of three each, and
// checks that both found the same sets of copies; prints the peak resident memory of both,
// each a process of its own started alike by the launcher.
//
//   bench_dups <tree folder>    (the tree is generated there once: see duplicate_tree.h)
//   bench_dups --one <tree folder>    (one search for copies, for the timing)

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "bench/common/duplicate_tree.h"
#include "engine/heap_policy.h"
#include "native/platform/drive_table.h"
#include "native/services/duplicates/duplicate_finder.h"

namespace {

using namespace volmera_bench;
using Identity = std::pair<dev_t, ino_t>;
using GroupSet = std::set<std::set<Identity>>;
constexpr int kRounds = 3;

// A group as the files it holds, told by identity, so that the two tools' choice among the
// names of one hard-linked file does not matter. Groups of files below the finder's minimum
// size (which jdupes reports too) and groups of one file are left out.
void AddGroup(const std::vector<std::string>& paths, GroupSet& groups) {
  std::set<Identity> files;
  for (const std::string& path : paths) {
    struct stat info {};
    if (stat(path.c_str(), &info) == 0 && info.st_size >= volmera_host::kDuplicateMinSize) {
      files.emplace(info.st_dev, info.st_ino);
    }
  }
  if (files.size() >= 2) groups.insert(std::move(files));
}

GroupSet ReadJdupesGroups(const std::string& output) {
  GroupSet groups;
  std::ifstream in(output);
  std::vector<std::string> group;
  for (std::string line; std::getline(in, line);) {
    if (line.empty()) {
      AddGroup(group, groups);
      group.clear();
    } else {
      group.push_back(line);
    }
  }
  AddGroup(group, groups);
  return groups;
}

GroupSet ToGroups(const engine::EncodableValue& answer, const std::string& tree) {
  GroupSet groups;
  for (const engine::EncodableValue& value : *answer.As<engine::EncodableList>()) {
    std::vector<std::string> paths;
    for (const engine::EncodableValue& path : *value.As<engine::EncodableMap>()->Find("paths")->As<engine::EncodableList>()) {
      paths.push_back(TreePath(tree, *path.As<std::string>()));
    }
    AddGroup(paths, groups);
  }
  return groups;
}

}  // namespace

int main(int argc, char** argv) {
  const bool one = argc == 3 && std::string_view(argv[1]) == "--one";
  if (argc != 2 && !one) {
    std::fprintf(stderr, "usage: bench_dups [--one] <tree folder>\n");
    return 2;
  }
  engine::KeepFreedMemoryForReuse();  // as the program does
  const std::string tree = std::filesystem::absolute(argv[one ? 2 : 1]).lexically_normal().string();
  volmera_host::platform::DriveTable table = volmera_host::platform::DriveTable::FromText("", "B=" + tree);
  if (one) {
    const auto began = Clock::now();
    volmera_host::FindDuplicates(u"B:\\", table);
    return ReportOwnTime(Clock::now() - began);
  }
  EnsureDuplicateTree(tree);
  Settle(tree);
  const std::string jdupesOutput = tree + ".jdupes.txt";
  const std::string oursOutput = tree + ".volmera.txt";
  const std::vector<std::string> jdupes = {"jdupes", "-r", "-q", tree};
  const std::vector<std::string> finder = {"--one", tree};

  // Both read the tree once before either is timed.
  MeasureCommand(jdupes, jdupesOutput);
  MeasureOwn(finder, oursOutput);
  Clock::duration peer = Clock::duration::max();
  Clock::duration ours = Clock::duration::max();
  double peerPeakMiB = 0;
  double oursPeakMiB = 0;
  for (int round = 0; round < kRounds; ++round) {
    const Measured byJdupes = MeasureCommand(jdupes, jdupesOutput);
    peer = std::min(peer, byJdupes.time);
    peerPeakMiB = std::max(peerPeakMiB, byJdupes.peakKiB / 1024.0);
    const Measured byUs = MeasureOwn(finder, oursOutput);
    ours = std::min(ours, byUs.time);
    oursPeakMiB = std::max(oursPeakMiB, byUs.peakKiB / 1024.0);
  }
  const engine::EncodableValue answer = volmera_host::FindDuplicates(u"B:\\", table);
  const GroupSet found = ToGroups(answer, tree);
  const GroupSet expected = ReadJdupesGroups(jdupesOutput);
  std::printf("groups: volmera %zu, jdupes %zu, %s\n", found.size(), expected.size(),
              found == expected ? "the same" : "DIFFERENT");
  std::printf("jdupes -r: %.3f s (best of %d)\n", Seconds(peer), kRounds);
  std::printf("volmera:   %.3f s (best of %d, %d hashing threads)\n", Seconds(ours), kRounds,
              volmera_host::DefaultPoolThreads());
  std::printf("peak memory: volmera %.1f MiB, jdupes -r %.1f MiB (%s)\n", oursPeakMiB, peerPeakMiB,
              Conditions().c_str());
  std::printf("dups: ratio %.2f (volmera/jdupes)\n", Seconds(ours) / Seconds(peer));
  return 0;
}
