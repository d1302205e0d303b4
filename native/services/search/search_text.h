// The texts of a file search: the query's words, the extension filter, and the folders that
// are never entered. Letter case folds the ASCII letters only, as everywhere in the host.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "native/services/string_utils.h"

namespace volmera_host {

// Lower-case words of the query, without their leading and trailing "*" and "?"; words that
// are nothing else are dropped. Order and repeats are kept.
std::vector<WideString> ParseQueryTokens(std::u16string_view query);
// Lower-case extensions cut at ",", ";", " " and "|", each without one leading "." and then a
// leading "*.": ".JPG; *.png|gif" gives jpg, png, gif.
std::vector<WideString> ParseExtensionList(std::u16string_view filter);
// Whether the lower-cased channel path holds a system folder that is never entered.
bool IsExcludedSystemPath(std::u16string_view lowerPath);
WideString ToLowerCopy(std::u16string_view text);

// The same folding for UTF-8 text, which folds the same letters.
std::string ToLowerCopy(std::string_view text);
// The text after the last dot of a name; empty when there is none or the only dot leads.
std::string_view ExtensionOf(std::string_view name);
// Whether the name is one the search skips wherever it occurs (recycle bins, package and
// version-control folders).
bool IsSkippedSearchName(std::string_view name);

}  // namespace volmera_host
