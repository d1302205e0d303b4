/*
 * Parses the dpkg status file, desktop entries and AppStream metadata from text, and reads whole
 * files up to a size limit. Trim and ForEachLine serve the two line-based parsers. ParseDpkgStatus
 * fills one DpkgPackage per paragraph through SetField. ParseAppStream walks the XML with Qt's
 * stream reader and tracks how deep it is below the first component. ReadRegularFile is the only
 * part that touches the file system.
 */
#include "native/services/programs/package_database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <sstream>

#include <QXmlStreamReader>

#include "native/platform/linux/file_descriptor.h"

namespace volmera_host {
namespace {

// A '\r' is stripped only from the end, so lines ending in CRLF compare as plain ones.
std::string_view Trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Calls `line` for each line of `text`, without its line break.
template <typename Visit>
void ForEachLine(std::string_view text, Visit line) {
  // Text ending in '\n' gives no final empty line, because the loop stops once the text is empty.
  // A blank line in the middle gives an empty call.
  while (!text.empty()) {
    const size_t end = text.find('\n');
    line(text.substr(0, end));
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
}

// Unknown fields are ignored, and a repeated field keeps its last value.
void SetField(DpkgPackage& package, std::string_view field, std::string_view value) {
  if (field == "Package") package.name = value;
  else if (field == "Architecture") package.architecture = value;
  else if (field == "Multi-Arch") package.multiArch = value;
  else if (field == "Version") package.version = value;
  else if (field == "Maintainer") package.maintainer = value;
  else if (field == "Status") package.status = value;
  else if (field == "Priority") package.priority = value;
  else if (field == "Essential") package.essential = value == "yes";
  else if (field == "Installed-Size") {
    int64_t kilobytes = 0;
    const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), kilobytes);
    // Only a whole positive decimal counts: "12 kB", "0" and "-5" leave the size at 0.
    if (error == std::errc() && end == value.data() + value.size() && kilobytes > 0) {
      package.installedKilobytes = kilobytes;
    }
  }
}

}  // namespace

