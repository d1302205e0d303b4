// Text, path and time helpers shared by the whole executable. Pure functions, callable from
// any thread. "Wide" text is UTF-16, as the channel's peers on other systems use it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace volmera_host {

using WideString = std::u16string;

// UTF-8 → UTF-16. Malformed input is converted leniently (U+FFFD); empty input gives "".
WideString Utf8ToWide(std::string_view text);
// UTF-16 → UTF-8. An unpaired surrogate becomes U+FFFD; empty input gives "".
std::string WideToUtf8(std::u16string_view text);
// A separator ("\" or "/") that follows another is dropped, except at input positions 0 and 1,
// where separators are always kept.
WideString CollapseSeparators(std::u16string_view path);
// The same, after every "/" has become "\".
WideString NormalizeWindowsPath(std::u16string_view path);

struct FileTime {
  uint32_t lowDateTime = 0;
  uint32_t highDateTime = 0;
};
// Whether two texts are equal when the ASCII letters A to Z are folded, the only letters the
// host folds; every other character compares as it is.
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

// 100 ns ticks since 1601 → whole seconds since 1970.
int64_t FileTimeToUnixSeconds(FileTime time);

}  // namespace volmera_host
