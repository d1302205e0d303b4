// The Recycle Bin's names over any input: a trashed item's name in files/ fits a file name
// with its record's suffix, is never empty nor a dot-name where the item's own name was a name,
// keeps valid UTF-8 valid and, where it is not cut, differs from one attempt to the next; the
// record's path is percent-encoded so that decoding it gives the path back; a path splits into
// its folder and a name, never empty, without separators.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "native/platform/linux/trash_info.h"
#include "native/platform/linux/trash_location.h"
#include "native/platform/utf8.h"

namespace {

namespace trash = volmera_host::platform::trash;

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A record's Path= value decoded back to bytes; aborts on anything but "/", the unreserved
// characters and "%XX" with upper-case hex digits.
std::string PercentDecoded(std::string_view encoded) {
  std::string decoded;
  for (size_t i = 0; i < encoded.size(); ++i) {
    const char c = encoded[i];
    if (c == '%') {
      if (i + 2 >= encoded.size()) std::abort();
      const int high = HexValue(encoded[i + 1]), low = HexValue(encoded[i + 2]);
      if (high < 0 || low < 0) std::abort();
      decoded += static_cast<char>(high * 16 + low);
      i += 2;
      continue;
    }
    const bool plain = c == '/' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '-' || c == '.' || c == '_' || c == '~';
    if (!plain) std::abort();
    decoded += c;
  }
  return decoded;
}

bool IsItemName(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider input(data, size);
  const int attempt = input.ConsumeIntegralInRange<int>(1, 1'000'000);
  const std::string name = input.ConsumeRemainingBytesAsString();

  const std::string candidate = trash::TrashNameCandidate(name, attempt);
  if (candidate.size() > trash::kMaxTrashNameBytes) std::abort();
  if (IsItemName(name) && !IsItemName(candidate)) std::abort();
  if (volmera_host::platform::IsValidUtf8(name) && !volmera_host::platform::IsValidUtf8(candidate)) std::abort();
  // A name that is not cut gets a name of its own at each attempt (a cut one may meet the next
  // attempt's, which only costs that attempt).
  const bool uncut = name.size() + 16 <= trash::kMaxTrashNameBytes;
  if (IsItemName(name) && uncut && candidate == trash::TrashNameCandidate(name, attempt + 1)) std::abort();

  const std::string encoded = trash::PercentEncodePath(name);
  if (PercentDecoded(encoded) != name) std::abort();
  trash::TrashInfoText(encoded, trash::FormatDeletionDate(0));

  if (const auto split = trash::SplitItemPath(name)) {
    if (split->second.empty() || split->second.find('/') != std::string::npos) std::abort();
  }
  return 0;
}
