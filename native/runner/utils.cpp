/*
 * Turns argv into the app module's arguments, keeping an argument only when it is valid UTF-8 and
 * cutting it at a length counted in UTF-16 units.
 */
#include "native/runner/utils.h"

#include <cstring>
#include <string_view>

#include "native/platform/utf8.h"

namespace volmera_host {
namespace {

constexpr size_t kMaxArgumentUnits = 32767;

}  // namespace

std::string CommandLineArgToUtf8(const char* argument) {
  if (argument == nullptr) return std::string();
  const std::string_view text(argument, std::strlen(argument));
  size_t bytes = 0;
  size_t units = 0;
  while (bytes < text.size() && units < kMaxArgumentUnits) {
    size_t next = bytes;
    const char32_t codePoint = platform::DecodeUtf8(text, next);
    if (codePoint == platform::kInvalidCodePoint) return std::string();
    // A code point from 0x10000 up counts two units, one below: 32766 ASCII bytes followed by an
    // emoji reach 32768 units and give "".
    const size_t codeUnits = codePoint >= 0x10000 ? 2 : 1;
    // The cut would leave half a surrogate pair, which is no valid text.
    if (units + codeUnits > kMaxArgumentUnits) return std::string();
    units += codeUnits;
    bytes = next;
  }
  return std::string(text.substr(0, bytes));
}

std::vector<std::string> CollectCommandLineArgs(int argc, const char* const* argv) {
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) arguments.push_back(CommandLineArgToUtf8(argv[i]));
  return arguments;
}

}  // namespace volmera_host
