// kGetInstalledApps and kLaunchUninstaller: the programs installed through the package
// manager (and Flatpak, where it is present) that put an application in the menus, and
// starting the package manager's own removal for one of them, in a terminal where it asks
// the user to confirm.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/encodable_value.h"

namespace volmera_host {

// Where the package databases are. `root` is put before every system path ("" on the
// machine itself; a fixture folder in tests).
struct ProgramSources {
  std::string root;
  std::string userFlatpak;  // the user's Flatpak installation ($XDG_DATA_HOME/flatpak)
  bool flatpakPresent = false;
  bool asRoot = false;  // removing as root needs no sudo

  // The running system's; $VOLMERA_SYSTEM_ROOT, when set to an absolute folder, is the root.
  static ProgramSources OfThisMachine();
};

struct InstalledProgram {
  std::string displayName;
  std::string displayVersion;
  std::string publisher;
  std::string installLocation;  // a channel path, or ""
  std::string uninstallString;  // the removal command as the user would type it
  std::string installDate;      // YYYYMMDD, local time
  std::string displayIcon;
  int64_t estimatedSizeBytes = 0;
  // What launching the uninstaller runs: the removal command in a terminal.
  std::vector<std::string> uninstallArgv;
};

// Packages of the dpkg database first, in its order, then system and user Flatpak apps.
std::vector<InstalledProgram> ListInstalledPrograms(const ProgramSources& sources);

// {"displayName", "displayVersion", "publisher", "installLocation", "uninstallString",
// "installDate", "displayIcon", "estimatedSizeBytes"} per program.
engine::EncodableList GetInstalledApps();
engine::EncodableMap ToAppMap(const InstalledProgram& program);

using ProgramLauncher = std::function<bool(const std::vector<std::string>& argv)>;

// Starts the removal only when `command` is exactly the uninstall string this service lists
// right now for an installed program; anything else is refused (false) without starting
// anything. True when the terminal was started.
bool LaunchUninstaller(const std::string& command);
bool LaunchUninstaller(const std::string& command, const ProgramSources& sources, const ProgramLauncher& launch);

}  // namespace volmera_host
