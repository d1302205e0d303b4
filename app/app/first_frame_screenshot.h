// A hook for the end-to-end tests: when the environment variable VOLMERA_FIRST_FRAME_SCREENSHOT
// names a file, the app saves a picture of its main window there once the root has been
// painted the first time, and closes that window as a user would. Without the variable it
// does nothing.
#pragma once

class QWidget;

namespace volmera {

inline constexpr const char* kFirstFrameScreenshotVariable = "VOLMERA_FIRST_FRAME_SCREENSHOT";

void installFirstFrameScreenshot(QWidget* root);

}  // namespace volmera
