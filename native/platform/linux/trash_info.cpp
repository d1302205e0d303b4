#include "native/platform/linux/trash_info.h"

namespace volmera_host::platform::trash {
namespace {

// An extension longer than this is part of the name, not a type to keep.
constexpr size_t kMaxKeptExtensionBytes = 32;

bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// A UTF-8 character has at most this many bytes after its first.
constexpr size_t kMaxContinuationBytes = 3;

bool IsContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// The longest start of `text` of at most `bytes` bytes that does not cut a UTF-8 character.
// Where no character starts within the last bytes before the cut, the text is no UTF-8 there
// and is cut at `bytes`: backing up further could leave nothing of a name of such bytes.
std::string_view Utf8Prefix(std::string_view text, size_t bytes) {
  if (text.size() <= bytes) return text;
  size_t end = bytes;
  while (end > 0 && bytes - end < kMaxContinuationBytes && IsContinuationByte(text[end])) --end;
  return text.substr(0, IsContinuationByte(text[end]) ? bytes : end);
}

}  // namespace

std::string PercentEncodePath(std::string_view path) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string encoded;
  encoded.reserve(path.size());
  for (char raw : path) {
    const auto c = static_cast<unsigned char>(raw);
    if (c == '/' || IsUnreserved(c)) {
      encoded += raw;
    } else {
      encoded += '%';
      encoded += kHex[c >> 4];
      encoded += kHex[c & 0x0F];
    }
  }
  return encoded;
}

std::string FormatDeletionDate(std::time_t when) {
  std::tm local{};
  ::localtime_r(&when, &local);
  char text[32];
  const size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
  return std::string(text, length);
}

std::string TrashInfoText(std::string_view encodedPath, std::string_view deletionDate) {
  std::string text = "[Trash Info]\nPath=";
  text += encodedPath;
  text += "\nDeletionDate=";
  text += deletionDate;
  text += '\n';
  return text;
}

std::string TrashNameCandidate(std::string_view name, int attempt) {
  const size_t dot = name.rfind('.');
  const bool keepsExtension = dot != std::string_view::npos && dot > 0 && name.size() - dot <= kMaxKeptExtensionBytes;
  const std::string_view stem = keepsExtension ? name.substr(0, dot) : name;
  const std::string_view extension = keepsExtension ? name.substr(dot) : std::string_view();
  std::string suffix;
  if (attempt > 1) suffix.append(".").append(std::to_string(attempt));
  suffix += extension;
  std::string candidate(Utf8Prefix(stem, kMaxTrashNameBytes - suffix.size()));
  return candidate + suffix;
}

}  // namespace volmera_host::platform::trash
