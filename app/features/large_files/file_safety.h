// How safe a listed file is to delete, and the kinds of file the large-files list can be
// narrowed to. Both are pure functions of a file's path, name and extension: no disk access,
// no state, no failure.
#pragma once

#include <array>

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

// Rates a file from markers in its path, its extension and its name.
FileSafetyLevel classifyFileSafety(const FileNode& file);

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
// the categories overlap.
bool belongsToCategory(LargeFileCategory category, const FileNode& file);

}  // namespace volmera
