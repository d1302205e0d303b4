// The installed programs read from a fixture package database, and the uninstaller that
// starts only the removal this service listed for a program still installed.
#include "native/services/programs/installed_programs.h"
#include "native/services/programs/package_database.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "native/platform/channel_path.h"
#include "native/services/programs/package_database.h"
#include "tests/native/platform/fixture_folder.h"

namespace volmera_host {
namespace {

namespace fs = std::filesystem;
using Argv = std::vector<std::string>;

// A package status database covering each case the listing must tell apart: an installed package
// with every field, one left with config files only, a half-installed one, an essential one, an
// important one, a library with no desktop entry, one whose entry is hidden, a held one, and a
// Multi-Arch i386 one selected for removal but still installed. Only Editor, Bare and Player are
// expected in the list.
constexpr char kStatus[] = R"(Package: editor
Status: install ok installed
Priority: optional
Installed-Size: 2048
Maintainer: Jane Doe <jane@example.org>
Architecture: amd64
Version: 1.2-3
Description: a text editor
 with a long description
 .
 over several lines
Conffiles:
 /etc/editor.conf 0123456789abcdef

Package: old-viewer
Status: deinstall ok config-files

Package: unpacked-app
Status: install reinstreq half-installed
Architecture: amd64
Version: 0.9

Package: coreutils-gui
Essential: yes
Status: install ok installed
Version: 9

Package: panel
Priority: important
Status: install ok installed
Version: 2

Package: libfoo
Status: install ok installed
Version: 1

Package: hidden-tool
Status: install ok installed
Version: 3

Package: bare
Status: hold ok installed

Package: player
Status: deinstall ok installed
Architecture: i386
Multi-Arch: same
Version: 4.0
Installed-Size: 1
)";

// Builds a fake system root holding the status file, one .list per package, desktop entries, a
// system and a user Flatpak installation, and AppStream metadata for both Flatpak apps.
class InstalledProgramsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Write("var/lib/dpkg/status", kStatus);
    // The expected display name is the plain Name of the [Desktop Entry] group, not Name[de] or
    // the action's Name. The install location is expected as /opt/editor.
    Package("editor", {"/usr/share/applications/editor.desktop", "/opt/editor", "/opt/editor/bin"},
            "[Desktop Entry]\nType=Application\nName=Editor\nName[de]=Bearbeiter\nIcon=accessories-text-editor\n"
            "[Desktop Action New]\nName=New Window\n");
    Package("old-viewer", {"/usr/share/applications/viewer.desktop"}, "[Desktop Entry]\nType=Application\nName=V\n");
    Package("unpacked-app", {"/usr/share/applications/unpacked.desktop"}, "[Desktop Entry]\nType=Application\nName=U\n");
    Package("coreutils-gui", {"/usr/share/applications/core.desktop"}, "[Desktop Entry]\nType=Application\nName=C\n");
    Package("panel", {"/usr/share/applications/panel.desktop"}, "[Desktop Entry]\nType=Application\nName=P\n");
    Package("libfoo", {"/usr/lib/libfoo.so.1"}, "");
    Package("hidden-tool", {"/usr/share/applications/hidden.desktop"},
            "[Desktop Entry]\nType=Application\nName=Hidden\nNoDisplay=true\n");
    Package("bare", {"/usr/share/applications/bare.desktop"}, "[Desktop Entry]\n# a comment\nType=Application\nName=Bare\n");
    // The list file carries the architecture qualifier, as dpkg names it for a Multi-Arch: same
    // package.
    Package("player:i386", {"/usr/share/applications/player.desktop", "/usr/share/player"},
            "[Desktop Entry]\nType=Application\nName=Player\n");
    // The test expects this folder as Player's install location.
    fs::create_directories(root_ / "usr/share/player");
    Flatpak(root_ / "var/lib/flatpak", "org.example.Paint", "Paint");
    Flatpak(root_ / "user-flatpak", "org.example.Notes", "Notes");
    // Both the untranslated developer name and the first release, 3.1, must win over the German
    // name and the older release.
    Write("var/lib/flatpak/app/org.example.Paint/current/active/files/share/metainfo/org.example.Paint.metainfo.xml",
          R"(<?xml version="1.0" encoding="UTF-8"?>
<component type="desktop-application">
  <id>org.example.Paint</id>
  <developer id="org.example"><name xml:lang="de">Beispiel</name><name>Example Studio</name></developer>
  <releases><release version="3.1" date="2024-05-01"/><release version="3.0" date="2024-01-01"/></releases>
</component>)");
    // The user app uses the appdata folder and a developer_name element instead of metainfo and
    // developer.
    Write("user-flatpak/app/org.example.Notes/current/active/files/share/appdata/org.example.Notes.appdata.xml",
          "<component><developer_name>Notes Team</developer_name>"
          "<releases><release version=\"0.9\"/></releases></component>");
    // asRoot false is why the accepted apt removals below are wrapped in sudo.
    sources_ = {.root = root_, .userFlatpak = root_ / "user-flatpak", .flatpakPresent = true, .asRoot = false};
  }

  void Write(const std::string& relative, const std::string& text) {
    const fs::path path = root_ / relative;
    fs::create_directories(path.parent_path());
    // The temporary stream truncates, so a later Write replaces the file's whole content.
    std::ofstream(path) << text;
  }
  // A package's file list, and its desktop entry (at the list's first path) when given.
  void Package(const std::string& name, const std::vector<std::string>& files, const std::string& entry) {
    std::string list;
    for (const std::string& file : files) list += file + "\n";
    Write("var/lib/dpkg/info/" + name + ".list", list);
    // Dropping the leading slash places the package's absolute path under root_.
    if (!entry.empty()) Write(files.front().substr(1), entry);
  }
  void Flatpak(const fs::path& installation, const std::string& id, const std::string& name) {
    // Write takes a path below root_, so the installation path is made relative to it first.
    Write(fs::relative(installation / "app" / id / "current/active/export/share/applications" / (id + ".desktop"),
                       root_),
          "[Desktop Entry]\nType=Application\nName=" + name + "\nIcon=" + id + "\n");
  }

  volmera_test::FixtureFolder fixture_;
  fs::path root_ = fixture_.path();
  ProgramSources sources_;
};

