/*
 * Maps search categories to labels and extension lists, finds a file's category from its
 * extension, and reads search hits from reply maps. Categories reach extensions through the
 * file-kind table: kindsOf picks the kinds of a category, extensionsOf lists the extensions of
 * each kind, and extensions caches the joined list of every category in an array indexed by the
 * enum's value. searchCategoryOfExtension walks the same kindsOf in the order of
 * kSearchCategories, so the first category that holds the extension's own kind wins.
 */
#include "app/models/disk_search_result.h"

#include <algorithm>
#include <vector>

#include "app/core/utils/channel_values.h"
#include "app/models/file_kind.h"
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
  // Reached only for a value outside the enumerators, which gets an empty label.
  return {};
}

namespace {

// The file kinds each category gathers; an archive is anything packed, disk images too.
std::vector<FileKind> kindsOf(SearchCategory category) {
  switch (category) {
    // Gathering no kinds gives "all" an empty extension list, and no extension can be matched to
    // it in searchCategoryOfExtension's loop.
    case SearchCategory::all: return {};
    case SearchCategory::documents: return {FileKind::document};
    case SearchCategory::images: return {FileKind::image, FileKind::design};
    case SearchCategory::videos: return {FileKind::video};
    case SearchCategory::audio: return {FileKind::audio};
    case SearchCategory::archives: return {FileKind::archive, FileKind::diskImage};
    case SearchCategory::code: return {FileKind::code};
    case SearchCategory::apps: return {FileKind::program};
  }
  return {};
}

QStringList extensionsGathered(SearchCategory category) {
  QStringList list;
  // Kinds are joined in the order kindsOf lists them, so images gives the image extensions and
  // then "psd" and "ai". Because extensionsOf honours a row's second kind, "ts" lands in both the
  // code and the videos lists.
  for (FileKind kind : kindsOf(category)) list += extensionsOf(kind);
  return list;
}

}  // namespace

const QStringList& extensions(SearchCategory category) {
  // Built once on the first call. Indexing by the enum's value works because kSearchCategories
  // lists the eight enumerators in declaration order, 0 to 7. The reference handed out stays valid
  // for the rest of the program.
  static const std::array<QStringList, kSearchCategories.size()> lists = [] {
    std::array<QStringList, kSearchCategories.size()> all;
    for (SearchCategory category : kSearchCategories) all[static_cast<size_t>(category)] = extensionsGathered(category);
    return all;
  }();
  return lists[static_cast<size_t>(category)];
}

SearchCategory searchCategoryOfExtension(const QString& extension) {
  // By the extension's own kind, so one that is two things ("bat") is what it mostly is.
  const FileExtension* row = findExtension(extension);
  // An extension the table lacks, or one whose kind no category gathers ("dll" is a library, "tmp"
  // has no kind), falls back to all.
  if (row == nullptr) return SearchCategory::all;
  for (SearchCategory category : kSearchCategories) {
    // Only the row's own kind is tested, never its second kind, so "ts" and "bat" both come out as
    // code.
    const std::vector<FileKind> kinds = kindsOf(category);
    if (std::find(kinds.begin(), kinds.end(), row->kind) != kinds.end()) return category;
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
  // A missing flag is read as a file, not a folder.
  result.isDirectory = readBool(map, hit::kIsDirectory, false);
  return result;
}

// modifiedTime is taken as seconds of the Unix epoch, so 0 shows the start of 1970 in local time.
QDateTime DiskSearchResult::modifiedDateTime() const { return QDateTime::fromSecsSinceEpoch(modifiedTime).toLocalTime(); }

QString DiskSearchResult::parentDirectory() const {
  // The backslash is searched first, so "C:\dir/a.txt" gives "C:" even though a later slash
  // exists; "/home/a/b.txt" has no backslash and gives "/home/a".
  qsizetype last = path.lastIndexOf(QLatin1Char('\\'));
  if (last < 0) last = path.lastIndexOf(QLatin1Char('/'));
  return last < 0 ? path : path.left(last);
}

}  // namespace volmera
