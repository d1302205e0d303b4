/*
 * Folds ASCII letter case, cuts the query and the extension filter into lower-case UTF-16 pieces,
 * and tests names and paths against two fixed lists. Query words are split at whitespace and
 * trimmed of wildcards at their ends only. Extensions are split at any of four separators. Skipped
 * names are compared whole, ignoring ASCII case. Excluded paths are matched as substrings of a
 * path the caller has already lowered.
 */
#include "native/services/search/search_text.h"

#include <algorithm>

namespace volmera_host {
namespace {

// Each is compared to a whole folder name ignoring ASCII case, so "NODE_MODULES" is skipped as
// well; a name that only contains one of these is kept.
constexpr std::string_view kSearchSkippedNames[] = {
    "$RECYCLE.BIN", "$Recycle.Bin", "System Volume Information", "$WinREAgent", "$WINDOWS.~BT", "$Windows.~WS",
    "node_modules", ".git",         ".vs",                       ".gradle",     "Package Cache",
};

// Lower case, since the path is lowered before the test. The leading backslash ties each fragment
// to a whole folder name at its start: "c:\mywindows\winsxs" does not match.
constexpr std::u16string_view kSearchExcludedPathFragments[] = {
    u"\\windows\\winsxs",
    u"\\windows\\system32\\driverstore",
    u"\\windows\\servicing",
    u"\\windows\\softwaredistribution\\download",
    u"\\appdata\\local\\packages",
};

template <typename Char>
Char FoldAscii(Char c) {
  // Only 'A' to 'Z' move. In UTF-8, every byte of a multibyte sequence is 0x80 or above, so no
  // byte of it is changed.
  return c >= 'A' && c <= 'Z' ? static_cast<Char>(c - 'A' + 'a') : c;
}

bool IsQuerySpace(char16_t c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsWildcard(char16_t c) { return c == '*' || c == '?'; }
bool IsExtensionSeparator(char16_t c) { return c == ',' || c == ';' || c == ' ' || c == '|'; }

}  // namespace

WideString ToLowerCopy(std::u16string_view text) {
  WideString lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), FoldAscii<char16_t>);
  return lower;
}

std::string ToLowerCopy(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(), FoldAscii<char>);
  return lower;
}

std::vector<WideString> ParseQueryTokens(std::u16string_view query) {
  std::vector<WideString> tokens;
  for (size_t at = 0; at < query.size();) {
    while (at < query.size() && IsQuerySpace(query[at])) ++at;
    size_t end = at;
    while (end < query.size() && !IsQuerySpace(query[end])) ++end;
    std::u16string_view word = query.substr(at, end - at);
    at = end;
    while (!word.empty() && IsWildcard(word.front())) word.remove_prefix(1);
    while (!word.empty() && IsWildcard(word.back())) word.remove_suffix(1);
    if (!word.empty()) tokens.push_back(ToLowerCopy(word));
  }
  return tokens;
}

std::vector<WideString> ParseExtensionList(std::u16string_view filter) {
  std::vector<WideString> extensions;
  // The bound is <= so that the piece after the last separator is taken too. An empty filter
  // yields one empty piece, which is dropped, and so are the empty pieces between repeated
  // separators.
  for (size_t at = 0; at <= filter.size();) {
    size_t end = at;
    while (end < filter.size() && !IsExtensionSeparator(filter[end])) ++end;
    std::u16string_view piece = filter.substr(at, end - at);
    at = end + 1;
    if (piece.starts_with(u'.')) piece.remove_prefix(1);
    if (piece.size() >= 2 && piece.starts_with(u"*.")) piece.remove_prefix(2);
    if (!piece.empty()) extensions.push_back(ToLowerCopy(piece));
  }
  return extensions;
}

bool IsExcludedSystemPath(std::u16string_view lowerPath) {
  return std::any_of(std::begin(kSearchExcludedPathFragments), std::end(kSearchExcludedPathFragments),
                     [&](std::u16string_view fragment) { return lowerPath.find(fragment) != std::u16string_view::npos; });
}

std::string_view ExtensionOf(std::string_view name) {
  const size_t dot = name.rfind('.');
  // ".bashrc" has no extension, and "a." gives an empty one.
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

bool IsSkippedSearchName(std::string_view name) {
  return std::any_of(std::begin(kSearchSkippedNames), std::end(kSearchSkippedNames), [&](std::string_view skipped) {
    return EqualsIgnoringAsciiCase(name, skipped);
  });
}

}  // namespace volmera_host