TEST_F(InstalledProgramsTest, ListsPackagesThatPutAnApplicationInTheMenus) {
  // Noon on 5 March 2024, local time.
  struct tm noon {};
  // Years count from 1900, so 124 is 2024; months count from zero, so 2 is March.
  noon.tm_year = 124;
  noon.tm_mon = 2;
  noon.tm_mday = 5;
  noon.tm_hour = 12;
  // A negative value lets mktime work out daylight saving for that local date.
  noon.tm_isdst = -1;
  const timespec when{std::mktime(&noon), 0};
  const timespec times[2] = {when, when};
  // installDate is expected to come from this list file's modification time, giving "20240305".
  ASSERT_EQ(utimensat(AT_FDCWD, (root_ / "var/lib/dpkg/info/editor.list").c_str(), times, 0), 0);

  const std::vector<InstalledProgram> programs = ListInstalledPrograms(sources_);
  std::vector<std::string> names;
  for (const InstalledProgram& program : programs) names.push_back(program.displayName);
  // Packages come in status file order, then the system Flatpak app, then the user one.
  EXPECT_EQ(names, (std::vector<std::string>{"Editor", "Bare", "Player", "Paint", "Notes"}));
  // Asserted before indexing programs[0] to programs[4] below.
  ASSERT_EQ(programs.size(), 5u);

  EXPECT_EQ(ToAppMap(programs[0]),
            (engine::EncodableMap{{"displayName", "Editor"},
                                  {"displayVersion", "1.2-3"},
                                  {"publisher", "Jane Doe"},
                                  {"installLocation", platform::ToChannelPath((root_ / "opt/editor").string()).value()},
                                  {"uninstallString", "apt-get remove editor"},
                                  {"installDate", "20240305"},
                                  {"displayIcon", "accessories-text-editor"},
                                  {"estimatedSizeBytes", int64_t{2097152}}}));
  // Bare has no version, maintainer, location, icon or size, so each is empty or zero. Its date
  // still comes from its list file's modification time, as eight digits.
  const InstalledProgram& bare = programs[1];
  EXPECT_EQ(bare.displayVersion, "");
  EXPECT_EQ(bare.publisher, "");
  EXPECT_EQ(bare.installLocation, "");
  EXPECT_EQ(bare.displayIcon, "");
  EXPECT_EQ(bare.estimatedSizeBytes, 0);
  EXPECT_EQ(bare.installDate.size(), 8u);
  // A package installed once per architecture is removed by its qualified name.
  EXPECT_EQ(programs[2].uninstallString, "apt-get remove player:i386");
  EXPECT_EQ(programs[2].installLocation, platform::ToChannelPath((root_ / "usr/share/player").string()).value());
  // The removal names the installation the app came from: --system for Paint, --user for Notes.
  EXPECT_EQ(programs[3].uninstallString, "flatpak uninstall --system org.example.Paint");
  EXPECT_EQ(programs[4].uninstallString, "flatpak uninstall --user org.example.Notes");
  // A Flatpak app's version and publisher come from its own AppStream metadata.
  EXPECT_EQ(programs[3].displayVersion, "3.1");
  EXPECT_EQ(programs[3].publisher, "Example Studio");
  EXPECT_EQ(programs[4].displayVersion, "0.9");
  EXPECT_EQ(programs[4].publisher, "Notes Team");

  // Without Flatpak both Flatpak apps drop out, leaving the three packages.
  sources_.flatpakPresent = false;
  EXPECT_EQ(ListInstalledPrograms(sources_).size(), 3u);
}

