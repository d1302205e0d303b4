// Where the app lives: the engine's assets folder, the ICU data file and the app module, all in
// one data folder. A relative data folder is resolved against the folder of the executable,
// never against the working directory, so that a stray "data/app.so" in the current folder is
// never loaded.
#pragma once

#include <string>
#include <vector>

namespace engine {

class EngineProject {
 public:
  explicit EngineProject(const std::string& dataFolder);

  const std::string& assets_path() const { return assetsPath_; }
  // Kept for completeness; the engine needs no ICU data.
  const std::string& icu_data_path() const { return icuDataPath_; }
  const std::string& app_module_path() const { return appModulePath_; }

  const std::vector<std::string>& entrypoint_arguments() const { return entrypointArguments_; }
  void set_entrypoint_arguments(std::vector<std::string> arguments) {
    entrypointArguments_ = std::move(arguments);
  }

 private:
  std::string assetsPath_;
  std::string icuDataPath_;
  std::string appModulePath_;
  std::vector<std::string> entrypointArguments_;
};

// The folder of the running executable.
std::string ExecutableFolder();

}  // namespace engine
