#include "app/features/storage/storage_rules.h"

#include <algorithm>
#include <initializer_list>

#include "app/core/utils/decimal_format.h"
#include "app/features/storage/scan_provider.h"

namespace volmera {
namespace {

bool isOneOf(const QString& extension, std::initializer_list<const char*> list) {
  const QString lower = extension.toLower();
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return lower == QLatin1String(e); });
}

const std::initializer_list<const char*> kVideo{"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm"};
const std::initializer_list<const char*> kAudio{"mp3", "wav", "flac", "aac", "ogg", "m4a"};
const std::initializer_list<const char*> kArchive{"zip", "rar", "7z", "tar", "gz", "iso"};

}  // namespace

QString formatCount(int64_t count) {
  if (count >= 1'000'000) return QString::fromStdString(formatFixed(static_cast<double>(count) / 1e6, 1)) + "M";
  if (count >= 1000) return QString::fromStdString(formatFixed(static_cast<double>(count) / 1000.0, 0)) + "K";
  return QString::number(count);
}

QString shareOfScanned(int64_t sizeBytes, int64_t scannedBytes) {
  const double percent = scannedBytes < 1 ? 0.0 : static_cast<double>(sizeBytes) / static_cast<double>(scannedBytes) * 100;
  return QString::fromStdString(formatFixed(percent, 1)) + "% of scanned";
}

QString folderBaseName(const QString& path) {
  QString trimmed = path;
  if (trimmed.endsWith('\\')) trimmed.chop(1);
  return trimmed.split('\\').last();
}

std::vector<FileNode> currentFolderItems(const ScanState& scan, const QStringList& pathStack,
                                         const std::function<std::vector<FileNode>(const QString&)>& childrenOf) {
  if (pathStack.isEmpty()) return scan.children;
  const QString& folder = pathStack.last();
  std::vector<FileNode> items = childrenOf(folder);
  if (!items.empty()) return items;
  const QString prefix = folder.toLower();
  for (const FileNode& child : scan.children) {
    if (child.path.toLower().startsWith(prefix)) items.push_back(child);
  }
  return items;
}

std::vector<SidebarRow> sidebarRows(const std::vector<FileNode>& items, const QString& query, const QString& category) {
  const QString needle = query.toLower();
  auto matchesCategory = [&](const FileNode& node) {
    if (category == "folder") return node.isDirectory;
    if (category == "video") return isOneOf(node.extension, kVideo);
    if (category == "archive") return isOneOf(node.extension, kArchive);
    if (category == "document") return isOneOf(node.extension, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "txt"});
    return true;  // "all" and any other key
  };
  std::vector<const FileNode*> kept;
  for (const FileNode& node : items) {
    if (!needle.isEmpty() && !node.name.toLower().contains(needle)) continue;
    if (matchesCategory(node)) kept.push_back(&node);
  }
  const size_t count = std::min(kSidebarRowLimit, kept.size());
  std::partial_sort(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(count), kept.end(),
                    [](const FileNode* a, const FileNode* b) { return a->sizeBytes > b->sizeBytes; });
  const double maxSize = count > 0 ? static_cast<double>(kept.front()->sizeBytes) : 1.0;
  std::vector<SidebarRow> rows;
  rows.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    const double fraction = maxSize < 1 ? 0.0 : static_cast<double>(kept[i]->sizeBytes) / maxSize;
    rows.push_back(SidebarRow{*kept[i], fraction, static_cast<int>(i) + 1});
  }
  return rows;
}

QColor treemapTileColor(const FileNode& node, size_t index) {
  static const QColor kTilePalette[] = {QColor(0x4F46E5), QColor(0x0284C7), QColor(0x059669), QColor(0xD97706),
                                        QColor(0xDC2626), QColor(0x9333EA), QColor(0x0D9488), QColor(0xEA580C),
                                        QColor(0xDB2777), QColor(0x475569)};
  const QColor& byIndex = kTilePalette[index % 10];
  if (node.isDirectory) return byIndex;
  const QString& ext = node.extension;
  if (isOneOf(ext, kVideo)) return QColor(0x9333EA);
  if (isOneOf(ext, kAudio)) return QColor(0xDB2777);
  if (isOneOf(ext, {"jpg", "jpeg", "png", "gif", "webp", "svg", "raw"})) return QColor(0xEA580C);
  if (isOneOf(ext, kArchive)) return QColor(0xD97706);
  if (isOneOf(ext, {"exe", "msi", "dll", "appx"})) return QColor(0xDC2626);
  if (isOneOf(ext, {"pdf", "doc", "docx", "xls", "xlsx", "ppt", "txt"})) return QColor(0x0284C7);
  return byIndex;
}

TileLabel treemapTileLabel(const QString& name, double width, double height) {
  TileLabel label;
  if (!(width > 50 && height > 28)) return label;
  label.shown = true;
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

AppIcon fileIconFor(const QString& extension) {
  if (isOneOf(extension, kVideo)) return AppIcons::videoFile;
  if (isOneOf(extension, kAudio)) return AppIcons::audioFile;
  if (isOneOf(extension, {"jpg", "jpeg", "png", "gif", "webp", "svg"})) return AppIcons::image;
  if (isOneOf(extension, {"pdf"})) return AppIcons::pdf;
  if (isOneOf(extension, kArchive)) return AppIcons::archive;
  if (isOneOf(extension, {"exe", "msi", "dll"})) return AppIcons::memory;
  if (isOneOf(extension, {"doc", "docx", "xls", "xlsx", "ppt", "pptx", "txt"})) return AppIcons::document;
  return AppIcons::file;
}

}  // namespace volmera
