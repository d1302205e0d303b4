// The system services behind the worker methods of engine::channel::kNative, one slot per
// method. A slot left empty is a service that is not built yet: its method still checks its
// arguments, then answers not-implemented. Wiring a service in is one line in BuiltServices().
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/encodable_value.h"
#include "native/plugin/watched_answer.h"
#include "native/services/string_utils.h"

namespace volmera_host {

// The parameters of one kSearchFiles call, with the defaults the channel promises.
struct SearchFilesArgs {
  WideString rootPath = u"C:\\";
  WideString query;
  WideString extension;
  int64_t minSize = 0;
  int64_t maxSize = 0;
  int32_t maxResults = 500;

  friend bool operator==(const SearchFilesArgs&, const SearchFilesArgs&) = default;
};

// Every service runs on a worker thread and may throw; the worker turns any exception into
// its method's fixed error. Each returns the success value of its method.
struct NativeServices {
  using Value = engine::EncodableValue;
  using TextList = std::vector<std::string>;

  std::function<Value()> getDrives;
  std::function<Value(const std::string& driveLetter)> scanCleanableCategories;
  // `recycleBinMinAge` (seconds): the Recycle Bin gives up only what has lain in it that long.
  std::function<Value(const TextList& categoryIds, const std::string& driveLetter,
                      std::optional<int64_t> recycleBinMinAge)>
      performCleanup;
  std::function<Value(const TextList& paths)> recyclePaths;
  std::function<Value()> getRecycleBinInfo;
  std::function<Value()> emptyRecycleBin;
  std::function<Value()> getInstalledApps;
  std::function<Value(const std::string& command)> launchUninstaller;
  std::function<Value(const WideString& rootPath)> findDuplicates;
  std::function<Value(const SearchFilesArgs& args)> searchFiles;
  // Runs on the platform thread and must return at once.
  std::function<void()> cancelSearch;
  // Shows the item in the file manager; false only when nothing on the desktop could.
  std::function<bool(const WideString& path)> openInExplorer;
  // False when the desktop refused to open the file.
  std::function<bool(const WideString& path)> openFile;
  // The chosen folder as text, or null when the user cancelled.
  std::function<Value()> pickFolder;
  std::function<Value(const WideString& path)> verifyAuthenticode;
  std::function<Value()> getSystemMetrics;
  // How long junk, duplicates and search calls may be stuck before they answer all the same.
  AnswerBounds answerBounds{};
};

// The services this build has.
NativeServices BuiltServices();

}  // namespace volmera_host
