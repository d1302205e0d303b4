#include "app/models/disk_search_result.h"

#include "app/core/utils/channel_values.h"
#include "engine/channel_contract.h"

namespace volmera {

QString label(SearchCategory category) {
  switch (category) {
    case SearchCategory::all: return QStringLiteral("All Files");
    case SearchCategory::documents: return QStringLiteral("Documents");
    case SearchCategory::images: return QStringLiteral("Images");
    case SearchCategory::videos: return QStringLiteral("Videos");
    case SearchCategory::audio: return QStringLiteral("Audio");
    case SearchCategory::archives: return QStringLiteral("Archives");
    case SearchCategory::code: return QStringLiteral("Code");
    case SearchCategory::apps: return QStringLiteral("Applications");
  }
  return {};
}

const QStringList& extensions(SearchCategory category) {
  static const QStringList none;
  static const QStringList documents = {"pdf", "doc", "docx", "txt", "rtf", "odt", "xlsx",
                                        "xls", "csv", "pptx", "ppt", "md",  "epub"};
  static const QStringList images = {"png", "jpg", "jpeg", "gif", "webp", "svg",
                                     "bmp", "ico", "tiff", "psd", "raw",  "heic"};
  static const QStringList videos = {"mp4", "mkv", "avi", "mov", "wmv", "flv", "webm", "m4v", "3gp"};
  static const QStringList audio = {"mp3", "wav", "flac", "aac", "ogg", "wma", "m4a", "alac", "opus"};
  static const QStringList archives = {"zip", "rar", "7z", "tar", "gz", "bz2", "xz", "iso", "cab"};
  static const QStringList code = {"dart", "cpp", "c",    "h",   "hpp",  "cs",  "py", "js",
                                   "ts",   "jsx", "tsx",  "html", "css", "json", "xml", "yaml",
                                   "yml",  "sql", "sh",   "bat", "ps1",  "rs",  "go"};
  static const QStringList apps = {"exe", "msi", "bat", "cmd", "lnk", "appx"};
  switch (category) {
    case SearchCategory::all: return none;
    case SearchCategory::documents: return documents;
    case SearchCategory::images: return images;
    case SearchCategory::videos: return videos;
    case SearchCategory::audio: return audio;
    case SearchCategory::archives: return archives;
    case SearchCategory::code: return code;
    case SearchCategory::apps: return apps;
  }
  return none;
}

SearchCategory searchCategoryOfExtension(const QString& extension) {
  const QString lower = extension.toLower();
  // In list order, so an extension in two lists ("bat") takes the first.
  for (SearchCategory category : kSearchCategories) {
    if (category != SearchCategory::all && extensions(category).contains(lower)) return category;
  }
  return SearchCategory::all;
}

DiskSearchResult DiskSearchResult::fromMap(const engine::EncodableMap& map) {
  namespace hit = engine::channel::search_hit;
  DiskSearchResult result;
  result.path = readText(map, hit::kPath);
  result.name = readText(map, hit::kName);
  result.extension = readText(map, hit::kExtension);
  result.sizeBytes = readInt(map, hit::kSizeBytes);
  result.allocatedBytes = readInt(map, hit::kAllocatedBytes);
  result.modifiedTime = readInt(map, hit::kModifiedTime);
  result.isDirectory = readBool(map, hit::kIsDirectory, false);
  return result;
}

QDateTime DiskSearchResult::modifiedDateTime() const { return QDateTime::fromSecsSinceEpoch(modifiedTime).toLocalTime(); }

QString DiskSearchResult::parentDirectory() const {
  qsizetype last = path.lastIndexOf(QLatin1Char('\\'));
  if (last < 0) last = path.lastIndexOf(QLatin1Char('/'));
  return last < 0 ? path : path.left(last);
}

}  // namespace volmera
