// One hit of the file search, read from one reply map of searchFiles, with the kind of file
// its extension makes it.
#pragma once

#include <array>
#include <cstdint>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "engine/encodable_value.h"

namespace volmera {

// In the order the search screen offers them.
enum class SearchCategory { all, documents, images, videos, audio, archives, code, apps };

inline constexpr std::array<SearchCategory, 8> kSearchCategories = {
    SearchCategory::all,      SearchCategory::documents, SearchCategory::images, SearchCategory::videos,
    SearchCategory::audio,    SearchCategory::archives,  SearchCategory::code,   SearchCategory::apps,
};

// "All Files", "Documents", "Images", "Videos", "Audio", "Archives", "Code", "Applications".
QString label(SearchCategory category);
// The category's extensions, lower case without the dot; empty for all.
const QStringList& extensions(SearchCategory category);
// The category of the extension's kind (in any letter case); all for an extension of none.
SearchCategory searchCategoryOfExtension(const QString& extension);

struct DiskSearchResult {
  QString path;
  QString name;
  QString extension;         // in the file name's own letter case
  int64_t sizeBytes = 0;       // the file's length, as `ls -l` shows it
  int64_t allocatedBytes = 0;  // what it holds on disk, as du counts it
  int64_t modifiedTime = 0;  // seconds since 1970
  bool isDirectory = false;

  // A value of the wrong kind throws TypeError.
  static DiskSearchResult fromMap(const engine::EncodableMap& map);

  // The local time of `modifiedTime`.
  QDateTime modifiedDateTime() const;
  // The path up to its last "\" (else its last "/"), without that separator; the whole path
  // when it has neither. C:\a.txt gives C:.
  QString parentDirectory() const;
  SearchCategory detectedCategory() const { return searchCategoryOfExtension(extension); }

  friend bool operator==(const DiskSearchResult&, const DiskSearchResult&) = default;
};

}  // namespace volmera