// The database's Installed-Size is kibibytes; one whose bytes would not fit stops at the
// largest size.
TEST_F(InstalledProgramsTest, AnInstalledSizePastTheRangeSaturates) {
  // 9007199254740991 * 1024 = 2^63 - 1024 still fits in int64. One kibibyte more gives exactly
  // 2^63, one past the maximum, so it and every larger value stop at the maximum.
  const struct {
    const char* kibibytes;
    int64_t bytes;
  } cases[] = {
      {"9007199254740991", int64_t{9007199254740991} * 1024},
      {"9007199254740992", std::numeric_limits<int64_t>::max()},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
  };
  // Keeps the Flatpak apps out so that each case lists exactly the one package.
  sources_.flatpakPresent = false;
  for (const auto& c : cases) {
    Write("var/lib/dpkg/status", std::string("Package: editor\nStatus: install ok installed\nInstalled-Size: ") +
                                     c.kibibytes + "\n");
    const std::vector<InstalledProgram> programs = ListInstalledPrograms(sources_);
    ASSERT_EQ(programs.size(), 1u) << c.kibibytes;
    EXPECT_EQ(programs[0].estimatedSizeBytes, c.bytes) << c.kibibytes;
  }
}

// Cases: a translated developer_name is skipped and the untranslated one trimmed; names and
// releases nested under other elements, and a second component, are ignored; text that is not XML
// gives empty facts; text cut short still yields the release read before the cut.
TEST(AppStreamTest, TheNewestReleaseAndTheUntranslatedDeveloperOfTheComponent) {
  const struct {
    const char* text;
    const char* version;
    const char* developer;
  } cases[] = {
      {"<component><developer_name xml:lang=\"fr\">Studio FR</developer_name>"
       "<developer_name> Studio </developer_name></component>",
       "", "Studio"},
      // Only the component's own children count, not a caption's name or a nested release.
      {"<component><screenshots><screenshot><name>Shot</name></screenshot></screenshots>"
       "<update><releases><release version=\"9\"/></releases></update>"
       "<releases><release version=\"2.0\"><description/></release><release version=\"1.0\"/></releases>"
       "</component><component><developer_name>Next</developer_name></component>",
       "2.0", ""},
      {"not xml at all", "", ""},
      {"<component><releases><release version=\"1.5\"/>", "1.5", ""},  // cut short
  };
  for (const auto& c : cases) {
    const AppStreamFacts facts = ParseAppStream(c.text);
    EXPECT_EQ(facts.version, c.version) << c.text;
    EXPECT_EQ(facts.developer, c.developer) << c.text;
  }
}

