/*
 * Reads a trashed item's restore record from an info/ folder and turns its DeletionDate into
 * seconds since 1970. TrashedAt reads at most kMaxRecordBytes of the record, walks it line by
 * line, and hands the first DeletionDate value inside the "[Trash Info]" group to
 * ParseDeletionDate. ParseDeletionDate checks the fixed 19-character layout and the field ranges,
 * then lets mktime read the fields as local time.
 */
#include "native/platform/linux/trash_age.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <string>

#include "native/platform/linux/file_descriptor.h"

namespace volmera_host::platform::trash {
namespace {

// A record holds a percent-encoded path and a date: far less than this even for the longest path.
constexpr size_t kMaxRecordBytes = 64 * 1024;

// Reads exactly `count` decimal digits from `at` on, with no bounds check: ParseDeletionDate
// checks the length of 19 first. For example, "07" gives 7, and "7a" gives false.
bool Digits(std::string_view text, size_t at, size_t count, int& value) {
  value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
    value = value * 10 + (text[i] - '0');
  }
  return true;
}

// The record's text, at most kMaxRecordBytes of it.
std::optional<std::string> ReadRecord(int infoFd, const std::string& name) {
  // O_NONBLOCK keeps the open from hanging on a FIFO placed under the record's name; the fstat
  // check then refuses anything that is not a regular file.
  FileDescriptor fd(::openat(infoFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!fd.valid() || ::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return std::nullopt;
  // A longer record is cut off rather than refused, so its date counts only within the first
  // kMaxRecordBytes.
  std::string text(kMaxRecordBytes, '\0');
  size_t length = 0;
  while (length < text.size()) {
    const ssize_t read = ::read(fd.get(), text.data() + length, text.size() - length);
    // Any failed read, EINTR included, gives nothing.
    if (read < 0) return std::nullopt;
    if (read == 0) break;
    length += static_cast<size_t>(read);
  }
  text.resize(length);
  return text;
}

}  // namespace

std::optional<int64_t> ParseDeletionDate(std::string_view text) {
  std::tm local{};
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':' || !Digits(text, 0, 4, local.tm_year) || !Digits(text, 5, 2, local.tm_mon) ||
      !Digits(text, 8, 2, local.tm_mday) || !Digits(text, 11, 2, local.tm_hour) ||
      !Digits(text, 14, 2, local.tm_min) || !Digits(text, 17, 2, local.tm_sec)) {
    return std::nullopt;
  }
  // A seconds value of 60 allows a leap second. A day up to 31 is accepted for every month, and
  // mktime carries a day past the month's end into the next month.
  if (local.tm_mon < 1 || local.tm_mon > 12 || local.tm_mday < 1 || local.tm_mday > 31 || local.tm_hour > 23 ||
      local.tm_min > 59 || local.tm_sec > 60) {
    return std::nullopt;
  }
  // std::tm counts years from 1900 and months from 0, so "2000-01" becomes tm_year 100 and tm_mon
  // 0.
  local.tm_year -= 1900;
  local.tm_mon -= 1;
  local.tm_isdst = -1;  // whatever the zone's rule was on that day
  const std::time_t when = std::mktime(&local);
  if (when == static_cast<std::time_t>(-1)) return std::nullopt;
  return static_cast<int64_t>(when);
}

std::optional<int64_t> TrashedAt(int infoFd, std::string_view item) {
  const std::optional<std::string> record = ReadRecord(infoFd, std::string(item) + ".trashinfo");
  if (!record) return std::nullopt;
  // The key counts only in the record's own group.
  bool inGroup = false;
  size_t start = 0;
  while (start < record->size()) {
    size_t end = record->find('\n', start);
    if (end == std::string::npos) end = record->size();
    std::string_view line(record->data() + start, end - start);
    // Accepts lines that end in CRLF as well as LF.
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with('[')) {
      inGroup = line == "[Trash Info]";
    } else if (inGroup && line.starts_with("DeletionDate=")) {
      // The 13 skipped characters are "DeletionDate=". The first such key in the group decides,
      // even when its date cannot be read.
      return ParseDeletionDate(line.substr(13));
    }
    start = end + 1;
  }
  return std::nullopt;
}

}  // namespace volmera_host::platform::trash
