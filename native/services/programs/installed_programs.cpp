/*
 * Lists the applications that dpkg and Flatpak installed and that show in the menus, by reading
 * their databases and folders directly, and starts the removal of one of them.
 * ListInstalledPrograms takes the dpkg packages first, matching each to its file list and to the
 * first menu-shown desktop entry in it, then the Flatpak apps of the system and the user
 * installations. Each program carries a typed form of its removal command and the argv that runs
 * that command in a terminal. LaunchUninstaller lists the programs again and launches only the
 * argv whose typed form equals the given command exactly.
 */
#include "native/services/programs/installed_programs.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string_view>
#include <utility>

#include "engine/channel_contract.h"
#include "engine/saturating_numbers.h"
#include "native/platform/channel_path.h"
#include "native/platform/process_launch.h"
#include "native/services/programs/package_database.h"

namespace volmera_host {
namespace {

// The trailing slash keeps a sibling folder such as "/usr/share/applications-extra" from matching.
constexpr std::string_view kApplicationsFolder = "/usr/share/applications/";
// Absolute paths: the default launcher checks that the first word exists, and Joined shows each of
// these by its last component only.
constexpr char kTerminal[] = "/usr/bin/x-terminal-emulator";
constexpr char kSudo[] = "/usr/bin/sudo";
constexpr char kAptGet[] = "/usr/bin/apt-get";
constexpr char kFlatpak[] = "/usr/bin/flatpak";

bool Exists(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0;
}

// Eight digits, year then month then day, in local time; "" when the time cannot be converted or
// formatted.
std::string LocalDate(time_t time) {
  struct tm local {};
  if (::localtime_r(&time, &local) == nullptr) return std::string();
  char text[16];
  return std::strftime(text, sizeof text, "%Y%m%d", &local) > 0 ? std::string(text) : std::string();
}

// The install date is the modification time of the package's file list (dpkg) or of its active
// folder (Flatpak); "" when stat fails.
std::string ModifiedDate(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 ? LocalDate(status.st_mtime) : std::string();
}

// "Jane Doe <jane@example.org>" → "Jane Doe".
std::string PublisherOf(std::string_view maintainer) {
  // Only the text before the first '<' is kept; a maintainer with no '<' is kept whole, less its
  // trailing spaces.
  const size_t mail = maintainer.find('<');
  if (mail != std::string_view::npos) maintainer = maintainer.substr(0, mail);
  while (!maintainer.empty() && maintainer.back() == ' ') maintainer.remove_suffix(1);
  return std::string(maintainer);
}

// "" when the native path has no channel form.
std::string ChannelPathOf(const std::string& nativePath) {
  return platform::ToChannelPath(nativePath).value_or(std::string());
}

// The package tool's removal command, started in a terminal.
std::vector<std::string> InTerminal(const std::vector<std::string>& command) {
  // For example {apt-get path, "remove", "vim"} becomes {terminal path, "-e", apt-get path,
  // "remove", "vim"}.
  std::vector<std::string> argv = {kTerminal, "-e"};
  argv.insert(argv.end(), command.begin(), command.end());
  return argv;
}

// For example {"/usr/bin/apt-get", "remove", "vim"} gives "apt-get remove vim". Every word must be
// non-empty, because front() is read. The callers pass constants, checked package names, a scope
// and Flatpak ids.
std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& word : words) {
    if (!text.empty()) text += ' ';
    // The command as typed: the program's name, not its path.
    text += word.front() == '/' ? word.substr(word.rfind('/') + 1) : word;
  }
  return text;
}

struct PackageFiles {
  std::vector<std::string> desktopEntries;  // sorted
  std::string location;                     // the package's own folder, when it has one
};

// Scans a package's file list for its menu entries and its own folder (one below /opt, or
// /usr/share/<package>).
PackageFiles FilesOf(std::string_view list, const std::string& package) {
  PackageFiles files;
  const std::string shareFolder = "/usr/share/" + package;
  while (!list.empty()) {
    const size_t end = list.find('\n');
    const std::string_view line = list.substr(0, end);
    if (line.starts_with(kApplicationsFolder) && line.ends_with(".desktop")) {
      files.desktopEntries.emplace_back(line);
    } else if (files.location.empty() && line.starts_with("/opt/") && line.find('/', 5) == std::string_view::npos &&
               line.size() > 5) {
      // Only a path exactly one level below /opt counts. "/opt/tool" qualifies. "/opt/tool/bin"
      // has a slash after index 5, and "/opt/" alone is too short. The first qualifying line wins.
      files.location = line;
    } else if (files.location.empty() && line == shareFolder) {
      files.location = shareFolder;
    }
    // The last line may have no line break.
    if (end == std::string_view::npos) break;
    list.remove_prefix(end + 1);
  }
  // Sorted so that the entry MenuEntry picks does not depend on the order of the list.
  std::sort(files.desktopEntries.begin(), files.desktopEntries.end());
  return files;
}

