// volmera_app: starts the engine with the app module in its main window and runs the event loop
// until the window is closed. The program reads no option of its own: every argument after the
// program name goes to the app module.
//
// Unlike a Windows GUI program there is no console to attach or open: the standard streams
// are inherited from whatever started the program. Nor is there COM to initialise.
#include <QApplication>
#include <string>
#include <utility>
#include <vector>

#include "engine/heap_policy.h"
#include "engine/host/engine_project.h"
#include "native/runner/engine_window.h"
#include "native/runner/utils.h"

namespace {

// The desktop's own display: Wayland where the session offers one (its X11 server, should the
// Wayland one refuse), X11 otherwise. A platform the user names in QT_QPA_PLATFORM stays.
void chooseDisplayPlatform() {
  if (!qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return;
  qputenv("QT_QPA_PLATFORM", qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ? "xcb" : "wayland;xcb");
}

}  // namespace

int main(int argc, char** argv) {
  engine::KeepFreedMemoryForReuse();
  chooseDisplayPlatform();
  std::vector<std::string> arguments = volmera_host::CollectCommandLineArgs(argc, argv);

  // Qt sees the program name alone, so that none of the app's arguments ("-style", "-reverse",
  // "-platform", ...) is taken and acted on by Qt. QApplication keeps a reference to its argc.
  static int qtArgc = 1;
  static char* qtArgv[] = {argv[0], nullptr};
  QApplication application(qtArgc, qtArgv);
  // Only the main window's quit-on-close ends the loop.
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setApplicationName("volmera_app");
  QApplication::setApplicationVersion(QStringLiteral(VOLMERA_VERSION));
  // The desktop entry the installation puts in share/applications: on Wayland it gives the
  // window its icon.
  QGuiApplication::setDesktopFileName(QStringLiteral("volmera"));

  engine::EngineProject project("data");
  project.set_entrypoint_arguments(std::move(arguments));

  int exitCode = 1;
  {
    volmera_host::EngineWindow window(project);
    if (window.Create(u"Volmera", {10, 10}, {1280, 800})) {
      // The smallest window whose screens still show every control and its text.
      window.SetMinimumSize({800, 600});
      window.SetQuitOnClose(true);
      // The app module ends the loop with a failure when it cannot start.
      exitCode = QApplication::exec();
    }
  }
  return exitCode;
}
