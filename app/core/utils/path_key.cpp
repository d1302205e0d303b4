/*
 * Builds a key for comparing paths: runs of separators become one backslash and a drive letter is
 * lower-cased.
 */
#include "app/core/utils/path_key.h"

namespace volmera {
namespace {

bool isSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::string pathComparisonKey(std::string_view path) {
  if (path.find_first_not_of(" \t\n\r\f\v") == std::string_view::npos) return {};
  std::string key;
  key.reserve(path.size());
  for (char c : path) {
    if (isSeparator(c)) {
      if (!key.empty() && key.back() == '\\') continue;
      c = '\\';
    }
    key.push_back(c);
  }
  if (key.size() >= 2 && key[1] == ':' && key[0] >= 'A' && key[0] <= 'Z') key[0] = static_cast<char>(key[0] - 'A' + 'a');
  return key;
}

}  // namespace volmera
