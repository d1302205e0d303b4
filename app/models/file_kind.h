// The kinds of file the app tells apart by extension, in one table: what each extension is,
// the colour and icons of its kind, and what the safety rating reads from it. The treemap,
// the safety rating, the search's categories and the large files' chips all read this table,
// so an extension added here is known to every screen at once.
#pragma once

#include <optional>
#include <string_view>

#include <QString>
#include <QStringList>

#include "app/core/constants/app_icons.h"
#include "app/core/theme/app_palette.h"

namespace volmera {

// A design is a graphics work file (layers, vectors): an image to look at, a document to keep.
enum class FileKind { none, video, audio, image, design, document, archive, diskImage, program, library, code };

// What the safety rating reads from an extension alone (the folder it lies in decides first).
enum class SafetyHint {
  none,
  junk,                      // temporary or leftover, but kept inside system folders
  junkEvenInSystemFolders,   // temporary or dump, wherever it lies
  installer,                 // a package or a disk image
  installerWhenNamedSo,      // a program, counted as an installer by its name only
  archive,
};

struct FileExtension {
  std::string_view extension;  // lower case, without the dot
  FileKind kind;
  SafetyHint safety = SafetyHint::none;
  FileKind alsoKind = FileKind::none;  // a second kind the lists count it under ("ts": code, also video)
  const AppIcon* listIcon = nullptr;   // in place of its kind's list icon

  bool is(FileKind wanted) const { return wanted != FileKind::none && (kind == wanted || alsoKind == wanted); }
};

struct FileKindLook {
  std::optional<TileColour> colour;  // none: the tile keeps the colour of its place
  const AppIcon& listIcon;           // in the storage screen's lists
  const AppIcon& tileIcon;           // on the large files' tiles
};

// The row of `extension` in any letter case, or null for an extension the table does not hold.
const FileExtension* findExtension(std::string_view extension);
const FileExtension* findExtension(const QString& extension);

const FileKindLook& lookOf(FileKind kind);

// Every extension counted under `kind`, in the table's order.
QStringList extensionsOf(FileKind kind);

}  // namespace volmera
