/*
 * Decodes UTF-8 one code point at a time. IsValidUtf8 walks a whole string with it and fails at
 * the first malformed sequence.
 */
#include "native/platform/utf8.h"

namespace volmera_host::platform {

// Expects pos inside text. On any failure it advances one byte, so a caller can carry on from the
// next byte.
char32_t DecodeUtf8(std::string_view text, size_t& pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  if (lead < 0x80) {
    ++pos;
    return lead;
  }
  size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    ++pos;
    return kInvalidCodePoint;
  }
  // A sequence cut off by the end of the text is invalid.
  if (text.size() - pos < length) {
    ++pos;
    return kInvalidCodePoint;
  }
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[pos + i]);
    if ((next & 0xC0) != 0x80) {
      ++pos;
      return kInvalidCodePoint;
    }
    value = (value << 6) | (next & 0x3F);
  }
  // Rejects overlong forms, values past U+10FFFF and surrogates. For E2 82 AC the value goes 0x2,
  // then 0x82, then 0x20AC, which passes. E0 80 80 gives 0, below 0x800, and is refused.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
    ++pos;
    return kInvalidCodePoint;
  }
  pos += length;
  return value;
}

bool IsValidUtf8(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    if (static_cast<unsigned char>(text[pos]) < 0x80) {
      ++pos;  // the common case, without a call
    } else if (DecodeUtf8(text, pos) == kInvalidCodePoint) {
      return false;
    }
  }
  return true;
}

}  // namespace volmera_host::platform
