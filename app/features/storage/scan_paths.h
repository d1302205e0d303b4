// The text rules that place a scanned path in the size tree. Paths arrive in the channel's
// Windows form (C:\home\me\a.txt) as UTF-8. File names on this system are case-sensitive, so a
// tree key folds only the drive letter: two files whose names differ only in case stay apart.
#pragma once

#include <string>
#include <string_view>

namespace volmera::scan_paths {

// The tree key of a path: the drive letter in lower case and, when the path ends in "\" and
// is longer than 3 characters, without that last "\". C:\Users\ and c:\Users share the key
// c:\Users; a drive root keeps its backslash (c:\).
std::string normalizeKey(std::string_view path);

// The parent of a path, case kept: a drive root is its own parent (C:\ for C:\ and C:\Users),
// "\share" has the parent "\", and a path without any "\" has the empty parent.
std::string_view parentPath(std::string_view path);

// The root key of a scan of drive `letter` ("c:\" when no letter is known).
std::string rootKey(std::string_view letter);

// True when `path` is longer than 3 characters, counted as UTF-16 code units so that the rule
// reads the same on every form of the text.
bool longerThanThreeCharacters(std::string_view path);

}  // namespace volmera::scan_paths
