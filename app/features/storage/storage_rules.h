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
QColor treemapTileColor(const FileNode& node, size_t index);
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
AppIcon fileIconFor(const QString& extension);

namespace StorageIcons {
inline constexpr AppIcon radar{"radar", 0xf04e};
inline constexpr AppIcon playArrow{"play_arrow", 0xe037};
inline constexpr AppIcon stop{"stop", 0xe047};
inline constexpr AppIcon refresh{"refresh", 0xe5d5};
inline constexpr AppIcon file{"insert_drive_file", 0xe24d};
inline constexpr AppIcon folder{"folder", 0xe2c7};
inline constexpr AppIcon folderOpen{"folder_open", 0xe2c8};
inline constexpr AppIcon storage{"storage", 0xe1db};
inline constexpr AppIcon pieChart{"pie_chart", 0xe6c4};
inline constexpr AppIcon arrowBack{"arrow_back", 0xe5c4};
inline constexpr AppIcon chevronRight{"chevron_right", 0xe5cc};
inline constexpr AppIcon errorOutline{"error_outline", 0xe001};
inline constexpr AppIcon deleteForever{"delete_forever", 0xe92b};
inline constexpr AppIcon deleteIcon{"delete", 0xe872};
inline constexpr AppIcon infoOutline{"info_outline", 0xe88f};
inline constexpr AppIcon copy{"content_copy", 0xe14d};
inline constexpr AppIcon zoomIn{"zoom_in", 0xe8ff};
inline constexpr AppIcon close{"close", 0xe5cd};
inline constexpr AppIcon search{"search", 0xe8b6};
inline constexpr AppIcon videoFile{"video_file", 0xeb87};
inline constexpr AppIcon audioFile{"audio_file", 0xeb82};
inline constexpr AppIcon image{"image", 0xe3f4};
inline constexpr AppIcon pdf{"picture_as_pdf", 0xe415};
inline constexpr AppIcon archive{"folder_zip", 0xeb2c};
inline constexpr AppIcon memory{"memory", 0xe322};
inline constexpr AppIcon document{"description", 0xe873};
}  // namespace StorageIcons

}  // namespace volmera
