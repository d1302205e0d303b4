// The tool tests need Qt Core only: a QCoreApplication for the event-loop scheduler, in a fixed
// time zone with daylight saving so local-time cases mean the same on every machine. They read
// and write the user's folder list, so the binary itself points HOME and the XDG folders into
// its scratch folder: started by hand it is as private as under ctest.
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <QCoreApplication>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
  const std::filesystem::path home = std::filesystem::path(VOLMERA_TEST_SCRATCH) / "home";
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home / ".cache").c_str(), 1);
  setenv("XDG_STATE_HOME", (home / ".local/state").c_str(), 1);
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  QCoreApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
