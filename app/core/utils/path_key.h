// Comparison of the Windows-form paths the tools receive from the native side
// (C:\home\me\a.txt). Two spellings of one file compare equal; two files never do. File names
// on this system are case-sensitive and may begin or end with blanks, so only the separators
// and the drive letter are folded.
#pragma once

#include <string>
#include <string_view>

namespace volmera {

// Runs of "\" and "/" become one "\" and a leading drive letter is lower-cased; the rest of
// the path is kept as it is. A path of only blanks gives the empty key.
std::string pathComparisonKey(std::string_view path);

}  // namespace volmera
