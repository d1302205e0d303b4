/*
 * Turns scan-tree items into what the storage screens show: counts and percentages as text, folder
 * base names, the current folder's items, the sidebar filter and its ranked rows, and tile
 * colours, labels and icons. A filter is built once as a closure over lowered query text and then
 * run on every child. sidebarRows runs the same filter over FileNode values by wrapping each one
 * as a TreeChild.
 */
#include "app/features/storage/storage_rules.h"

#include <algorithm>

#include "app/core/utils/decimal_format.h"
#include "app/models/file_kind.h"

namespace volmera {
namespace {

// The filters run over every item of a folder, so plain ASCII text (nearly every name) is
// compared byte by byte; anything else goes through Qt's full lower-casing, as before.
bool isAscii(std::string_view text) {
  // Any byte with its high bit set, as in every UTF-8 multibyte sequence, sends the name to the
  // QString path instead.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool containsLowered(std::string_view text, std::string_view lowerNeedle) {
  char lowered[256];
  // Names up to 256 bytes are lowered into a stack buffer and searched once; longer ones are
  // lowered byte by byte during the search, with no heap copy. The needle must already be lowered.
  if (text.size() > sizeof lowered) {
    return std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                       [](char a, char b) { return lowerAscii(a) == b; }) != text.end();
  }
  std::transform(text.begin(), text.end(), lowered, lowerAscii);
  return std::string_view(lowered, text.size()).find(lowerNeedle) != std::string_view::npos;
}

bool isOfKind(const FileExtension* row, const std::vector<FileKind>& kinds) {
  return row != nullptr && std::any_of(kinds.begin(), kinds.end(), [row](FileKind kind) { return row->is(kind); });
}

std::string utf8Of(const QString& text) { return text.toStdString(); }

}  // namespace

QString formatCount(int64_t count) {
  // Example: 2,400,000 gives 2.4M and 12,345 gives 12K.
  if (count >= 1'000'000) return QString::fromStdString(formatFixed(static_cast<double>(count) / 1e6, 1)) + "M";
  if (count >= 1000) return QString::fromStdString(formatFixed(static_cast<double>(count) / 1000.0, 0)) + "K";
  return QString::number(count);
}

QString shareOfScanned(int64_t sizeBytes, int64_t scannedBytes) {
  // A scan of under one byte reads 0.0% instead of dividing by zero.
  const double percent = scannedBytes < 1 ? 0.0 : static_cast<double>(sizeBytes) / static_cast<double>(scannedBytes) * 100;
  return QString::fromStdString(formatFixed(percent, 1)) + "% of scanned";
}

QString folderBaseName(const QString& path) {
  QString trimmed = path;
  if (trimmed.endsWith('\\')) trimmed.chop(1);
  return trimmed.split('\\').last();
}

FolderItems currentFolderItems(const QStringList& pathStack, const QString& rootPath, size_t limit,
                               const ChildFilter& keep, const FolderQuery& query) {
  if (pathStack.isEmpty()) return query(std::nullopt, limit, keep);
  const QString& folder = pathStack.last();
  FolderItems items = query(folder, limit, keep);
  // The result stands when something passed, or when the folder does hold items but the filter
  // rejected all of them (an unfiltered count with limit 0). Only a folder with no stored items at
  // all falls back to the root.
  if (items.count > 0 || (keep && query(folder, 0, {}).count > 0)) return items;

  // The root's items are the root's path followed by their name: those whose path begins with
  // the folder's path are those whose name begins with what follows the root in it.
  const QString prefix = folder.toLower();
  const QString root = rootPath.toLower();
  if (!prefix.startsWith(root) && !root.startsWith(prefix)) return {};
  const QString rest = prefix.mid(std::min(prefix.size(), root.size()));
  return query(std::nullopt, limit, [rest, keep](const TreeChild& child) {
    const QString name = QString::fromUtf8(child.component.data(), static_cast<qsizetype>(child.component.size()));
    return name.toLower().startsWith(rest) && (!keep || keep(child));
  });
}

