// UTF-8 decoding shared by the text conversions and the path checks, so that "valid" means
// the same thing everywhere: no overlong forms, no surrogates, nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace volmera_host::platform {

inline constexpr char32_t kInvalidCodePoint = 0xFFFFFFFF;

// Decodes the code point that starts at `pos` and moves `pos` past it. A malformed sequence
// gives kInvalidCodePoint and moves `pos` past its first byte only, so decoding resumes at
// the next byte that may start a character.
char32_t DecodeUtf8(std::string_view text, size_t& pos);

bool IsValidUtf8(std::string_view text);

}  // namespace volmera_host::platform