TEST_F(InstalledProgramsTest, UninstallerStartsOnlyTheRemovalItListedInATerminal) {
  std::vector<Argv> started;
  const ProgramLauncher record = [&](const Argv& argv) {
    started.push_back(argv);
    return true;
  };
  // Refused: strings not exactly as listed (extra words, spacing, options, case), packages this
  // service does not list (config files only, half-installed, essential, library, hidden), a
  // foreign uninstaller, and Notes named under the wrong installation.
  for (const char* refused : {"", "rm -rf /", "apt-get remove editor; reboot", "apt-get remove editor ",
                              "apt-get  remove editor", "apt-get remove -y editor", "apt-get remove old-viewer",
                              "apt-get remove unpacked-app",
                              "apt-get remove coreutils-gui", "apt-get remove libfoo", "apt-get remove hidden-tool",
                              "APT-GET REMOVE EDITOR", "\"C:\\Program Files\\Editor\\uninst.exe\" /S",
                              "flatpak uninstall --system org.example.Notes"}) {
    EXPECT_FALSE(LaunchUninstaller(refused, sources_, record)) << refused;
  }
  // The launcher is never called for a refused string.
  EXPECT_TRUE(started.empty());

  EXPECT_TRUE(LaunchUninstaller("apt-get remove editor", sources_, record));
  // Held at its version, or selected for removal: installed all the same.
  EXPECT_TRUE(LaunchUninstaller("apt-get remove bare", sources_, record));
  EXPECT_TRUE(LaunchUninstaller("apt-get remove player:i386", sources_, record));
  // The apt removals above ran with asRoot false and are wrapped in sudo. The Flatpak user removal
  // is started with asRoot set and has none.
  sources_.asRoot = true;
  EXPECT_TRUE(LaunchUninstaller("flatpak uninstall --user org.example.Notes", sources_, record));
  // Each accepted string becomes separate argv words after absolute program paths, run through the
  // terminal emulator's -e.
  EXPECT_EQ(started, (std::vector<Argv>{
                         {"/usr/bin/x-terminal-emulator", "-e", "/usr/bin/sudo", "/usr/bin/apt-get", "remove", "editor"},
                         {"/usr/bin/x-terminal-emulator", "-e", "/usr/bin/sudo", "/usr/bin/apt-get", "remove", "bare"},
                         {"/usr/bin/x-terminal-emulator", "-e", "/usr/bin/sudo", "/usr/bin/apt-get", "remove",
                          "player:i386"},
                         {"/usr/bin/x-terminal-emulator", "-e", "/usr/bin/flatpak", "uninstall", "--user",
                          "org.example.Notes"},
                     }));

  // Removed since it was listed: nothing to start.
  Write("var/lib/dpkg/status", "Package: editor\nStatus: deinstall ok config-files\n");
  // The database is read again at launch, so a string the listing once gave is refused once the
  // package is gone.
  EXPECT_FALSE(LaunchUninstaller("apt-get remove editor", sources_, record));
  // A launcher that fails makes LaunchUninstaller report failure even for a string it accepts.
  EXPECT_FALSE(LaunchUninstaller("flatpak uninstall --user org.example.Notes", sources_,
                                 [](const Argv&) { return false; }));
}

TEST_F(InstalledProgramsTest, TheSystemRootVariableNamesTheDatabaseRead) {
  // Saved so that the variable can be put back at the end.
  const char* before = std::getenv("VOLMERA_SYSTEM_ROOT");
  const std::string saved = before != nullptr ? before : "";
  const auto listedNames = [] {
    std::vector<std::string> names;
    for (const engine::EncodableValue& app : GetInstalledApps()) {
      names.push_back(std::get<std::string>(*std::get<engine::EncodableMap>(app).Find("displayName")));
    }
    return names;
  };

  // GetInstalledApps takes its root from this variable.
  setenv("VOLMERA_SYSTEM_ROOT", root_.c_str(), 1);
  std::vector<std::string> names = listedNames();
  names.resize(std::min<size_t>(names.size(), 3));  // Flatpak apps follow where flatpak is installed
  EXPECT_EQ(names, (std::vector<std::string>{"Editor", "Bare", "Player"}));

  // A relative root is not taken: the list then comes from the machine's own database.
  setenv("VOLMERA_SYSTEM_ROOT", fs::relative(root_).c_str(), 1);
  // With a relative value, the sources fall back to an empty root.
  EXPECT_EQ(ProgramSources::OfThisMachine().root, "");

  setenv("VOLMERA_SYSTEM_ROOT", saved.c_str(), 1);
}

