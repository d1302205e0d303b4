// A fake /proc, /sys, /run and /etc for the metrics readers: a private folder the test writes
// kernel-style text files into.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "native/services/metrics/metrics_sources.h"
#include "tests/native/platform/fixture_folder.h"

namespace volmera_test {

class MetricsFixture {
 public:
  MetricsFixture() {
    for (const char* root : {"proc", "sys/class/power_supply", "sys/class/net", "run", "etc", "usr/lib"}) {
      folder_.Folder(root);
    }
  }

  volmera_host::MetricsSources sources() const {
    // No wireless driver is asked about the fixture's names.
    return {.procRoot = folder_ / "proc", .sysRoot = folder_ / "sys", .runRoot = folder_ / "run",
            .etcRoot = folder_ / "etc", .usrRoot = folder_ / "usr",
            .wirelessBitRate = [](const std::string&) { return int64_t{0}; }};
  }

  // Writes `text` to the file `relative` (below the fixture's root), making its folders.
  void Write(const std::string& relative, const std::string& text) const {
    const std::string path = folder_ / relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::trunc) << text;
  }
  void Remove(const std::string& relative) const { std::filesystem::remove_all(folder_ / relative); }
  void Link(const std::string& target, const std::string& relative) const {
    std::filesystem::create_directories(std::filesystem::path(folder_ / relative).parent_path());
    std::filesystem::create_symlink(target, folder_ / relative);
  }
  std::string Path(const std::string& relative) const { return folder_ / relative; }

 private:
  FixtureFolder folder_;
};

}  // namespace volmera_test
