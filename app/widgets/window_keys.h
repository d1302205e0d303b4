// The keys that work anywhere in the main window: Ctrl+Q closes it (which ends the program),
// and Shift+F10 asks the focused widget for its menu as the Menu key does.
#pragma once

class QWidget;

namespace volmera {

// Installs both on `root`, for as long as it lives.
void installWindowKeys(QWidget* root);

}  // namespace volmera
