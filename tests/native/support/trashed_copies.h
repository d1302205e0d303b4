// Copies of one file in every trash that a walk of a fixture folder meets: the home trash
// (XDG_DATA_HOME points into the fixture while this lives), the fixture's ".Trash-<uid>" and
// its shared ".Trash/<uid>", as a volume's top holds them.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace volmera_test {

class TrashedCopies {
 public:
  TrashedCopies(const std::filesystem::path& top, const std::string& content) {
    if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
    const std::filesystem::path dataHome = top / "home/.local/share";
    ::setenv("XDG_DATA_HOME", dataHome.c_str(), 1);
    const std::string uid = std::to_string(::geteuid());
    Trash(dataHome / "Trash", "a_old.bin", content);
    Trash(top / (".Trash-" + uid), "a_vol.bin", content);
    std::filesystem::create_directories(top / ".Trash");
    ::chmod((top / ".Trash").c_str(), 01777);
    Trash(top / ".Trash" / uid, "a_shared.bin", content);
  }
  ~TrashedCopies() {
    if (oldDataHome_) {
      ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1);
    } else {
      ::unsetenv("XDG_DATA_HOME");
    }
  }
  TrashedCopies(const TrashedCopies&) = delete;
  TrashedCopies& operator=(const TrashedCopies&) = delete;

 private:
  static void Trash(const std::filesystem::path& trash, const std::string& name, const std::string& content) {
    std::filesystem::create_directories(trash / "files");
    std::filesystem::create_directories(trash / "info");
    ::chmod(trash.c_str(), 0700);
    std::ofstream(trash / "files" / name, std::ios::binary) << content;
    std::ofstream(trash / "info" / (name + ".trashinfo"))
        << "[Trash Info]\nPath=/somewhere/" << name << "\nDeletionDate=2026-01-02T03:04:05\n";
  }

  std::optional<std::string> oldDataHome_;
};

}  // namespace volmera_test
