/*
 * Reading helpers the metrics parsers share: a bounded read of a regular file, a one-line trimmed
 * attribute built on it, a leading-integer parse, and trimming.
 */
#include "native/services/metrics/metrics_sources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>

#include "native/platform/linux/file_descriptor.h"

namespace volmera_host {

std::optional<std::string> ReadSmallFile(const std::string& path, size_t limit) {
  // O_NONBLOCK keeps a FIFO planted in a fixture (or a strange sysfs node) from hanging the call.
  platform::FileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (!fd.valid()) return std::nullopt;
  struct stat info {};
  // Anything other than a regular file is refused.
  if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  // Kernel attributes report a size of 4096 or 0 whatever they hold: read until the end.
  std::string text;
  char buffer[8192];
  // A read can pass the limit by up to one buffer; the excess is cut off below. Example: limit
  // 4096 and a first read of 8192 bytes keeps 4096.
  while (text.size() < limit) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    // Any read error, including one the non-blocking open can cause, discards everything read so
    // far.
    if (got < 0) return std::nullopt;
    if (got == 0) break;
    text.append(buffer, static_cast<size_t>(got));
  }
  if (text.size() > limit) text.resize(limit);
  return text;
}

std::optional<std::string> ReadAttribute(const std::string& path) {
  std::optional<std::string> text = ReadSmallFile(path, 4096);
  if (!text) return std::nullopt;
  // Only the first line is kept, then trimmed.
  const size_t end = text->find('\n');
  if (end != std::string::npos) text->resize(end);
  return std::string(Trim(*text));
}

std::optional<long long> ParseLeadingInteger(std::string_view text) {
  text = Trim(text);
  long long value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

std::string_view Trim(std::string_view text, std::string_view blanks) {
  const size_t first = text.find_first_not_of(blanks);
  // All blanks, or empty text, gives an empty view.
  if (first == std::string_view::npos) return {};
  const size_t last = text.find_last_not_of(blanks);
  return text.substr(first, last - first + 1);
}

}  // namespace volmera_host
