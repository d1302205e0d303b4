// The tree the duplicate and search benchmarks share: 200,000 files with real contents in
// 20,000 folders, holding what a duplicate finder must tell apart: sets of copies, files of one
// size with different contents, equal first blocks with different tails, large files, and
// hard links.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

// Generates the tree once under a temporary name, so a broken run is redone.
inline void GenerateDuplicateTree(const std::string& tree) {
  const std::string partial = tree + ".partial";
  std::filesystem::remove_all(partial);
  constexpr int kOriginals = 2000;  // contents that come back as copies
  std::string content;
  long file = 0;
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
          const uint64_t kind = (file * 2654435761u) % 100;
          if (kind < 8) {  // a copy of one of the originals: 2 to 9 copies each
            const uint64_t original = file % kOriginals;
            content.resize(600 + original * 37 % 8000);
            FillPseudoRandom(content, 1'000'000 + original);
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
  // Hard links: other names of one file, never copies of it.
  std::filesystem::create_directories(partial + "/links");
  for (size_t i = 0; i < linkable.size(); ++i) {
    std::filesystem::create_hard_link(linkable[i], partial + "/links/link-" + std::to_string(i));
  }
  std::filesystem::rename(partial, tree);
}

// The file a channel path of the tree mapped to drive B names ("B:\\a\\b" -> "<tree>/a/b").
inline std::string TreePath(const std::string& tree, const std::string& channelPath) {
  std::string native = tree + "/" + channelPath.substr(3);
  std::replace(native.begin() + static_cast<std::ptrdiff_t>(tree.size()), native.end(), '\\', '/');
  return native;
}

}  // namespace volmera_bench