// A status file is the package manager's, but what it says still becomes a word of a removal
// command: only a name Debian allows is listed, so none ever reads as an option there.
TEST_F(InstalledProgramsTest, OnlyPackageNamesDebianAllowsAreListed) {
  struct NameCase {
    std::string name;
    std::string architecture;
    bool listed;
  };
  // Accepted names are lowercase letters, digits and + - ., start with a letter or digit, and are
  // at least two characters long. An empty architecture still lists the package, but one with
  // slashes drops an otherwise valid name.
  const std::vector<NameCase> cases = {
      {"g++-12", "amd64", true},
      {"lib.x+y0", "all", true},
      {"0ad", "", true},
      {"-oDPkg::Pre-Invoke::=touch /tmp/owned", "amd64", false},
      {"--purge", "amd64", false},
      {"Upper", "amd64", false},
      {"a", "amd64", false},
      {".hidden", "amd64", false},
      {"+plus", "amd64", false},
      {"two words", "amd64", false},
      {"x/../../y", "amd64", false},
      {"arch-escape", "amd64/../../../etc", false},
  };
  std::string status;
  for (size_t i = 0; i < cases.size(); ++i) {
    const NameCase& c = cases[i];
    // Each case is its own stanza, so one bad name does not hide the others.
    status += "Package: " + c.name + "\nStatus: install ok installed\nArchitecture: " + c.architecture +
              "\nVersion: 1\n\n";
    // Entry paths use the case index, so each crafted entry gets its own file whatever the name
    // holds.
    Package(c.name, {"/usr/share/applications/crafted" + std::to_string(i) + ".desktop"},
            "[Desktop Entry]\nType=Application\nName=" + c.name + "\n");
  }
  Write("var/lib/dpkg/status", status);
  sources_.flatpakPresent = false;

  std::vector<std::string> listed;
  for (const InstalledProgram& program : ListInstalledPrograms(sources_)) {
    listed.push_back(program.displayName);
    // The last argv word is the package name, so it must never begin with a dash and be read as an
    // option.
    EXPECT_NE(program.uninstallArgv.back().front(), '-') << program.uninstallString;
  }
  std::vector<std::string> expected;
  for (const NameCase& c : cases) {
    if (c.listed) expected.push_back(c.name);
  }
  // Expected in status file order, keeping only the names marked listed.
  EXPECT_EQ(listed, expected);
}

// A desktop entry that is a FIFO (which would wait for a writer for ever), a link to a device
// that never ends, or a file far larger than any entry is not read: the package is not
// listed, and listing and launching still answer.
TEST_F(InstalledProgramsTest, DesktopEntriesThatAreNoSmallRegularFilesAreNotRead) {
  std::string status;
  for (const char* name : {"fifo-app", "zero-app", "huge-app"}) {
    status += std::string("Package: ") + name + "\nStatus: install ok installed\n\n";
    // An empty entry text makes Package write only the list file; each entry is made below.
    Package(name, {std::string("/usr/share/applications/") + name + ".desktop"}, "");
  }
  // Put before the usual stanzas, so the usual programs must still be listed after the bad
  // entries.
  Write("var/lib/dpkg/status", status + kStatus);
  const fs::path entries = root_ / "usr/share/applications";
  fs::create_directories(entries);
  ASSERT_EQ(::mkfifo((entries / "fifo-app.desktop").c_str(), 0644), 0);
  fs::create_symlink("/dev/zero", entries / "zero-app.desktop");
  // The header pushes the file past kDesktopEntryLimit by its own length.
  Write("usr/share/applications/huge-app.desktop",
        "[Desktop Entry]\nType=Application\nName=Huge\n" + std::string(kDesktopEntryLimit, '#'));

  // On a thread of its own, so that a read that never ends fails the test instead of hanging it.
  auto listing = std::async(std::launch::async, [this] {
    std::vector<std::string> names;
    for (const InstalledProgram& program : ListInstalledPrograms(sources_)) names.push_back(program.displayName);
    return names;
  });
  // A listing that blocks on the FIFO or on /dev/zero would miss this 60-second bound.
  ASSERT_EQ(listing.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(listing.get(), (std::vector<std::string>{"Editor", "Bare", "Player", "Paint", "Notes"}));
  // The launch is bounded the same way, since it reads the same database with these entries
  // present.
  auto launch = std::async(std::launch::async, [this] {
    return LaunchUninstaller("apt-get remove editor", sources_, [](const Argv&) { return true; });
  });
  ASSERT_EQ(launch.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_TRUE(launch.get());
}

}  // namespace
}  // namespace volmera_host
