// The restore record of a trashed item (its ".trashinfo" file) and the item's name in files/.
#pragma once

#include <ctime>
#include <string>
#include <string_view>

namespace volmera_host::platform::trash {

// Longest name in files/: its record's name, with ".trashinfo", must still fit a file name.
inline constexpr size_t kMaxTrashNameBytes = 255 - 10;

// `path` percent-encoded as in a URI: "/" and the unreserved characters stay, every other
// byte becomes "%XX".
std::string PercentEncodePath(std::string_view path);
// "YYYY-MM-DDThh:mm:ss" in local time, in the zone read at the last tzset(): a caller that
// writes many records sets it once for all of them.
std::string FormatDeletionDate(std::time_t when);
// The record's whole text, for an already encoded path.
std::string TrashInfoText(std::string_view encodedPath, std::string_view deletionDate);
// The name to try for `name` at the given attempt (1, 2, ...): the name itself, then
// "stem.2.ext", "stem.3.ext", ... Shortened on a UTF-8 character boundary to fit (bytes that
// are no UTF-8 are cut where they stand), so it keeps the name's first byte: never empty, and
// hidden only when the name is.
std::string TrashNameCandidate(std::string_view name, int attempt);

}  // namespace volmera_host::platform::trash
