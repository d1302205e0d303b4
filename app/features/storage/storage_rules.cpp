#include "app/features/storage/storage_rules.h"

#include <algorithm>
#include <initializer_list>

#include "app/core/utils/decimal_format.h"

namespace volmera {
namespace {

bool isOneOf(const QString& extension, std::initializer_list<const char*> list) {
  const QString lower = extension.toLower();
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return lower == QLatin1String(e); });
}

const std::initializer_list<const char*> kVideo{"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm"};
const std::initializer_list<const char*> kAudio{"mp3", "wav", "flac", "aac", "ogg", "m4a"};
const std::initializer_list<const char*> kArchive{"zip", "rar", "7z", "tar", "gz", "iso"};
const std::initializer_list<const char*> kSidebarDocuments{"pdf", "doc", "docx", "xls", "xlsx", "ppt", "txt"};

// The filters run over every item of a folder, so plain ASCII text (nearly every name) is
// compared byte by byte; anything else goes through Qt's full lower-casing, as before.
bool isAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

char lowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalsLowered(std::string_view text, std::string_view lowerWord) {
  return text.size() == lowerWord.size() &&
         std::equal(text.begin(), text.end(), lowerWord.begin(), [](char a, char b) { return lowerAscii(a) == b; });
}

bool containsLowered(std::string_view text, std::string_view lowerNeedle) {
  char lowered[256];
  if (text.size() > sizeof lowered) {
    return std::search(text.begin(), text.end(), lowerNeedle.begin(), lowerNeedle.end(),
                       [](char a, char b) { return lowerAscii(a) == b; }) != text.end();
  }
  std::transform(text.begin(), text.end(), lowered, lowerAscii);
  return std::string_view(lowered, text.size()).find(lowerNeedle) != std::string_view::npos;
}

bool extensionIsOneOf(std::string_view extension, std::initializer_list<const char*> list) {
  if (!isAscii(extension)) return isOneOf(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())), list);
  if (extension.size() > 4) return false;  // longer than any listed extension
  return std::any_of(list.begin(), list.end(), [&](const char* e) { return equalsLowered(extension, e); });
}

std::string utf8Of(const QString& text) { return text.toStdString(); }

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

FolderItems currentFolderItems(const QStringList& pathStack, const QString& rootPath, size_t limit,
                               const ChildFilter& keep, const FolderQuery& query) {
  if (pathStack.isEmpty()) return query(std::nullopt, limit, keep);
  const QString& folder = pathStack.last();
  FolderItems items = query(folder, limit, keep);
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
  const std::initializer_list<const char*>* extensions = category == "video"      ? &kVideo
                                                         : category == "archive"  ? &kArchive
                                                         : category == "document" ? &kSidebarDocuments
                                                                                  : nullptr;
  const bool foldersOnly = category == "folder";
  if (query.isEmpty() && !foldersOnly && extensions == nullptr) return {};
  const QString needle = query.toLower();
  const std::string asciiNeedle = isAscii(utf8Of(needle)) ? utf8Of(needle) : std::string();
  const bool needleIsAscii = !needle.isEmpty() && !asciiNeedle.empty();
  return [=](const TreeChild& child) {
    if (foldersOnly && !child.isDirectory) return false;
    // Folders have no extension, so they fail every kind of file.
    if (extensions != nullptr && (child.isDirectory || !extensionIsOneOf(child.extension, *extensions))) return false;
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
      if (!keep(TreeChild{name, name, extension, node.isDirectory, node.sizeBytes})) continue;
    }
    kept.push_back(&node);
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

QColor getNodeColor(const FileNode& node, size_t index) {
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
  if (isOneOf(ext, kSidebarDocuments)) return QColor(0x0284C7);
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

AppIcon getFileIcon(const QString& extension) {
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
