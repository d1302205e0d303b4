#include "app/features/storage/scan_paths.h"

namespace volmera::scan_paths {
namespace {

char toLowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

std::string_view withoutTrailingSeparator(std::string_view path) {
  if (!path.empty() && path.back() == '\\' && longerThanThreeCharacters(path)) path.remove_suffix(1);
  return path;
}

}  // namespace

bool longerThanThreeCharacters(std::string_view path) {
  if (path.size() <= 3) return false;
  if (path.size() > 12) return true;  // even four-byte characters give more than 3 units
  size_t units = 0;
  for (unsigned char c : path) {
    if ((c & 0xC0) == 0x80) continue;  // continuation byte
    // A four-byte lead byte counts as two units; "abé" is four bytes but three units, so it is not
    // longer than three.
    units += (c >= 0xF0) ? 2 : 1;      // a character outside the basic plane is a surrogate pair
  }
  return units > 3;
}

std::string normalizeKey(std::string_view path) {
  std::string key(withoutTrailingSeparator(path));
  if (key.size() >= 2 && key[1] == ':' && isAsciiLetter(key[0])) key[0] = toLowerAscii(key[0]);
  return key;
}

std::string_view parentPath(std::string_view path) {
  path = withoutTrailingSeparator(path);
  const size_t last = path.rfind('\\');
  if (last == std::string_view::npos) return {};
  if (last == 2 && path.size() >= 3 && path[1] == ':') return path.substr(0, 3);
  if (last == 0) return path.substr(0, 1);
  return path.substr(0, last);
}

std::string rootKey(std::string_view letter) {
  std::string key = letter.empty() ? std::string("c") : std::string(letter);
  for (char& c : key) c = toLowerAscii(c);
  return key + ":\\";
}

}  // namespace volmera::scan_paths
