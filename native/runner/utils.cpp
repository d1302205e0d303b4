#include "native/runner/utils.h"

#include <cstdint>
#include <cstring>
#include <optional>
#include <string_view>

namespace volmera_host {
namespace {

constexpr size_t kMaxArgumentUnits = 32767;

// The length in bytes of the valid UTF-8 sequence at the start of `text`, with its code point;
// nullopt for a malformed, overlong, surrogate or out-of-range sequence.
std::optional<std::pair<size_t, char32_t>> DecodeOne(std::string_view text) {
  const auto lead = static_cast<uint8_t>(text[0]);
  if (lead < 0x80) return std::pair<size_t, char32_t>{1, lead};
  size_t length = 0;
  char32_t codePoint = 0;
  char32_t minimum = 0;
  if ((lead & 0xE0) == 0xC0) {
    length = 2, codePoint = lead & 0x1F, minimum = 0x80;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3, codePoint = lead & 0x0F, minimum = 0x800;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4, codePoint = lead & 0x07, minimum = 0x10000;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<uint8_t>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    codePoint = (codePoint << 6) | (next & 0x3F);
  }
  if (codePoint < minimum || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
    return std::nullopt;
  }
  return std::pair<size_t, char32_t>{length, codePoint};
}

}  // namespace

std::string CommandLineArgToUtf8(const char* argument) {
  if (argument == nullptr) return std::string();
  const std::string_view text(argument, std::strlen(argument));
  size_t bytes = 0;
  size_t units = 0;
  while (bytes < text.size() && units < kMaxArgumentUnits) {
    std::optional<std::pair<size_t, char32_t>> next = DecodeOne(text.substr(bytes));
    if (!next) return std::string();
    const size_t codeUnits = next->second >= 0x10000 ? 2 : 1;
    // The cut would leave half a surrogate pair, which is no valid text.
    if (units + codeUnits > kMaxArgumentUnits) return std::string();
    units += codeUnits;
    bytes += next->first;
  }
  return std::string(text.substr(0, bytes));
}

std::vector<std::string> CollectCommandLineArgs(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(CommandLineArgToUtf8(argv[i]));
  return arguments;
}

}  // namespace volmera_host
