/*
 * Converts text between UTF-8 and UTF-16 one code point at a time, turning anything malformed into
 * U+FFFD instead of failing. Decoding UTF-8 is left to platform::DecodeUtf8; encoding is done
 * here. The path helpers turn "/" into "\" and drop repeated separators. The last helpers turn 100
 * ns tick counts into Unix seconds and compare texts with ASCII-only case folding.
 */
#include "native/services/string_utils.h"

#include <algorithm>

#include "native/platform/utf8.h"

namespace volmera_host {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Picks the shortest form for the code point: é (U+00E9) is below 0x800, so it becomes 0xC3 (0xC0
// | 0xE9 >> 6), then 0xA9 (0x80 | 0xE9 & 0x3F).
void AppendUtf8(std::string& out, char32_t code) {
  if (code < 0x80) {
    out.push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (code >> 6)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else if (code < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (code >> 12)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (code >> 18)));
    out.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
  }
}

}  // namespace

WideString Utf8ToWide(std::string_view text) {
  WideString out;
  out.reserve(text.size());  // never more units than bytes
  size_t pos = 0;
  while (pos < text.size()) {
    // DecodeUtf8 advances pos itself, so the loop moves on by as many bytes as one code point
    // took, a malformed one included.
    const char32_t code = platform::DecodeUtf8(text, pos);
    if (code == platform::kInvalidCodePoint) {
      out.push_back(kReplacement);
    } else if (code >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(code));
    }
  }
  return out;
}

std::string WideToUtf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size() * 3);  // a unit gives at most three bytes; a pair gives four for two
  for (size_t i = 0; i < text.size(); ++i) {
    const char16_t unit = text[i];
    // Only a high surrogate directly followed by a low one is a pair; it is joined back into one
    // code point and the low unit is skipped.
    if (IsHighSurrogate(unit) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      AppendUtf8(out, 0x10000 + ((char32_t(unit) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(out, kReplacement);
    } else {
      AppendUtf8(out, unit);
    }
  }
  return out;
}

WideString CollapseSeparators(std::u16string_view path) {
  WideString out;
  out.reserve(path.size());
  bool lastWasSeparator = false;
  for (size_t i = 0; i < path.size(); ++i) {
    const bool separator = path[i] == u'\\' || path[i] == u'/';
    // Positions 0 and 1 are kept whatever they hold, so "\\server" keeps both leading separators,
    // while "a//b" becomes "a/b".
    if (!separator || i < 2 || !lastWasSeparator) out.push_back(path[i]);
    lastWasSeparator = separator;
  }
  return out;
}

WideString NormalizeWindowsPath(std::u16string_view path) {
  WideString slashes(path);
  std::replace(slashes.begin(), slashes.end(), u'/', u'\\');
  return CollapseSeparators(slashes);
}

int64_t FileTimeToUnixSeconds(FileTime time) {
  constexpr uint64_t kTicksPerSecond = 10'000'000;
  constexpr uint64_t kSecondsFrom1601To1970 = 11'644'473'600;
  // Dividing before subtracting drops the fraction of a second; 11644473600 × 10^7 ticks, the
  // start of 1970, gives 0.
  const uint64_t ticks = (uint64_t{time.highDateTime} << 32) | time.lowDateTime;
  // Unsigned arithmetic, read as signed: times before 1970 come out negative.
  return static_cast<int64_t>(ticks / kTicksPerSecond - kSecondsFrom1601To1970);
}

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  const auto fold = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
  // The four-iterator std::equal answers false when the lengths differ, before any character is
  // compared.
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace volmera_host
