/*
 * Holds the table of known extensions and the look-ups built on it. findExtension lowers the text
 * and runs a binary search over a pointer list sorted once from kExtensions; the QString overload
 * lowers with Qt first and hands ASCII results to the string_view overload. lookOf maps a kind to
 * its colour and icons by indexing an array in enum order. extensionsOf walks the table as
 * written, so a kind's list follows table order and is not sorted.
 */
#include "app/models/file_kind.h"

#include <algorithm>
#include <array>
#include <vector>

namespace volmera {
namespace {

using K = FileKind;
using S = SafetyHint;

// Each extension once; the search sends a kind's extensions in this order. Where an extension
// is two things ("ts" is TypeScript and a video stream), its kind is what the search detects
// and the screens draw, and it is listed under both.
constexpr FileExtension kExtensions[] = {
    {"mp4", K::video},
    {"mkv", K::video},
    {"avi", K::video},
    {"mov", K::video},
    {"wmv", K::video},
    {"flv", K::video},
    {"webm", K::video},
    {"m4v", K::video},
    {"3gp", K::video},
    {"vob", K::video},
    {"mp3", K::audio},
    {"wav", K::audio},
    {"flac", K::audio},
    {"aac", K::audio},
    {"ogg", K::audio},
    {"m4a", K::audio},
    {"wma", K::audio},
    {"aiff", K::audio},
    {"alac", K::audio},
    {"opus", K::audio},
    {"png", K::image},
    {"jpg", K::image},
    {"jpeg", K::image},
    {"gif", K::image},
    {"webp", K::image},
    {"svg", K::image},
    {"bmp", K::image},
    {"ico", K::image},
    {"tiff", K::image},
    {"raw", K::image},
    {"heic", K::image},
    {"psd", K::design},
    {"ai", K::design},
    {"pdf", K::document, S::none, K::none, &AppIcons::pdf},
    {"doc", K::document},
    {"docx", K::document},
    {"txt", K::document},
    {"rtf", K::document},
    {"odt", K::document},
    {"xlsx", K::document},
    {"xls", K::document},
    {"csv", K::document},
    {"pptx", K::document},
    {"ppt", K::document},
    {"md", K::document},
    {"epub", K::document},
    {"zip", K::archive, S::archive},
    {"rar", K::archive, S::archive},
    {"7z", K::archive, S::archive},
    {"tar", K::archive, S::archive},
    {"gz", K::archive, S::archive},
    {"bz2", K::archive, S::archive},
    {"xz", K::archive, S::archive},
    {"cab", K::archive, S::archive},
    {"tgz", K::archive, S::archive},
    {"7zip", K::archive, S::archive},
    {"iso", K::diskImage, S::installer},
    {"img", K::diskImage, S::installer},
    {"vhd", K::diskImage, S::installer},
    {"vhdx", K::diskImage, S::installer},
    {"vmdk", K::diskImage, S::installer},
    {"dmg", K::diskImage, S::installer},
    {"exe", K::program, S::installerWhenNamedSo},
    {"msi", K::program, S::installer},
    {"msix", K::program, S::installer},
    {"appx", K::program, S::installer},
    {"pkg", K::program, S::installer},
    {"deb", K::program, S::installer},
    {"cmd", K::program},
    {"lnk", K::program},
    {"dll", K::library},
    {"dart", K::code},
    {"cpp", K::code},
    {"c", K::code},
    {"h", K::code},
    {"hpp", K::code},
    {"cs", K::code},
    {"py", K::code},
    {"js", K::code},
    {"ts", K::code, S::none, K::video},
    {"jsx", K::code},
    {"tsx", K::code},
    {"html", K::code},
    {"css", K::code},
    {"json", K::code},
    {"xml", K::code},
    {"yaml", K::code},
    {"yml", K::code},
    {"sql", K::code},
    {"sh", K::code},
    {"bat", K::code, S::none, K::program},
    {"ps1", K::code},
    {"rs", K::code},
    {"go", K::code},
    {"tmp", K::none, S::junkEvenInSystemFolders},
    {"temp", K::none, S::junkEvenInSystemFolders},
    {"dmp", K::none, S::junkEvenInSystemFolders},
    {"dump", K::none, S::junk},
    {"crash", K::none, S::junk},
    {"mdmp", K::none, S::junk},
    {"log", K::none, S::junk},
    {"bak", K::none, S::junk},
    {"old", K::none, S::junk},
    {"chk", K::none, S::junk},
    {"crdownload", K::none, S::junk},
    {"part", K::none, S::junk},
    {"partial", K::none, S::junk},
};

// Worked out at compile time; "crdownload" makes it 10. It sizes findExtension's lowering buffer,
// and any longer input is turned away before it is copied.
constexpr size_t kLongestExtension = [] {
  size_t longest = 0;
  for (const FileExtension& row : kExtensions) longest = std::max(longest, row.extension.size());
  return longest;
}();

// Sorted once, so a look-up (run for every item of a folder by the storage filters) is a
// binary search.
const std::vector<const FileExtension*>& sortedRows() {
  // Pointers into kExtensions, which has static storage, so they stay valid. The sort uses
  // string_view's byte order, and the lower_bound in findExtension must compare the same way.
  static const std::vector<const FileExtension*> rows = [] {
    std::vector<const FileExtension*> sorted;
    for (const FileExtension& row : kExtensions) sorted.push_back(&row);
    std::sort(sorted.begin(), sorted.end(),
              [](const FileExtension* a, const FileExtension* b) { return a->extension < b->extension; });
    return sorted;
  }();
  return rows;
}

bool isAscii(std::string_view text) {
  // A byte of 0x80 or above is part of a multi-byte UTF-8 sequence.
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace

const FileExtension* findExtension(std::string_view extension) {
  // Non-ASCII text goes through the QString overload, which calls back here only with an all-ASCII
  // result, so the mutual call ends after one round.
  if (!isAscii(extension)) return findExtension(QString::fromUtf8(extension.data(), static_cast<qsizetype>(extension.size())));
  // Empty or over-long text can match no row; rejecting it first keeps the transform inside the
  // fixed buffer.
  if (extension.empty() || extension.size() > kLongestExtension) return nullptr;
  std::array<char, kLongestExtension> lowered{};
  // Only A to Z are lowered, every other byte is copied as is: "PnG" becomes "png".
  std::transform(extension.begin(), extension.end(), lowered.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  const std::string_view key(lowered.data(), extension.size());
  const auto& rows = sortedRows();
  const auto found = std::lower_bound(rows.begin(), rows.end(), key,
                                      [](const FileExtension* row, std::string_view k) { return row->extension < k; });
  // lower_bound returns the first row not less than the key, so the equality test is needed: "pn"
  // lands on "png" and is rejected.
  return found != rows.end() && (*found)->extension == key ? *found : nullptr;
}

const FileExtension* findExtension(const QString& extension) {
  // Qt's full lower-casing, so a letter outside ASCII that lowers to one ("K", the kelvin sign)
  // is read as the table's letter.
  const QByteArray lowered = extension.toLower().toUtf8();
  const std::string_view text(lowered.constData(), static_cast<size_t>(lowered.size()));
  // Text still non-ASCII after Qt's lowering cannot be in the table and gives null here without
  // calling back.
  return isAscii(text) ? findExtension(text) : nullptr;
}

const FileKindLook& lookOf(FileKind kind) {
  using T = TileColour;
  static const FileKindLook kNone{std::nullopt, AppIcons::file, AppIcons::file};
  // Rows must stay in FileKind's order, since the kind's value is the index; adding a kind needs a
  // row here. Image and design share a look, and code takes kNone like none. A row's own listIcon,
  // such as the one for "pdf", is not consulted here.
  static const FileKindLook kLooks[] = {
      kNone,
      {T::purple, AppIcons::videoFile, AppIcons::movie},
      {T::pink, AppIcons::audioFile, AppIcons::musicNote},
      {T::orange, AppIcons::image, AppIcons::image},
      {T::orange, AppIcons::image, AppIcons::image},
      {T::sky, AppIcons::document, AppIcons::document},
      {T::amber, AppIcons::archive, AppIcons::archive},
      {T::amber, AppIcons::archive, AppIcons::disc},
      {T::red, AppIcons::memory, AppIcons::playArrow},
      {T::red, AppIcons::memory, AppIcons::file},
      kNone,
  };
  return kLooks[static_cast<size_t>(kind)];
}

QStringList extensionsOf(FileKind kind) {
  QStringList list;
  for (const FileExtension& row : kExtensions) {
    // is() also counts a row's second kind, so "ts" shows up under video and "bat" under program;
    // since is() rejects none, extensionsOf(none) is empty. Reading the bytes as Latin-1 is exact
    // for the table's ASCII text.
    if (row.is(kind)) list.append(QString::fromLatin1(row.extension.data(), static_cast<qsizetype>(row.extension.size())));
  }
  return list;
}

}  // namespace volmera
