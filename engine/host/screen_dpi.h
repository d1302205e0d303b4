// The DPI of a screen as the window code expects it: 96 times the device pixel ratio, rounded
// (a screen's logical DPI stays 96 whatever the scale, so it cannot be used).
#pragma once

class QScreen;

namespace engine {

// 96 when there is no screen.
int GetDpiForScreen(const QScreen* screen);

}  // namespace engine
