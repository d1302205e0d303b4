/*
 * Converts a screen's device pixel ratio into a DPI.
 */
#include "engine/host/screen_dpi.h"

#include <QScreen>
#include <cmath>

namespace engine {

int GetDpiForScreen(const QScreen* screen) {
  if (screen == nullptr) return 96;
  // For example, a ratio of 1.25 gives 120.
  return static_cast<int>(std::lround(96.0 * screen->devicePixelRatio()));
}

}  // namespace engine
