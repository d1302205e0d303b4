// Text of the kernel's mount tables (/proc/self/mountinfo, /proc/swaps).
#pragma once

#include <string>
#include <string_view>

namespace volmera_host::platform {

// Undoes the kernel's escapes: it writes space, tab, newline and backslash in names as a
// backslash and three octal digits ("\040"). Only "\000" to "\377" are escapes; any other
// backslash stays as it is.
std::string DecodeOctalEscapes(std::string_view field);

}  // namespace volmera_host::platform
