// The rules behind what the storage screen shows, kept apart from the widgets so they can be
// checked directly: counts and shares as text, which items a folder view lists, how the
// sidebar filters and ranks them, how a treemap tile is coloured and labelled, and which icon
// a file gets.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <QColor>
#include <QString>
#include <QStringList>

#include "app/core/constants/app_icons.h"
#include "app/features/storage/scan_tree.h"
#include "app/models/file_node.h"

namespace volmera {

// 1234 -> "1K", 1,250,000 -> "1.3M", 56 -> "56" (halves round up).
QString formatCount(int64_t count);
// "24.4% of scanned"; "0.0% of scanned" when nothing was scanned.
QString shareOfScanned(int64_t sizeBytes, int64_t scannedBytes);
// The last component of a folder path, one trailing "\" ignored: C:\Users\Bob\ -> Bob.
QString folderBaseName(const QString& path);

// How a view asks the scan for the items of a folder (none: the drive root), see
// ScanTree::largestChildren.
using FolderQuery =
    std::function<FolderItems(const std::optional<QString>& folder, size_t limit, const ChildFilter& keep)>;

// The items of the folder shown that pass `keep`: the drive root's items when `pathStack` is
// empty, else the children of its last folder; a folder with none at all falls back on the
// root items whose path begins with that folder's path (ignoring case). `rootPath` is the
// scan's root, such as C:\.
FolderItems currentFolderItems(const QStringList& pathStack, const QString& rootPath, size_t limit,
                               const ChildFilter& keep, const FolderQuery& query);

// One row of the largest-items list.
struct SidebarRow {
  FileNode node;
  double fraction = 0;  // share of the first row's size
  int rank = 0;         // from 1
};
inline constexpr size_t kSidebarRowLimit = 100;
// Whether an item's name contains `query` (ignoring case) and it matches `category` ("all",
// "folder", "video", "archive", "document"; any other key keeps everything). Empty when it
// keeps every item.
ChildFilter sidebarFilter(const QString& query, const QString& category);
// The items whose name contains `query` (ignoring case) and that match `category` ("all",
// "folder", "video", "archive", "document"), largest first, at most 100.
std::vector<SidebarRow> sidebarRows(const std::vector<FileNode>& items, const QString& query, const QString& category);

// Treemap tiles.
inline constexpr size_t kTreemapItemLimit = 50;
QColor getNodeColor(const FileNode& node, size_t index);
struct TileLabel {
  bool shown = false;
  QString name;           // cut to fit, with "…"
  int namePixelSize = 0;
  bool showsSize = false;
  int sizePixelSize = 0;
};
// The label of a tile whose inset is `width` x `height` pixels.
TileLabel treemapTileLabel(const QString& name, double width, double height);

// The icon of a file by its extension (any case).
AppIcon getFileIcon(const QString& extension);

}  // namespace volmera
