/*
 * Turns local paths into the channel's drive form, and finds Downloads by scanning the XDG
 * user-dirs file for its entry, falling back to the home folder's Downloads.
 */
#include "app/features/file_tools/user_folders.h"

#include <fstream>
#include <optional>
#include <string>

#include "app/services/app_folders.h"

namespace volmera {
namespace {

// The value of one `XDG_DOWNLOAD_DIR="..."` line: "$HOME/..." or an absolute path in double
// quotes, with backslash escapes. Anything else is not a usable entry.
std::optional<std::filesystem::path> downloadEntry(const std::string& line, const std::filesystem::path& home) {
  static const std::string key = "XDG_DOWNLOAD_DIR=";
  const size_t start = line.find_first_not_of(" \t");
  if (start == std::string::npos || line.compare(start, key.size(), key) != 0) return std::nullopt;
  const std::string rest = line.substr(start + key.size());
  if (rest.size() < 2 || rest.front() != '"') return std::nullopt;
  std::string value;
  bool closed = false;
  for (size_t i = 1; i < rest.size(); ++i) {
    // A backslash makes the next character literal, so \" stays inside the value; a lone backslash
    // at the end is kept. Text after the closing quote is ignored.
    if (rest[i] == '\\' && i + 1 < rest.size()) {
      value.push_back(rest[++i]);
    } else if (rest[i] == '"') {
      closed = true;
      break;
    } else {
      value.push_back(rest[i]);
    }
  }
  if (!closed) return std::nullopt;
  if (value == "$HOME") return home;
  // With home /home/me, "$HOME/Dl" gives /home/me/Dl; "$HOMEX" or a relative value gives nothing.
  if (value.rfind("$HOME/", 0) == 0) return home / value.substr(6);
  if (!value.empty() && value.front() == '/') return std::filesystem::path(value);
  return std::nullopt;
}

}  // namespace

QString presentedPath(const std::filesystem::path& local) {
  QString text = QString::fromStdString(local.lexically_normal().generic_string());
  // Only a root path keeps its slash: "/home/me/" becomes C:\home\me, and "/" becomes C:\.
  if (text.size() > 1 && text.endsWith('/')) text.chop(1);
  text.replace('/', '\\');
  return QStringLiteral("C:") + text;
}

std::filesystem::path downloadsFolder() {
  const std::filesystem::path home = homeFolder();
  std::ifstream dirs(configHomeFolder() / "user-dirs.dirs");
  std::optional<std::filesystem::path> found;
  // A missing or unreadable file reads no lines, leaving the default.
  for (std::string line; std::getline(dirs, line);) {
    if (auto entry = downloadEntry(line, home)) found = entry;  // the last entry wins, as in a shell
  }
  return found.value_or(home / "Downloads");
}

}  // namespace volmera
