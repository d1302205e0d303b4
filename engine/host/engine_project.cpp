/*
 * Resolves a data folder into the absolute paths of the assets folder, the ICU data file and the
 * app module.
 */
#include "engine/host/engine_project.h"

#include <filesystem>
#include <system_error>

namespace engine {

std::string ExecutableFolder() {
  std::error_code error;
  // On Linux, /proc/self/exe links to the running executable. On failure the empty string tells
  // the caller that no folder is known.
  const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return std::string();
  return executable.parent_path().string();
}

EngineProject::EngineProject(const std::string& dataFolder) {
  std::filesystem::path folder(dataFolder);
  // Without a known executable folder the paths stay relative, and the engine refuses them.
  if (folder.is_relative()) {
    const std::string executableFolder = ExecutableFolder();
    if (!executableFolder.empty()) folder = std::filesystem::path(executableFolder) / folder;
  }
  // This is purely textual: /opt/app/bin/../data becomes /opt/app/data without touching the
  // filesystem.
  folder = folder.lexically_normal();
  assetsPath_ = (folder / "assets").string();
  icuDataPath_ = (folder / "icudtl.dat").string();
  appModulePath_ = (folder / "app.so").string();
}

}  // namespace engine
