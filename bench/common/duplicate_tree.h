// The tree the duplicate and search benchmarks share: 200,000 files with real contents in
// 20,000 folders, laid out as a disk holds them for a duplicate finder: most sets of copies are
// two or three files, a long tail of sets reaches a hundred; the copies are of many sizes, from
// a kilobyte to a megabyte, and a few large files of some 16 MiB come in pairs; beside them lie
// files of one size with different contents, equal first blocks with different tails, files
// below the finder's minimum, and hard links, which are other names of one file and no copies.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/common/bench_support.h"

namespace volmera_bench {

inline void FillPseudoRandom(std::string& buffer, uint64_t seed) {
  uint64_t state = seed * 0x9E3779B97F4A7C15ull + 1;
  for (size_t i = 0; i < buffer.size(); i += 8) {
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    for (size_t b = 0; b < 8 && i + b < buffer.size(); ++b) buffer[i + b] = static_cast<char>(state >> (8 * b));
  }
}

inline void WriteWhole(const std::string& path, const std::string& content) {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || write(fd, content.data(), content.size()) != static_cast<ssize_t>(content.size())) {
    std::perror(path.c_str());
    std::exit(1);
  }
  close(fd);
}

// A number drawn from `seed` alone, the same on every machine.
inline uint64_t Scramble(uint64_t seed) {
  seed = (seed ^ (seed >> 30)) * 0xBF58476D1CE4E5B9ull;
  seed = (seed ^ (seed >> 27)) * 0x94D049BB133111EBull;
  return seed ^ (seed >> 31);
}

// What kind of file the tree's file number `file` is: 8 in 100 are copies.
inline uint64_t KindOf(long file) { return (static_cast<uint64_t>(file) * 2654435761u) % 100; }
constexpr long kTreeFiles = 20L * 10 * 100 * 10;

// The copies in sets: most of two or three, fewer of four to nine, a tail of ten to a hundred
// (the first set is the largest). Each copy's set, by the order of the copies in the tree,
// scattered over it.
inline std::vector<uint32_t> CopySets(long copies) {
  std::vector<uint32_t> setOf;
  for (uint32_t set = 0; static_cast<long>(setOf.size()) < copies; ++set) {
    const uint64_t draw = Scramble(set) % 1000;
    uint64_t size = draw < 600 ? 2 : draw < 880 ? 3 : draw < 960 ? 4 + draw % 6 : draw < 990 ? 10 + draw % 30 : 40 + Scramble(~set) % 61;
    if (set == 0) size = 100;
    for (uint64_t i = 0; i < size && static_cast<long>(setOf.size()) < copies; ++i) setOf.push_back(set);
  }
  for (size_t i = setOf.size(); i > 1; --i) std::swap(setOf[i - 1], setOf[Scramble(i) % i]);
  return setOf;
}

// A set's size: three in four of 1 to 16 KiB, most others up to 128 KiB, a few up to 1 MiB.
inline size_t CopySize(uint32_t set) {
  const uint64_t draw = Scramble(set + 7'000'000);
  const uint64_t tier = draw % 100;
  const uint64_t base = tier < 75 ? 1024 : tier < 97 ? 16 * 1024 : 128 * 1024;
  return static_cast<size_t>(base + (draw >> 8) % (base * 7));
}

// Files of the tree's layout before this one are made again: the benchmarks' figures hold for
// the tree the code describes.
inline constexpr const char* kDuplicateTreeLayout = "sets of 2 to 100, sizes 1 KiB to 1 MiB";

// Generates the tree under a temporary name, so that a broken run is redone, unless it is there
// in this layout.
inline void EnsureDuplicateTree(const std::string& tree) {
  const std::string stamp = tree + ".layout";
  std::string layout;
  std::getline(std::ifstream(stamp), layout);
  if (std::filesystem::is_directory(tree) && layout == kDuplicateTreeLayout) return;
  std::printf("generating %s ...\n", tree.c_str());
  std::fflush(stdout);
  const std::string partial = tree + ".partial";
  std::filesystem::remove_all(partial);
  long copies = 0;
  for (long file = 0; file < kTreeFiles; ++file) copies += KindOf(file) < 8 ? 1 : 0;
  const std::vector<uint32_t> setOf = CopySets(copies);
  std::string content;
  long file = 0;
  long copy = 0;
  std::vector<std::string> linkable;
  for (int a = 0; a < 20; ++a) {
    for (int b = 0; b < 10; ++b) {
      for (int c = 0; c < 100; ++c) {
        const std::string folder = partial + "/project-" + std::to_string(a) + "/module_" + std::to_string(b) +
                                   "/Folder " + std::to_string(c);
        std::filesystem::create_directories(folder);
        for (int f = 0; f < 10; ++f, ++file) {
          const char* extension = kExtensions[(file * 7) % std::size(kExtensions)];
          const std::string path = folder + "/file-" + std::to_string(file) + (*extension ? "." : "") + extension;
          const uint64_t kind = KindOf(file);
          if (kind < 8) {  // a copy: its set's size and contents
            const uint32_t set = setOf[static_cast<size_t>(copy++)];
            content.resize(CopySize(set));
            FillPseudoRandom(content, 1'000'000 + set);
          } else if (kind < 12) {  // one shared first block, a tail of its own
            content.resize(12288);
            FillPseudoRandom(content, 42);
            std::string tail(4096, 0);
            FillPseudoRandom(tail, 5'000'000 + file);
            content.replace(8192, 4096, tail);
          } else if (kind < 60) {  // small: below the duplicate finder's minimum
            content.resize(50 + file % 400);
            FillPseudoRandom(content, 9'000'000 + file);
          } else {  // unique contents of sizes that often meet
            content.resize(512 + file % 3001);
            FillPseudoRandom(content, 20'000'000 + file);
          }
          WriteWhole(path, content);
          if (file % 400 == 0) linkable.push_back(path);
        }
      }
    }
  }
  // Large files: pairs of copies and pairs that differ only in their last byte.
  std::filesystem::create_directories(partial + "/large");
  for (int i = 0; i < 4; ++i) {
    content.resize((16 + i) << 20);
    FillPseudoRandom(content, 77 + i);
    WriteWhole(partial + "/large/video-" + std::to_string(i) + ".mp4", content);
    if (i % 2 == 0) {
      WriteWhole(partial + "/large/video-" + std::to_string(i) + " (copy).mp4", content);
    } else {
      content.back() ^= 1;
      WriteWhole(partial + "/large/video-" + std::to_string(i) + " (edited).mp4", content);
    }
  }
  // Hard links: other names of one file (most of them files with no copy), never copies of it.
  std::filesystem::create_directories(partial + "/links");
  for (size_t i = 0; i < linkable.size(); ++i) {
    std::filesystem::create_hard_link(linkable[i], partial + "/links/link-" + std::to_string(i));
  }
  std::filesystem::remove_all(tree);
  std::filesystem::rename(partial, tree);
  std::ofstream(stamp) << kDuplicateTreeLayout << "\n";
}

// The file a channel path of the tree mapped to drive B names ("B:\\a\\b" -> "<tree>/a/b").
inline std::string TreePath(const std::string& tree, const std::string& channelPath) {
  std::string native = tree + "/" + channelPath.substr(3);
  std::replace(native.begin() + static_cast<std::ptrdiff_t>(tree.size()), native.end(), '\\', '/');
  return native;
}

}  // namespace volmera_bench
