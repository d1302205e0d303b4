// Points HOME, the XDG folders and TMPDIR into the build folder before any test runs, so no
// test can touch the real home or /tmp, and fixes the time zone.
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const std::filesystem::path scratch = VOLMERA_SERVICES_TEST_SCRATCH;
  const std::filesystem::path home = scratch / "home";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(scratch / "tmp");
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
  setenv("TMPDIR", (scratch / "tmp").c_str(), 1);
  unsetenv("LOCALAPPDATA");
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