ChildFilter sidebarFilter(const QString& query, const QString& category) {
  // An archive here is anything packed, so disk images count as archives.
  const std::vector<FileKind> kinds = category == "video"      ? std::vector{FileKind::video}
                                      : category == "archive"  ? std::vector{FileKind::archive, FileKind::diskImage}
                                      : category == "document" ? std::vector{FileKind::document}
                                                               : std::vector<FileKind>{};
  const bool foldersOnly = category == "folder";
  // An empty filter tells callers to keep every item.
  if (query.isEmpty() && !foldersOnly && kinds.empty()) return {};
  const QString needle = query.toLower();
  // When the lowered query holds any non-ASCII character, the ASCII needle stays empty, and every
  // match goes through QString.
  const std::string asciiNeedle = isAscii(utf8Of(needle)) ? utf8Of(needle) : std::string();
  const bool needleIsAscii = !needle.isEmpty() && !asciiNeedle.empty();
  return [=](const TreeChild& child) {
    if (foldersOnly && !child.isDirectory) return false;
    // Folders have no extension, so they fail every kind of file.
    if (!kinds.empty() && (child.isDirectory || !isOfKind(findExtension(child.extension), kinds))) return false;
    if (needle.isEmpty()) return true;
    if (needleIsAscii && isAscii(child.name)) return containsLowered(child.name, asciiNeedle);
    return QString::fromUtf8(child.name.data(), static_cast<qsizetype>(child.name.size())).toLower().contains(needle);
  };
}

std::vector<SidebarRow> sidebarRows(const std::vector<FileNode>& items, const QString& query, const QString& category) {
  const ChildFilter keep = sidebarFilter(query, category);
  std::vector<const FileNode*> kept;
  for (const FileNode& node : items) {
    if (keep) {
      const std::string name = utf8Of(node.name);
      const std::string extension = utf8Of(node.extension);
      // A FileNode carries no separate path component, so its name serves as both.
      if (!keep(TreeChild{name, name, extension, node.isDirectory, node.sizeBytes})) continue;
    }
    kept.push_back(&node);
  }
  const size_t count = std::min(kSidebarRowLimit, kept.size());
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(count), kept.end(),
                    [](const FileNode* a, const FileNode* b) { return a->sizeBytes > b->sizeBytes; });
  // Fractions are relative to the largest row, so the first row gets 1.0; when the largest is 0
  // bytes, every row gets 0.
  const double maxSize = count > 0 ? static_cast<double>(kept.front()->sizeBytes) : 1.0;
  std::vector<SidebarRow> rows;
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double fraction = maxSize < 1 ? 0.0 : static_cast<double>(kept[i]->sizeBytes) / maxSize;
    rows.push_back(SidebarRow{*kept[i], fraction, static_cast<int>(i) + 1});
  }
  return rows;
}

QColor getNodeColor(const FileNode& node, size_t index) {
  const QColor& inTurn = tileColourInTurn(index);
  if (node.isDirectory) return inTurn;
  const FileExtension* row = findExtension(node.extension);
  // Files take their kind's colour, and a file of unknown kind or of a kind with no colour falls
  // back to the colour in turn, as folders do.
  const std::optional<TileColour> colour = lookOf(row != nullptr ? row->kind : FileKind::none).colour;
  return colour ? tileColour(*colour) : inTurn;
}

TileLabel treemapTileLabel(const QString& name, double width, double height) {
  TileLabel label;
  if (!(width > 50 && height > 28)) return label;
  label.shown = true;
  // Example: width 100 allows (100 - 12) / 7, truncated to 12 characters, so a longer name keeps
  // 11 and gains an ellipsis.
  const int maxChars = static_cast<int>(std::clamp((width - 12) / 7, 4.0, 30.0));
  // Counted in characters, so a cut never splits a character outside the basic plane.
  const QList<uint> characters = name.toUcs4();
  if (characters.size() > maxChars) {
    label.name = QString::fromUcs4(reinterpret_cast<const char32_t*>(characters.constData()), maxChars - 1) +
                 QString::fromUtf8("\u2026");
  } else {
    label.name = name;
  }
  label.namePixelSize = width > 120 ? 12 : 11;
  label.showsSize = height > 44;
  label.sizePixelSize = width > 120 ? 11 : 10;
  return label;
}

AppIcon getFileIcon(const QString& extension) {
  const FileExtension* row = findExtension(extension);
  if (row == nullptr) return AppIcons::file;
  // An extension's own list icon takes precedence over its kind's.
  return row->listIcon != nullptr ? *row->listIcon : lookOf(row->kind).listIcon;
}

}  // namespace volmera
