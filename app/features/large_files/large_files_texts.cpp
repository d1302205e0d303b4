/*
 * Stateless helpers that turn the large-files controller's state into the screen's strings, icons
 * and numbers: the status line, category chip labels with a count of safe files, per-level marks,
 * the size bar fraction, dates, the rating of a selection and the notes for confirmations. The
 * screen calls them on each redraw or when it builds a confirmation dialog.
 */
#include "app/features/large_files/large_files_texts.h"

#include <algorithm>

#include "app/core/extensions/file_size_extension.h"
#include "app/core/utils/date_format.h"
#include "app/models/file_kind.h"

namespace volmera {
QString largeFilesStatusLine(const LargeFilesState& state, const std::vector<FileNode>& shown) {
  const QString& drive = state.selectedDrive;
  // Scanning is checked first, then whether any scan has finished; only then are the shown files'
  // sizes summed.
  if (state.isScanning) return QStringLiteral("Scanning drive ") + drive + QStringLiteral(": for large files...");
  if (!state.hasScanned) return QStringLiteral("Select a drive to find files taking up the most space");
  int64_t bytes = 0;
  for (const FileNode& file : shown) bytes += file.sizeBytes;
  return QStringLiteral("Drive ") + drive + QStringLiteral(": — ") + QString::number(shown.size()) +
         QStringLiteral(" large files found (") + toReadableFileSize(bytes) + QStringLiteral(")");
}

QString categoryChipLabel(LargeFileCategory category, const LargeFilesState& state, const SafetyRater& rate) {
  // Only the safe-to-clear chip carries a count: the scanned files for which isShownUnder accepts
  // that category under the given rater.
  if (category != LargeFileCategory::safeToClear) return label(category);
  const auto safe = std::count_if(state.scannedFiles.begin(), state.scannedFiles.end(), [&](const FileNode& file) {
    return isShownUnder(category, state, file, rate);
  });
  // A count of zero shows the plain label, so the chip reads "(0)" nowhere.
  if (safe < 1) return label(category);
  return label(category) + QStringLiteral(" (") + QString::number(safe) + QStringLiteral(")");
}

const AppIcon& fileTypeIcon(const QString& extension) {
  const FileExtension* row = findExtension(extension);
  // An extension not found in the table gets the icon for FileKind::none.
  return lookOf(row != nullptr ? row->kind : FileKind::none).tileIcon;
}

SafetyMark safetyMark(FileSafetyLevel level) {
  switch (level) {
    case FileSafetyLevel::safeToClear: return {AppIcons::checkCircle, &AppPalette::success};
    case FileSafetyLevel::installer: return {AppIcons::disc, &AppPalette::accent};
    case FileSafetyLevel::archive: return {AppIcons::archive, &AppPalette::info};
    case FileSafetyLevel::personalMedia: return {AppIcons::person, &AppPalette::warning};
    case FileSafetyLevel::systemApp: return {AppIcons::lock, &AppPalette::danger};
  }
  // The return after the switch covers a level outside the listed cases with the lock in the
  // danger colour.
  return {AppIcons::lock, &AppPalette::danger};
}

double sizeBarFraction(int64_t bytes, int64_t firstBytes) {
  // A first size of zero or less gives an empty bar; otherwise the ratio is clamped, so 3 GB
  // against 2 GB gives 1.0.
  if (firstBytes < 1) return 0.0;
  return std::clamp(static_cast<double>(bytes) / static_cast<double>(firstBytes), 0.0, 1.0);
}

QString modifiedText(const FileNode& file) {
  // A file with no modification time shows a dash.
  return file.modifiedTime ? formatDate(*file.modifiedTime, "yyyy-MM-dd HH:mm") : QStringLiteral("—");
}

SelectionRating rateSelection(const std::vector<FileNode>& shown, const OrderedPathSet& selected) {
  SelectionRating rating;
  for (const FileNode& file : shown) {
    if (!selected.contains(file.path)) continue;
    // perLevel is indexed by the level's enum value; only selected files in the shown list are
    // counted and summed.
    ++rating.perLevel[static_cast<size_t>(classifyFileSafety(file))];
    rating.bytes += file.sizeBytes;
  }
  return rating;
}

std::vector<BulkNote> bulkNotes(const SelectionRating& rating) {
  std::vector<BulkNote> notes;
  const int system = rating.count(FileSafetyLevel::systemApp);
  const int personal = rating.count(FileSafetyLevel::personalMedia);
  if (system > 0) {
    notes.push_back({BulkNote::Kind::danger, QStringLiteral("Caution: Selection contains ") + QString::number(system) +
                                                 QStringLiteral(" system or application file(s). Deleting them may "
                                                                "impact installed programs.")});
  }
  if (personal > 0) {
    notes.push_back({BulkNote::Kind::warning, QStringLiteral("Note: Selection includes ") + QString::number(personal) +
                                                  QStringLiteral(" user file(s) / applications. Make sure you don't "
                                                                 "actively need them.")});
  }
  // A success note needs no notes before it, at least one safe file, and no installers or
  // archives: 2 safe files and 1 installer give no notes at all.
  const bool onlyDisposable = rating.count(FileSafetyLevel::installer) == 0 &&
                              rating.count(FileSafetyLevel::archive) == 0;
  if (notes.empty() && rating.count(FileSafetyLevel::safeToClear) > 0 && onlyDisposable) {
    notes.push_back({BulkNote::Kind::success,
                     QStringLiteral("All selected files are cache or temporary data and are 100% safe to clear.")});
  }
  return notes;
}

QString singleNote(FileSafetyLevel level) {
  switch (level) {
    case FileSafetyLevel::systemApp:
      return QStringLiteral("⛔ System or installed program file. Deleting may damage installed software.");
    case FileSafetyLevel::personalMedia:
      return QStringLiteral("⚠️ This is an app or personal file. Make sure you don't need it before deleting.");
    case FileSafetyLevel::installer:
      return QStringLiteral("📦 Installer package. Safe to delete if the program is already installed.");
    case FileSafetyLevel::safeToClear:
      return QStringLiteral("💡 This is an app cache or temporary work file and is 100% safe to delete.");
    case FileSafetyLevel::archive:
      // An archive returns an empty text, which the screen treats as no note to add.
      return {};
  }
  return {};
}

}  // namespace volmera
