// The drives the plugin tests scan, mapped for the whole test process before anything reads the
// drive table (which reads the mapping once). Each process has its own, so that processes may
// run side by side. D: three files in one folder; E: enough folders and files for a scan that is
// still going when it is stopped.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace volmera_host::testing {

inline std::filesystem::path TestDrivesFolder() {
  return std::filesystem::path(VOLMERA_TEST_SCRATCH) / ("process-" + std::to_string(getpid()));
}

inline void MakeTestDrives() {
  const std::filesystem::path small = TestDrivesFolder() / "drive_d";
  std::filesystem::create_directories(small / "docs");
  std::ofstream(small / "a.bin") << std::string(100, 'a');
  std::ofstream(small / "docs" / "b.txt") << std::string(20, 'b');
  std::ofstream(small / "docs" / "c.TXT") << std::string(3, 'c');
  const std::filesystem::path large = TestDrivesFolder() / "drive_e";
  for (int dir = 0; dir < 40; ++dir) {
    const std::filesystem::path folder = large / ("f" + std::to_string(dir));
    std::filesystem::create_directories(folder);
    for (int file = 0; file < 100; ++file) std::ofstream(folder / ("x" + std::to_string(file)));
  }
  setenv("VOLMERA_SUBST", ("D=" + small.string() + ";E=" + large.string()).c_str(), 1);
}

inline void RemoveTestDrives() { std::filesystem::remove_all(TestDrivesFolder()); }

}  // namespace volmera_host::testing