// The first of the entries that is shown in the menus.
std::optional<DesktopEntry> MenuEntry(const std::string& root, const std::vector<std::string>& paths) {
  // The list's paths are absolute on the system, so each one is read under the root. A missing or
  // oversized file parses as an empty entry that is not shown, and the loop goes on to the next
  // path.
  for (const std::string& path : paths) {
    DesktopEntry entry = ParseDesktopEntry(ReadRegularFile(root + path, kDesktopEntryLimit));
    if (entry.shownInMenus) return entry;
  }
  return std::nullopt;
}

void AddDpkgPrograms(const ProgramSources& sources, std::vector<InstalledProgram>& programs) {
  const std::string info = sources.root + "/var/lib/dpkg/info/";
  for (const DpkgPackage& package : ParseDpkgStatus(ReadRegularFile(sources.root + "/var/lib/dpkg/status", kPackageDataLimit))) {
    // The name must pass HasValidName because it becomes a word of the removal command.
    if (!package.IsInstalled() || package.IsSystemPart() || !package.HasValidName()) continue;
    const std::string qualified = package.QualifiedName();
    std::string listPath = info + qualified + ".list";
    std::string list = ReadRegularFile(listPath, kPackageDataLimit);
    // dpkg names the list "name:arch.list" for a Multi-Arch: same package, and otherwise after the
    // bare name. listPath follows the fallback so that the install date comes from the same file.
    if (list.empty() && qualified != package.name) list = ReadRegularFile(listPath = info + package.name + ".list", kPackageDataLimit);
    const PackageFiles files = FilesOf(list, package.name);
    // A package that ships no desktop entry in the applications folder is not an application and
    // is skipped.
    if (files.desktopEntries.empty()) continue;
    const std::optional<DesktopEntry> entry = MenuEntry(sources.root, files.desktopEntries);
    if (!entry) continue;
    // The shown uninstall string never includes sudo, and LaunchUninstaller matches against that
    // form. sudo is added only to the argv, and only when not running as root.
    const std::vector<std::string> removal = {kAptGet, "remove", qualified};
    std::vector<std::string> command = removal;
    if (!sources.asRoot) command.insert(command.begin(), kSudo);
    // The size is the package's Installed-Size in kilobytes times 1024, saturating (2048 gives
    // 2097152). The location is converted with the root in front, because the file list gives
    // system paths.
    programs.push_back({.displayName = entry->name,
                        .displayVersion = package.version,
                        .publisher = PublisherOf(package.maintainer),
                        .installLocation = files.location.empty() ? "" : ChannelPathOf(sources.root + files.location),
                        .uninstallString = Joined(removal),
                        .installDate = ModifiedDate(listPath),
                        .displayIcon = entry->icon,
                        .estimatedSizeBytes = engine::SaturatingMultiply<int64_t>(package.installedKilobytes, 1024),
                        .uninstallArgv = InTerminal(command)});
  }
}

// A Flatpak application id: reverse-DNS letters, digits, "_", "-" and ".".
bool IsFlatpakId(std::string_view id) {
  // Rejecting a leading '.' also rejects readdir's "." and "..". Rejecting a leading '-' keeps the
  // id from reading as an option to flatpak uninstall.
  if (id.empty() || id.front() == '.' || id.front() == '-' || id.find("..") != std::string_view::npos) return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.';
  });
}

// The app's own AppStream metadata in its deployed files, under the names it may carry.
AppStreamFacts FlatpakAppStream(const std::string& active, const std::string& id) {
  // Tried in order: the first non-empty file wins, and an empty one counts as absent.
  const std::pair<const char*, const char*> names[] = {{"/files/share/metainfo/", ".metainfo.xml"},
                                                        {"/files/share/metainfo/", ".appdata.xml"},
                                                        {"/files/share/appdata/", ".appdata.xml"}};
  for (const auto& [folder, ending] : names) {
    const std::string text = ReadRegularFile(active + folder + id + ending, kAppStreamLimit);
    if (!text.empty()) return ParseAppStream(text);
  }
  return {};
}

