// How safe a listed file is to delete, and the kinds of file the large-files list can be
// narrowed to. Both are pure functions of a file's path, name and extension: no disk access,
// no state, no failure; the few folders of the machine they know are read once.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QString>

#include "app/models/file_node.h"

namespace volmera {

// In this order (the order is also the level's index).
enum class FileSafetyLevel { safeToClear, installer, archive, personalMedia, systemApp };

struct FileSafetyTexts {
  const char* label;
  const char* badgeLabel;
  const char* tooltip;
};

// The level's label, badge label and tooltip.
const FileSafetyTexts& textsOf(FileSafetyLevel level);

// The user's folders on this Linux machine that the rating knows by where they are, by the
// junk cleaner's rules on the environment's texts alone (an empty path is one not known).
struct LinuxUserFolders {
  std::filesystem::path home;
  std::filesystem::path cache;  // $XDG_CACHE_HOME, else ~/.cache
  std::filesystem::path data;   // $XDG_DATA_HOME, else ~/.local/share
  std::filesystem::path temp;   // $TMPDIR when it is neither the home folder nor above it

  static LinuxUserFolders fromEnvironment();
};

// The Linux folders the rating recognises, in the channel's drive form, each ending in "\"
// ("C:\usr\", "C:\home\me\.cache\"). They are matched at the start of a path, case and all,
// so a folder named usr inside a home folder is no system folder.
struct SafetyPlaces {
  std::vector<std::string> systemFolders;  // the system's, its programs' and Flatpak's
  std::vector<std::string> cacheFolders;
  std::vector<std::string> tempFolders;
  std::vector<std::string> systemFiles;  // the swap files, whole paths without the "\"

  // `swapFiles`: the swap files the kernel uses (native paths), beside the usual ones.
  explicit SafetyPlaces(const LinuxUserFolders& user, const std::vector<std::string>& swapFiles = {});
  // This machine's, read from the environment and /proc/swaps at the first call and kept: it
  // never touches a drive, so it costs the UI thread no wait on a slow one.
  static const SafetyPlaces& thisMachine();
};

// Rates a file from markers in its path, its extension and its name.
FileSafetyLevel classifyFileSafety(const FileNode& file, const SafetyPlaces& places);
// The same with this machine's folders.
FileSafetyLevel classifyFileSafety(const FileNode& file);

// How a caller rates a file: classifyFileSafety, or ratings it keeps of it.
using SafetyRater = std::function<FileSafetyLevel(const FileNode&)>;

enum class LargeFileCategory { all, safeToClear, installer, video, archive, audio, document, other };

inline constexpr std::array<LargeFileCategory, 8> kLargeFileCategories = {
    LargeFileCategory::all,     LargeFileCategory::safeToClear, LargeFileCategory::installer,
    LargeFileCategory::video,   LargeFileCategory::archive,     LargeFileCategory::audio,
    LargeFileCategory::document, LargeFileCategory::other,
};

// "All Files", "Caches & Temp", "Installers & ISOs", "Videos", "Archives & ZIPs", "Audio",
// "Documents", "Other".
QString label(LargeFileCategory category);

// Whether `file` is of the kind: safeToClear by its rating, the others by extension alone, so
// the categories overlap. `rate` rates the file when given, else classifyFileSafety does.
bool belongsToCategory(LargeFileCategory category, const FileNode& file, const SafetyRater& rate = {});

}  // namespace volmera
