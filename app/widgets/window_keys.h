// The keys that work anywhere in the main window: Ctrl+Q closes it (which ends the program);
// Shift+F10 and the Menu key ask the focused widget for its menu (some platforms send the Menu
// key's request themselves, others leave it to the program), and a menu opened so starts on its
// first entry; and Enter presses the focused button as Space does, which Qt leaves to buttons in
// dialogs.
#pragma once

class QWidget;

namespace volmera {

// Installs them on `root`, for as long as it lives.
void installWindowKeys(QWidget* root);

}  // namespace volmera