// `scope` is "--system" or "--user"; it becomes a word of the flatpak uninstall command.
void AddFlatpakPrograms(const std::string& installation, const char* scope, std::vector<InstalledProgram>& programs) {
  const std::string apps = installation + "/app";
  DIR* listing = ::opendir(apps.c_str());
  // An installation without an app folder adds nothing.
  if (listing == nullptr) return;
  std::vector<std::string> ids;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsFlatpakId(entry->d_name)) ids.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  // Sorted because readdir returns entries in no set order.
  std::sort(ids.begin(), ids.end());
  for (const std::string& id : ids) {
    const std::string folder = apps + "/" + id;
    // The deployed files of the current version; the exported desktop entry must be named after
    // the id.
    const std::string active = folder + "/current/active";
    const DesktopEntry entry =
        ParseDesktopEntry(ReadRegularFile(active + "/export/share/applications/" + id + ".desktop", kDesktopEntryLimit));
    if (!entry.shownInMenus) continue;
    // Flatpak's removal gets no sudo, and no size is known, so estimatedSizeBytes stays 0.
    const std::vector<std::string> removal = {kFlatpak, "uninstall", scope, id};
    const AppStreamFacts release = FlatpakAppStream(active, id);
    programs.push_back({.displayName = entry.name,
                        .displayVersion = release.version,
                        .publisher = release.developer,
                        .installLocation = ChannelPathOf(folder),
                        .uninstallString = Joined(removal),
                        .installDate = ModifiedDate(active),
                        .displayIcon = entry.icon,
                        .uninstallArgv = InTerminal(removal)});
  }
}

}  // namespace

// Each environment path is used only when it is absolute. When neither XDG_DATA_HOME nor HOME is,
// userFlatpak stays "" and the user installation is skipped. userFlatpak never gets the root in
// front.
ProgramSources ProgramSources::OfThisMachine() {
  ProgramSources sources;
  // Tests point the system's package databases at a fixture tree.
  if (const char* root = std::getenv("VOLMERA_SYSTEM_ROOT"); root != nullptr && root[0] == '/') sources.root = root;
  const char* data = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  if (data != nullptr && data[0] == '/') {
    sources.userFlatpak = std::string(data) + "/flatpak";
  } else if (home != nullptr && home[0] == '/') {
    sources.userFlatpak = std::string(home) + "/.local/share/flatpak";
  }
  // Checked on the running system itself, not under the root.
  sources.flatpakPresent = Exists(kFlatpak);
  sources.asRoot = ::geteuid() == 0;
  return sources;
}

std::vector<InstalledProgram> ListInstalledPrograms(const ProgramSources& sources) {
  std::vector<InstalledProgram> programs;
  AddDpkgPrograms(sources, programs);
  if (sources.flatpakPresent) {
    AddFlatpakPrograms(sources.root + "/var/lib/flatpak", "--system", programs);
    if (!sources.userFlatpak.empty()) AddFlatpakPrograms(sources.userFlatpak, "--user", programs);
  }
  return programs;
}

engine::EncodableMap ToAppMap(const InstalledProgram& program) {
  namespace program_key = engine::channel::installed_program;
  // uninstallArgv is not sent over the channel; only its typed form is.
  return {{program_key::kDisplayName, program.displayName},
          {program_key::kDisplayVersion, program.displayVersion},
          {program_key::kPublisher, program.publisher},
          {program_key::kInstallLocation, program.installLocation},
          {program_key::kUninstallString, program.uninstallString},
          {program_key::kInstallDate, program.installDate},
          {program_key::kDisplayIcon, program.displayIcon},
          {program_key::kEstimatedSizeBytes, program.estimatedSizeBytes}};
}

engine::EncodableList GetInstalledApps() {
  engine::EncodableList apps;
  for (const InstalledProgram& program : ListInstalledPrograms(ProgramSources::OfThisMachine())) {
    apps.emplace_back(ToAppMap(program));
  }
  return apps;
}

bool LaunchUninstaller(const std::string& command) {
  // The default launcher: true only when the terminal program exists and LaunchProgram reports
  // that it started.
  return LaunchUninstaller(command, ProgramSources::OfThisMachine(), [](const std::vector<std::string>& argv) {
    return Exists(argv.front()) && platform::LaunchProgram(argv, std::chrono::milliseconds(0)).started;
  });
}

bool LaunchUninstaller(const std::string& command, const ProgramSources& sources, const ProgramLauncher& launch) {
  // An empty command is refused before anything is listed.
  if (command.empty()) return false;
  // Looked up afresh: a program removed since it was listed is no longer there to remove.
  for (const InstalledProgram& program : ListInstalledPrograms(sources)) {
    // The first program whose string matches is launched. The argv always comes from the fresh
    // listing, never from the caller's text.
    if (program.uninstallString == command) return launch(program.uninstallArgv);
  }
  return false;
}

}  // namespace volmera_host
