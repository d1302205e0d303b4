// The window-message vocabulary the runner and the view controller share. The numbers are the
// Windows ones, so the runner's message handling reads the same on every platform; on Linux the
// runner turns Qt events into these messages.
#pragma once

#include <cstdint>

class QWidget;

namespace engine {

using HWND = QWidget*;
using UINT = uint32_t;
using WPARAM = uintptr_t;
using LPARAM = intptr_t;
using LRESULT = intptr_t;

inline constexpr UINT WM_DESTROY = 0x0002;
inline constexpr UINT WM_SIZE = 0x0005;
inline constexpr UINT WM_ACTIVATE = 0x0006;
inline constexpr UINT WM_CLOSE = 0x0010;
inline constexpr UINT WM_FONTCHANGE = 0x001D;
inline constexpr UINT WM_NCCREATE = 0x0081;
inline constexpr UINT WM_DPICHANGED = 0x02E0;
inline constexpr UINT WM_DWMCOLORIZATIONCOLORCHANGED = 0x0320;

// WM_ACTIVATE's wparam when the window loses activation.
inline constexpr WPARAM WA_INACTIVE = 0;

}  // namespace engine
