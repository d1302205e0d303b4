#include "app/features/large_files/file_safety.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "app/features/file_tools/user_folders.h"
#include "app/models/file_kind.h"
#include "app/services/app_folders.h"
#include "engine/kernel_tables.h"
#include "engine/system_folders.h"

namespace volmera {
namespace {

using Words = std::initializer_list<std::string_view>;

// The rules of the rating, as data. Path markers are matched anywhere in the upper-cased path
// with "/" turned into "\"; name words anywhere in the upper-cased name. What an extension
// says is the file kind table's safety hint.
struct SafetyRules {
  Words protectedFolders;
  Words protectedExceptions;  // temporary folders inside the protected ones
  Words cacheFolders;
  Words tempFolders;
  Words systemFolders;                // where a junk extension is not enough (step 6)
  Words applicationFolders;           // system or installed software, first match wins
  Words installerNameWords;
};

const SafetyRules kRules{
    .protectedFolders = {"\\WINDOWS\\INSTALLER", "\\WINDOWS\\SYSTEM32", "\\WINDOWS\\SYSWOW64", "\\WINDOWS\\WINSXS",
                         "\\WINDOWS\\MICROSOFT.NET", "\\WINDOWS\\ASSEMBLY", "\\WINDOWS\\PANTHER", "\\WINDOWS\\LOGS",
                         "\\APPDATA\\LOCAL\\PACKAGES"},
    .protectedExceptions = {"\\WINDOWS\\TEMP\\", "\\WINDOWS\\SOFTWAREDISTRIBUTION\\DOWNLOAD\\"},
    .cacheFolders = {"\\CACHE\\",         "\\CODE CACHE\\",       "\\GPUCACHE\\",      "\\SHADERCACHE\\",
                     "\\DAWNCACHE\\",     "\\GRSHADERCACHE\\",    "\\BLOB_STORAGE\\",  "\\CRASHDUMPS\\",
                     "\\MICROSOFT\\WINDOWS\\WER\\", "\\SPOTIFY\\STORAGE\\", "\\DISCORD\\CACHE\\", "\\SLACK\\CACHE\\",
                     "\\NPM-CACHE\\",     "\\PIP\\CACHE\\",       "\\YARN\\CACHE\\",   "\\CARGO\\REGISTRY\\CACHE\\",
                     "\\.GRADLE\\CACHES\\", "\\.DART_TOOL\\",     "\\NUGET\\V3-CACHE\\", "\\VCPKG\\ARCHIVES\\"},
    .tempFolders = {"\\APPDATA\\LOCAL\\TEMP\\", "\\WINDOWS\\TEMP\\", "\\LOCAL\\TEMP\\",
                    "\\SOFTWAREDISTRIBUTION\\DOWNLOAD\\"},
    .systemFolders = {"\\WINDOWS\\", "\\PROGRAM FILES"},
    .applicationFolders = {"\\PROGRAM FILES", "\\WINDOWS", "\\PROGRAMDATA"},
    .installerNameWords = {"SETUP", "INSTALL", "UPDATE", "PATCH"},
};

// The markers are ASCII, so folding ASCII letters is enough; other characters never match them.
std::string upperAscii(const QString& text) {
  std::string out = text.toStdString();
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool containsAny(std::string_view text, Words markers) {
  return std::any_of(markers.begin(), markers.end(),
                     [text](std::string_view marker) { return text.find(marker) != std::string_view::npos; });
}

// The table's row of an ASCII extension; other letters never name a kind the rating knows.
const FileExtension* rowOf(const QString& extension) {
  const std::string text = extension.toStdString();
  const bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  return ascii ? findExtension(std::string_view(text)) : nullptr;
}

SafetyHint hintOf(const FileExtension* row) { return row != nullptr ? row->safety : SafetyHint::none; }

bool startsWithAny(std::string_view text, const std::vector<std::string>& folders) {
  return std::any_of(folders.begin(), folders.end(),
                     [text](const std::string& folder) { return text.starts_with(folder); });
}

// The path as the Linux markers compare it: "\" separators, the drive letter in upper case,
// every other letter as it is (Linux tells "usr" from "Usr").
std::string exactForm(const QString& path) {
  std::string out = path.toStdString();
  std::replace(out.begin(), out.end(), '/', '\\');
  if (out.size() >= 2 && out[1] == ':' && out[0] >= 'a' && out[0] <= 'z') out[0] = static_cast<char>(out[0] - 'a' + 'A');
  return out;
}

// Without "." and ".." components or a trailing separator.
std::filesystem::path normalFolder(const std::filesystem::path& folder) {
  std::filesystem::path normal = folder.lexically_normal();
  return normal.has_filename() ? normal : normal.parent_path();
}

// "C:\home\me\.cache\" for "/home/me/.cache"; nothing for an empty or relative path or "/".
void addFolder(std::vector<std::string>& folders, const std::filesystem::path& folder) {
  if (!folder.is_absolute() || normalFolder(folder) == "/") return;
  folders.push_back(presentedPath(folder).toStdString() + "\\");
}

std::filesystem::path absoluteFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  const std::filesystem::path path = value != nullptr ? value : "";
  return path.is_absolute() ? normalFolder(path) : std::filesystem::path();
}

// Whether `folder` is `home` or lies above it: as a temporary folder it would take the user's
// own files for temporary ones.
bool holdsHome(const std::filesystem::path& folder, const std::filesystem::path& home) {
  const std::filesystem::path below = home.lexically_relative(folder);
  return !below.empty() && *below.begin() != "..";
}

const FileSafetyTexts kTexts[] = {
    {"Safe to Clear (Cache/Temp)", "Safe to Clear",
     "App cache, temporary work file, crash dump, or partial download. Safe to delete without affecting installed "
     "apps."},
    {"Installer / Setup", "Installer",
     "Downloaded installer package, setup executable, or disk image. Safe to remove if already installed and no "
     "longer needed."},
    {"Archive File", "Archive", "Compressed archive. Safe to remove if already extracted or backed up elsewhere."},
    {"Personal File / App", "Personal File",
     "User application, portable tool, document, media, or personal data. Review carefully before deleting."},
    {"System / Protected", "System / App",
     "Windows system file, application installation, or Windows Installer package. Deleting may break installed "
     "software."},
};

}  // namespace

const FileSafetyTexts& textsOf(FileSafetyLevel level) { return kTexts[static_cast<int>(level)]; }

LinuxUserFolders LinuxUserFolders::fromEnvironment() {
  LinuxUserFolders folders;
  try {
    folders.home = normalFolder(homeFolder());
  } catch (const std::runtime_error&) {
    // No home: only the folders the environment names absolutely are known.
  }
  const auto belowHome = [&](const char* variable, const char* defaultBelowHome) {
    std::filesystem::path folder = absoluteFromEnvironment(variable);
    if (folder.empty() && !folders.home.empty()) folder = folders.home / defaultBelowHome;
    return folder;
  };
  folders.cache = belowHome("XDG_CACHE_HOME", ".cache");
  folders.data = belowHome("XDG_DATA_HOME", ".local/share");
  folders.temp = absoluteFromEnvironment("TMPDIR");
  if (!folders.home.empty() && holdsHome(folders.temp, folders.home)) folders.temp.clear();
  return folders;
}

namespace {

// The swap files the kernel uses now: a small table of its own, never a drive's.
std::vector<std::string> activeSwapFiles() {
  std::ifstream file("/proc/swaps");
  std::stringstream text;
  text << file.rdbuf();
  return engine::ParseSwapFiles(text.str());
}

}  // namespace

SafetyPlaces::SafetyPlaces(const LinuxUserFolders& user, const std::vector<std::string>& swapFiles) {
  for (std::string_view folder : engine::kLinuxSystemFolders) addFolder(systemFolders, std::string(folder));
  const auto addFile = [this](const std::filesystem::path& file) {
    if (file.is_absolute()) systemFiles.push_back(exactForm(presentedPath(file.lexically_normal())));
  };
  for (std::string_view file : engine::kLinuxSwapFiles) addFile(std::string(file));
  for (const std::string& file : swapFiles) addFile(file);
  if (!user.data.empty()) addFolder(systemFolders, user.data / "flatpak");  // the user's own installation
  addFolder(cacheFolders, "/var/cache");
  addFolder(cacheFolders, user.cache);
  addFolder(tempFolders, "/tmp");
  addFolder(tempFolders, "/var/tmp");
  addFolder(tempFolders, user.temp);
}

const SafetyPlaces& SafetyPlaces::thisMachine() {
  static const SafetyPlaces places(LinuxUserFolders::fromEnvironment(), activeSwapFiles());
  return places;
}

FileSafetyLevel classifyFileSafety(const FileNode& file) { return classifyFileSafety(file, SafetyPlaces::thisMachine()); }

FileSafetyLevel classifyFileSafety(const FileNode& file, const SafetyPlaces& places) {
  const SafetyHint hint = hintOf(rowOf(file.extension));
  std::string path = upperAscii(file.path);
  std::replace(path.begin(), path.end(), '/', '\\');
  const std::string name = upperAscii(file.name);
  const std::string exact = exactForm(file.path);

  // A swap file is the system's wherever it lies.
  if (std::find(places.systemFiles.begin(), places.systemFiles.end(), exact) != places.systemFiles.end()) {
    return FileSafetyLevel::systemApp;
  }
  // The system's temporary and cache folders (/var/tmp, /var/cache) lie in a system folder
  // (/var) but hold nothing the system needs, so they are asked before the system folders.
  if (startsWithAny(exact, places.cacheFolders) || startsWithAny(exact, places.tempFolders)) {
    return FileSafetyLevel::safeToClear;
  }
  if (startsWithAny(exact, places.systemFolders)) return FileSafetyLevel::systemApp;
  if (containsAny(path, kRules.protectedFolders) && !containsAny(path, kRules.protectedExceptions)) {
    return FileSafetyLevel::systemApp;
  }

  const bool cache = containsAny(path, kRules.cacheFolders);
  const bool temp = containsAny(path, kRules.tempFolders);
  const bool junkEverywhere = hint == SafetyHint::junkEvenInSystemFolders;
  if (cache || temp || hint == SafetyHint::junk || junkEverywhere) {
    if (!containsAny(path, kRules.systemFolders) || cache || temp || junkEverywhere) {
      return FileSafetyLevel::safeToClear;
    }
    return FileSafetyLevel::systemApp;  // a log, backup or old file of installed software
  }

  if (containsAny(path, kRules.applicationFolders)) return FileSafetyLevel::systemApp;
  if (hint == SafetyHint::installer) return FileSafetyLevel::installer;
  if (hint == SafetyHint::installerWhenNamedSo) {
    return containsAny(name, kRules.installerNameWords) ? FileSafetyLevel::installer : FileSafetyLevel::personalMedia;
  }
  if (hint == SafetyHint::archive) return FileSafetyLevel::archive;
  return FileSafetyLevel::personalMedia;
}

QString label(LargeFileCategory category) {
  switch (category) {
    case LargeFileCategory::all: return QStringLiteral("All Files");
    case LargeFileCategory::safeToClear: return QStringLiteral("Caches & Temp");
    case LargeFileCategory::installer: return QStringLiteral("Installers & ISOs");
    case LargeFileCategory::video: return QStringLiteral("Videos");
    case LargeFileCategory::archive: return QStringLiteral("Archives & ZIPs");
    case LargeFileCategory::audio: return QStringLiteral("Audio");
    case LargeFileCategory::document: return QStringLiteral("Documents");
    case LargeFileCategory::other: return QStringLiteral("Other");
  }
  return {};
}

bool belongsToCategory(LargeFileCategory category, const FileNode& file, const SafetyRater& rate) {
  const FileExtension* row = rowOf(file.extension);
  const auto isInstaller = [row] {
    return hintOf(row) == SafetyHint::installer || hintOf(row) == SafetyHint::installerWhenNamedSo;
  };
  const auto is = [row](FileKind kind) { return row != nullptr && row->is(kind); };
  switch (category) {
    case LargeFileCategory::all: return true;
    case LargeFileCategory::safeToClear:
      return (rate ? rate(file) : classifyFileSafety(file)) == FileSafetyLevel::safeToClear;
    case LargeFileCategory::installer: return isInstaller();
    case LargeFileCategory::video: return is(FileKind::video);
    case LargeFileCategory::archive: return is(FileKind::archive);
    case LargeFileCategory::audio: return is(FileKind::audio);
    case LargeFileCategory::document: return is(FileKind::document) || is(FileKind::design);
    case LargeFileCategory::other:
      return !isInstaller() && !is(FileKind::video) && !is(FileKind::archive) && !is(FileKind::audio) &&
             !is(FileKind::document) && !is(FileKind::design);
  }
  return false;
}

}  // namespace volmera
