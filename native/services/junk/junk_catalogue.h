// The junk categories the program measures and cleans: what each is called and which folders
// it covers on this system. The one table both measuring and cleaning read, so the two cannot
// disagree about what a category holds.
#pragma once

#include <span>
#include <string_view>

namespace volmera_host {

// Which folder a covered location starts from.
enum class JunkBase {
  kUserTemp,      // the user's temporary folder
  kSystemTemp,    // the temporary folder shared by the whole system
  kCache,         // the user's cache folder ($XDG_CACHE_HOME)
  kConfig,        // the user's configuration folder ($XDG_CONFIG_HOME)
  kCrashReports,  // the system's folder of crash reports
  kPackageCache,  // the package manager's downloaded packages
  // The root folder of the chosen drive. Nothing of this system writes junk there, so what
  // lies there may well be the user's: it counts only once left alone for 24 hours.
  kDriveRoot,
};

enum class JunkWalk {
  kWholeTree,    // the folder and everything below it
  kFilesInTree,  // the files in the folder and below it; every folder below it stays
  kTopLevel,     // only the files directly in the folder
};

// One folder of a category: the base, then `relative` below it ("" for the base itself).
struct JunkLocation {
  JunkBase base;
  std::string_view relative;
  JunkWalk walk;
  std::string_view ending;  // only files whose names end so, compared byte by byte; "" for all
};

// The groups the categories come in, as the cleaner lists them under a heading each; every
// category belongs to one of them.
inline constexpr std::string_view kSystemGroup = "System";
inline constexpr std::string_view kBrowsersGroup = "Browsers";
inline constexpr std::string_view kAppsGroup = "Apps";
inline constexpr std::string_view kRecycleBinGroup = "RecycleBin";

struct JunkCategoryInfo {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::string_view group;  // one of the groups above
  // Measured as nothing when the user's own folders (home, cache, configuration) are unknown.
  bool needsUserFolders = false;
  // Empty for the Recycle Bin, which is measured and emptied as a whole.
  std::span<const JunkLocation> locations = {};
};

inline constexpr std::string_view kRecycleBinCategoryId = "recycle_bin";

// The categories of the system drive, in the order they are measured and listed.
std::span<const JunkCategoryInfo> SystemDriveCategories();
// The categories of any other drive, in order.
std::span<const JunkCategoryInfo> OtherDriveCategories();
// The category with `id` (whole and case-sensitive) as the drive's kind names it; nullptr for
// an id the catalogue does not know. Every folder category is known on every drive.
const JunkCategoryInfo* FindJunkCategory(std::string_view id, bool systemDrive);

}  // namespace volmera_host
