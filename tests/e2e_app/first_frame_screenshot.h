// The end-to-end tests' screenshot hook, built into their own app module (never into the
// app's): when the environment variable VOLMERA_FIRST_FRAME_SCREENSHOT names a file, a picture
// of the main window is saved there once the root has been painted the first time, and that
// window is closed as a user would close it. Without the variable it does nothing.
#pragma once

class QWidget;

namespace volmera {

inline constexpr const char* kFirstFrameScreenshotVariable = "VOLMERA_FIRST_FRAME_SCREENSHOT";

void installFirstFrameScreenshot(QWidget* root);

}  // namespace volmera
