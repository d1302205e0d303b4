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
  std::string status;        // "install ok installed": what is wanted, a flag, the state
  std::string priority;
  bool essential = false;
  int64_t installedKilobytes = 0;

  // The name dpkg keys the package by: "name:arch" for a Multi-Arch: same package.
  std::string QualifiedName() const;
  // Whether the state is "installed", whatever is wanted of it: a package held at its version
  // ("hold ok installed") or selected for removal ("deinstall ok installed") is still there.
  bool IsInstalled() const;
  // Whether the name and architecture are as Debian allows them: a name of lower-case letters,
  // digits, "+", "-" and ".", at least two long and starting with a letter or digit; an
  // architecture of lower-case letters, digits and "-". Only such a package is listed: its
  // name becomes a word of a removal command, and must never read as an option there.
  bool HasValidName() const;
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


// The most that is read of one desktop entry, of one application's AppStream metadata, and of
// one file of the package database.
inline constexpr size_t kDesktopEntryLimit = size_t{1} << 20;
inline constexpr size_t kAppStreamLimit = size_t{16} << 20;
inline constexpr size_t kPackageDataLimit = size_t{256} << 20;

// A whole regular file of at most `limit` bytes; "" when it cannot be read, is larger, or is
// not a regular file (a FIFO or a device in its place, which would never end or never answer).
// Opening it never waits for a writer.
std::string ReadRegularFile(const std::string& path, size_t limit);

}  // namespace volmera_host
