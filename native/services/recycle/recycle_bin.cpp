#include "native/services/recycle/recycle_bin.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "native/platform/channel_path.h"
#include "native/platform/trash.h"
#include "native/platform/utf8.h"
#include "native/services/jobs/job_registry.h"

namespace volmera_host {
namespace {

// Drive C's own system folders and files, refused by plain text prefix: "C:\BOOTLOG.TXT" is
// refused as well as "C:\BOOT\BCD".
constexpr std::array<std::u16string_view, 12> kProtectedPathPrefixes = {
    u"C:\\WINDOWS\\SYSTEM32",  u"C:\\WINDOWS\\SYSWOW64", u"C:\\WINDOWS\\WINSXS",
    u"C:\\WINDOWS\\BOOT",      u"C:\\BOOT",              u"C:\\BOOTMGR",
    u"C:\\EFI",                u"C:\\RECOVERY",          u"C:\\SYSTEM VOLUME INFORMATION",
    u"C:\\PAGEFILE.SYS",       u"C:\\HIBERFIL.SYS",      u"C:\\SWAPFILE.SYS",
};

WideString UpperCaseAscii(std::u16string_view text) {
  WideString upper(text);
  for (char16_t& unit : upper) {
    if (unit >= u'a' && unit <= u'z') unit = static_cast<char16_t>(unit - u'a' + u'A');
  }
  return upper;
}

// Windows opens "C:\Windows.\System32 " as "C:\Windows\System32": the path as Windows
// resolves it, with the dots and spaces that end a component dropped.
WideString WithoutTrailingDotsAndSpaces(std::u16string_view path) {
  WideString result;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find(u'\\', start);
    if (end == std::u16string_view::npos) end = path.size();
    std::u16string_view component = path.substr(start, end - start);
    while (!component.empty() && (component.back() == u'.' || component.back() == u' ')) component.remove_suffix(1);
    result += component;
    if (end < path.size()) result += u'\\';
    start = end + 1;
  }
  return result;
}

bool HasProtectedPrefix(const WideString& upper) {
  for (std::u16string_view prefix : kProtectedPathPrefixes) {
    if (upper.starts_with(prefix)) return true;
  }
  return false;
}

// The rules on the channel text itself; `normalized` has been through NormalizeWindowsPath.
bool PassesTextRules(const WideString& normalized) {
  if (normalized.size() < 3) return false;
  const WideString upper = UpperCaseAscii(normalized);
  if (upper.size() == 3 && upper[1] == u':' && upper[2] == u'\\') return false;  // a drive root
  return !HasProtectedPrefix(upper) && !HasProtectedPrefix(WithoutTrailingDotsAndSpaces(upper));
}

// The native form of a channel path that passes the rules on its text; the move checks the
// real location again itself, on the folder it moves from.
std::optional<std::string> RecyclableNativePath(const WideString& path) {
  const WideString normalized = NormalizeWindowsPath(path);
  if (!PassesTextRules(normalized)) return std::nullopt;
  return platform::ToNativePath(WideToUtf8(normalized));
}

// "" selects every drive (an empty letter); "X:\" selects X; anything else selects nothing.
std::optional<std::optional<char>> DriveOfRoot(const WideString& root) {
  if (root.empty()) return std::optional<std::optional<char>>(std::in_place);  // every drive
  const WideString normalized = UpperCaseAscii(NormalizeWindowsPath(root));
  if (normalized.size() != 3 || normalized[0] < u'A' || normalized[0] > u'Z' || normalized[1] != u':' ||
      normalized[2] != u'\\') {
    return std::nullopt;
  }
  return std::optional<char>(static_cast<char>(normalized[0]));
}

// The trashes of every drive, walked for the calling job.
platform::TrashDrives TrashesForThisJob() {
  return {.cancel = CurrentJob().cancel, .progress = CurrentJob().progress};
}

}  // namespace


bool IsPathSafeToRecycle(const WideString& path) {
  std::optional<std::string> native = RecyclableNativePath(path);
  return native && platform::TrashBatch().IsTrashable(*native);
}

bool RecyclePath(const WideString& path) {
  std::optional<std::string> native = RecyclableNativePath(path);
  return native && platform::TrashBatch().Move(*native).moved;
}

engine::EncodableMap RecyclePaths(const std::vector<std::string>& paths) {
  std::vector<std::string> natives;
  std::vector<size_t> given;  // the place in `paths` of each native path
  for (size_t i = 0; i < paths.size(); ++i) {
    // A lenient conversion would turn a malformed name into another one, which may exist.
    const std::string& text = paths[i];
    const WideString path = platform::IsValidUtf8(text) ? NormalizeWindowsPath(Utf8ToWide(text)) : WideString();
    std::optional<std::string> native = path.empty() ? std::nullopt : RecyclableNativePath(path);
    if (native) {
      natives.push_back(std::move(*native));
      given.push_back(i);
    }
  }
  int64_t freedBytes = 0;
  engine::EncodableList moved;
  const std::vector<platform::TrashMove> moves = platform::TrashBatch().MoveAll(natives);
  for (size_t i = 0; i < moves.size(); ++i) {
    if (!moves[i].moved) continue;
    moved.emplace_back(paths[given[i]]);
    freedBytes += moves[i].bytes;
  }
  const auto succeeded = static_cast<int64_t>(moved.size());
  const int64_t failed = static_cast<int64_t>(paths.size()) - succeeded;
  return {{"successCount", succeeded},
          {"failedCount", failed},
          {"freedBytes", freedBytes},
          {"movedPaths", std::move(moved)}};
}


engine::EncodableMap QueryRecycleBin(const WideString& root) {
  platform::TrashUsage usage;
  if (std::optional<std::optional<char>> drive = DriveOfRoot(root)) {
    usage = platform::MeasureTrash(*drive, TrashesForThisJob());
  }
  return {{"totalBytes", usage.totalBytes}, {"itemCount", usage.itemCount}};
}

bool EmptyRecycleBin(const WideString& root) {
  std::optional<std::optional<char>> drive = DriveOfRoot(root);
  return drive && platform::EmptyTrash(*drive, TrashesForThisJob());
}

}  // namespace volmera_host