namespace {

bool IsLowerOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool DpkgPackage::HasValidName() const {
  // A name must be at least two characters long. An empty architecture passes, because all_of over
  // nothing is true.
  if (name.size() < 2 || !IsLowerOrDigit(name.front())) return false;
  const bool nameValid = std::all_of(name.begin(), name.end(),
                                     [](char c) { return IsLowerOrDigit(c) || c == '+' || c == '-' || c == '.'; });
  return nameValid &&
         std::all_of(architecture.begin(), architecture.end(), [](char c) { return IsLowerOrDigit(c) || c == '-'; });
}

bool DpkgPackage::IsInstalled() const {
  std::istringstream words(status);
  std::string want, flag, state, more;
  // Exactly three words with "installed" third: "install ok installed" passes, while "install ok
  // half-installed" and a fourth word both fail.
  return words >> want >> flag >> state && state == "installed" && !(words >> more);
}

std::string DpkgPackage::QualifiedName() const {
  // With name "libfoo", architecture "amd64" and Multi-Arch "same", the result is "libfoo:amd64";
  // in every other case it is the bare name.
  return multiArch == "same" && !architecture.empty() ? name + ":" + architecture : name;
}

std::vector<DpkgPackage> ParseDpkgStatus(std::string_view text) {
  std::vector<DpkgPackage> packages;
  DpkgPackage current;
  const auto finish = [&] {
    // Only a paragraph with a Package field is kept, so extra blank lines add nothing. The reset
    // clears the moved-from object.
    if (!current.name.empty()) packages.push_back(std::move(current));
    current = DpkgPackage();
  };
  ForEachLine(text, [&](std::string_view line) {
    // A whitespace-only line also ends a paragraph, so this check comes before the continuation
    // test.
    if (Trim(line).empty()) {
      finish();
      return;
    }
    if (line.front() == ' ' || line.front() == '\t') return;  // continues a field we do not keep
    const size_t colon = line.find(':');
    if (colon == std::string_view::npos) return;
    // The field name is taken as written and the value is trimmed. A value keeps everything after
    // the first colon, so "Version: 1:2.0-3" gives "1:2.0-3".
    SetField(current, line.substr(0, colon), Trim(line.substr(colon + 1)));
  });
  // The last paragraph may have no blank line after it.
  finish();
  return packages;
}

DesktopEntry ParseDesktopEntry(std::string_view text) {
  DesktopEntry entry;
  bool inMainGroup = false;
  bool application = false;
  bool hidden = false;
  ForEachLine(text, [&](std::string_view raw) {
    const std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') return;
    if (line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      return;
    }
    if (!inMainGroup) return;
    const size_t equals = line.find('=');
    if (equals == std::string_view::npos) return;
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    // Localized keys such as "Name[de]" never equal "Name", so the untranslated name is kept; a
    // repeated key keeps its last value.
    if (key == "Name") entry.name = value;
    else if (key == "Icon") entry.icon = value;
    else if (key == "Type") application = value == "Application";
    else if (key == "NoDisplay" || key == "Hidden") hidden = hidden || value == "true";
  });
  // Type=Application with a Name and neither flag set to "true" is shown; an entry without a Name
  // never is.
  entry.shownInMenus = application && !hidden && !entry.name.empty();
  return entry;
}

AppStreamFacts ParseAppStream(std::string_view text) {
  AppStreamFacts facts;
  // fromRawData does not copy, so `text` must outlive the reader.
  QXmlStreamReader xml(QByteArray::fromRawData(text.data(), static_cast<qsizetype>(text.size())));
  // Names of the open elements below the component, so that only its own children count (a
  // <name> of a <developer>, not of a screenshot's caption).
  QStringList open;
  bool inComponent = false;
  while (!xml.atEnd()) {
    switch (xml.readNext()) {
      case QXmlStreamReader::StartElement: {
        const QString element = xml.name().toString();
        if (!inComponent) {
          // The component itself is never pushed, so a depth of 1 in `open` is a direct child of
          // it.
          inComponent = element == QLatin1String("component");
          break;
        }
        const QString parent = open.isEmpty() ? QString() : open.back();
        open.push_back(element);
        const bool translated = xml.attributes().hasAttribute(QLatin1String("xml:lang"));
        // Only component > releases > release counts, and only the first such release.
        if (element == QLatin1String("release") && parent == QLatin1String("releases") && open.size() == 2 &&
            facts.version.empty()) {
          facts.version = xml.attributes().value(QLatin1String("version")).toString().trimmed().toStdString();
        } else if (!translated && facts.developer.empty() &&
                   ((element == QLatin1String("developer_name") && open.size() == 1) ||
                    (element == QLatin1String("name") && parent == QLatin1String("developer") && open.size() == 2))) {
          facts.developer = xml.readElementText(QXmlStreamReader::SkipChildElements).trimmed().toStdString();
          // readElementText stops after the element's end, so no EndElement will come to pop it.
          open.pop_back();  // reading the text consumed the end of the element
        }
        break;
      }
      case QXmlStreamReader::EndElement:
        // With nothing open inside the component, this end is the component's own, and later
        // components are never read.
        if (open.isEmpty()) return facts;  // the end of the component
        open.pop_back();
        break;
      default:
        break;
    }
  }
  return facts;
}

std::string ReadRegularFile(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps the open of a FIFO from waiting for a writer.
  platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  // The size is checked before any read, so a file over the limit is never read.
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) > limit) {
    return std::string();
  }
  std::string text;
  char buffer[65536];
  for (ssize_t n; (n = ::read(fd.get(), buffer, sizeof buffer)) > 0;) {
    // It grew since it was looked at.
    if (text.size() + static_cast<size_t>(n) > limit) return std::string();
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

}  // namespace volmera_host
