// What the large-files screen writes and how it marks a file, worked out from the controller's
// state alone, so the screen only places it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include <QString>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/theme_follower.h"
#include "app/features/large_files/large_files_provider.h"

namespace volmera {

// The category chips in the order the screen shows them.
inline constexpr std::array<LargeFileCategory, 8> kCategoryChipOrder = {
    LargeFileCategory::all,     LargeFileCategory::safeToClear, LargeFileCategory::video,
    LargeFileCategory::archive, LargeFileCategory::installer,   LargeFileCategory::audio,
    LargeFileCategory::document, LargeFileCategory::other,
};

// The line under the title: scanning, found, or the invitation to pick a drive.
QString largeFilesStatusLine(const LargeFilesState& state, const std::vector<FileNode>& shown);

// The chip's label; "Caches & Temp" counts the files that choosing it would show, at the
// chosen size. `rate` is how a file is rated (a screen passes the ratings it keeps).
QString categoryChipLabel(LargeFileCategory category, const LargeFilesState& state, const SafetyRater& rate = {});

// The icon of a file's kind, by its extension in any letter case.
const AppIcon& fileTypeIcon(const QString& extension);

// How a safety level is marked: its icon and its palette colour.
struct SafetyMark {
  AppIcon icon;
  PaletteColor color;
};
SafetyMark safetyMark(FileSafetyLevel level);

// The size bar's fill: `bytes` against the first shown file's size, 0..1; empty when that
// first size is below 1.
double sizeBarFraction(int64_t bytes, int64_t firstBytes);

// "—" when the file has no time.
QString modifiedText(const FileNode& file);

// The files of `shown` that are selected, counted by their safety level.
struct SelectionRating {
  std::array<int, 5> perLevel{};  // indexed by FileSafetyLevel
  int64_t bytes = 0;              // their sizes together
  int count(FileSafetyLevel level) const { return perLevel[static_cast<size_t>(level)]; }
};
SelectionRating rateSelection(const std::vector<FileNode>& shown, const OrderedPathSet& selected);

// The notes of the bulk confirmation, in the order shown (red, amber, green; none may apply).
struct BulkNote {
  enum class Kind { danger, warning, success } kind;
  QString text;
};
std::vector<BulkNote> bulkNotes(const SelectionRating& rating);

// The single confirmation's note for a file of this level; empty for an archive.
QString singleNote(FileSafetyLevel level);

}  // namespace volmera
