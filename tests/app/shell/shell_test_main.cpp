// Runs the shell's tests inside one QApplication on the offscreen platform, with HOME, the XDG
// folders and TMPDIR pointing into a folder of this process's own below the build folder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <filesystem>
#include <string>

#include "app/services/preferences_store.h"

namespace {

std::string makePrivateHome() {
  std::string pattern = std::string(VOLMERA_TEST_SCRATCH_DIR) + "/run-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return {};
  for (const char* sub : {"/tmp", "/.config", "/.local/share", "/.local/state", "/.cache", "/run"}) {
    std::filesystem::create_directories(pattern + sub);
  }
  std::filesystem::permissions(pattern + "/run", std::filesystem::perms::owner_all);
  setenv("HOME", pattern.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (pattern + "/.config").c_str(), 1);
  setenv("XDG_DATA_HOME", (pattern + "/.local/share").c_str(), 1);
  setenv("XDG_STATE_HOME", (pattern + "/.local/state").c_str(), 1);
  setenv("XDG_CACHE_HOME", (pattern + "/.cache").c_str(), 1);
  setenv("TMPDIR", (pattern + "/tmp").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (pattern + "/run").c_str(), 1);
  // The shell never asks the desktop here: tests hand it their own colour scheme.
  unsetenv("DBUS_SESSION_BUS_ADDRESS");
  return pattern;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const std::string home = makePrivateHome();
  if (home.empty()) return 2;
  QApplication app(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  const int result = RUN_ALL_TESTS();
  // The process-wide settings are written on a thread of their own: done before the home goes.
  volmera::PreferencesStore::shared()->flush();
  std::error_code ignored;
  std::filesystem::remove_all(home, ignored);
  return result;
}
