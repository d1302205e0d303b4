// Reading the system's package database directly: the dpkg status file, the packages' file
// lists and the desktop entries they ship. No package tool is started.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace volmera_host {

struct DpkgPackage {
  std::string name;          // "firefox-esr"
  std::string architecture;  // "amd64", "all"
  std::string multiArch;     // "same" for packages installed once per architecture
  std::string version;
  std::string maintainer;
  std::string status;        // "install ok installed"
  std::string priority;
  bool essential = false;
  int64_t installedKilobytes = 0;

  // The name dpkg keys the package by: "name:arch" for a Multi-Arch: same package.
  std::string QualifiedName() const;
  bool IsInstalled() const { return status == "install ok installed"; }
  // Part of the base system: essential, required or important.
  bool IsSystemPart() const { return essential || priority == "required" || priority == "important"; }
};

// The paragraphs of a dpkg status file, in file order; fields other than the ones kept are
// skipped, continuation lines included.
std::vector<DpkgPackage> ParseDpkgStatus(std::string_view text);

// What a desktop entry says of the application it starts.
struct DesktopEntry {
  std::string name;  // the untranslated Name
  std::string icon;
  // An application shown in the menus: Type=Application, neither NoDisplay nor Hidden.
  bool shownInMenus = false;
};

// Reads the [Desktop Entry] group; other groups (actions) are ignored.
DesktopEntry ParseDesktopEntry(std::string_view text);

// What an application's AppStream metadata (its metainfo file) says of its release.
struct AppStreamFacts {
  std::string version;    // of the first release listed, which is the newest
  std::string developer;  // the untranslated developer name
};

// Reads the first <component>; text that is no such XML gives empty facts.
AppStreamFacts ParseAppStream(std::string_view text);

// A whole small file; "" when it cannot be read.
std::string ReadWholeFile(const std::string& path);

}  // namespace volmera_host
